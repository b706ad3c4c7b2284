/*
 * Gathers the machine's memory size, host name, and kernel name and release, asking the system
 * anew on each SysInfo call. Facts given to SysInfoInstall replace all of that until it is called
 * with null. A failed source yields no error, only an unfilled field or zero memory.
 */
#include "platform/sysinfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace platform {
namespace {

std::optional<SystemFacts> gInstalled;

// The name field the game shows holds 15 characters and a terminator.
constexpr size_t kComputerNameLength = 15;

std::string ReadFile(const char* path) {
  std::string text;
  FILE* f = std::fopen(path, "rbe");
  if (!f) return text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1u << 20))
    text.append(buffer, n);
  std::fclose(f);
  return text;
}

}  // namespace

// Returns bytes, or 0 when the line is missing or malformed: "MemTotal: 2048 kB" gives 2097152.
uint64_t SysInfoParseMemTotal(const std::string& meminfo) {
  size_t at = meminfo.find("MemTotal:");
  if (at == std::string::npos || (at != 0 && meminfo[at - 1] != '\n')) return 0;
  size_t i = at + 9;
  while (i < meminfo.size() && meminfo[i] == ' ') ++i;
  uint64_t kb = 0;
  size_t digits = 0;
  for (; i < meminfo.size() && meminfo[i] >= '0' && meminfo[i] <= '9'; ++i, ++digits) {
    // At most 15 digits keeps kb * 1024 below 2^64, so nothing wraps.
    if (digits >= 15) return 0;  // more than any machine has
    kb = kb * 10 + uint64_t(meminfo[i] - '0');
  }
  if (digits == 0) return 0;
  while (i < meminfo.size() && meminfo[i] == ' ') ++i;
  if (meminfo.compare(i, 2, "kB") != 0) return 0;
  return kb * 1024;
}

SystemFacts SysInfo() {
  if (gInstalled) return *gInstalled;
  SystemFacts facts;
  facts.totalMemoryBytes = SysInfoParseMemTotal(ReadFile("/proc/meminfo"));
  // The last byte stays zero, so the name is terminated even when gethostname cuts it.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0)
    facts.computerName = std::string(host).substr(0, kComputerNameLength);
  utsname names;
  if (uname(&names) == 0) {
    facts.osName = names.sysname;
    facts.osRelease = names.release;
  }
  return facts;
}

void SysInfoInstall(const SystemFacts* facts) {
  if (facts)
    gInstalled = *facts;
  else
    gInstalled.reset();
}

}  // namespace platform
