/*
 * Works out a thread budget from the scheduler's affinity mask and the CPU quotas of the process's
 * control groups. UsableCpus counts the mask, then passes the text of /proc/self/cgroup to
 * CgroupCpuLimit, which walks from each listed group's folder up to the mount root. Quotas found
 * on the way go through QuotaCpus into Tighten, which keeps the smallest. A file that cannot be
 * opened or parsed adds no limit.
 */
#include "devices/soft/soft_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace spindle {

namespace {

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// A whole decimal number of the text (surrounding white space allowed).
bool Number(const std::string& text, long long& value) {
  // The word "max" has no digits, so end stays at begin and the group counts as unlimited. errno
  // is cleared first because strtoll sets it on overflow but never resets it.
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(begin, &end, 10);
  if (end == begin || errno != 0) return false;
  while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
  return *end == '\0';
}

// The folder of the group at path and every folder above it, up to root.
std::vector<std::string> GroupFolders(const std::string& root, std::string path) {
  std::vector<std::string> folders;
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (;;) {
    folders.push_back(root + path);
    if (path.empty()) break;
    // Cuts the last component: "/a/b" gives root/a/b, root/a, then root itself. A path without a
    // slash is emptied, so the loop always ends.
    path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  }
  return folders;
}

void Tighten(int& limit, int cpus) {
  // A limit of 0 means none found yet, so it must not win the comparison.
  if (cpus > 0 && (limit == 0 || cpus < limit)) limit = cpus;
}

}  // namespace

int QuotaCpus(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  // 150000 over 100000 gives 1 + 1 = 2. Adding the remainder test afterwards avoids overflowing a
  // huge quota.
  const long long cpus = quota / period + (quota % period != 0);
  return (int)std::min<long long>(cpus, 1 << 20);
}

int CgroupCpuLimit(const std::string& cgroupList, const std::string& root) {
  int limit = 0;
  std::istringstream lines(cgroupList);
  std::string line;
  while (std::getline(lines, line)) {
    // "id:controllers:path"
    const size_t a = line.find(':');
    const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    // Only the first two colons split the line, so the path may contain more.
    if (b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
    if (path.empty() || path[0] != '/') continue;
    if (controllers.empty()) {
      // cgroup v2: "max 100000" or "200000 100000".
      for (const std::string& folder : GroupFolders(root, path)) {
        std::string text;
        if (!ReadText(folder + "/cpu.max", text)) continue;
        std::istringstream fields(text);
        std::string quota, period;
        long long q = 0, p = 0;
        if (fields >> quota >> period && Number(quota, q) && Number(period, p))
          Tighten(limit, QuotaCpus(q, p));
      }
      continue;
    }
    std::istringstream names(controllers);
    std::string name;
    bool cpu = false;
    while (std::getline(names, name, ',')) cpu |= name == "cpu";
    // Whole names are compared, so "cpuset" or "cpuacct" alone does not match.
    if (!cpu) continue;
    // cgroup v1: the cpu controller's mount, named alone or with the
    // controllers it shares its hierarchy with.
    for (const std::string& mount : {root + "/cpu", root + "/" + controllers}) {
      for (const std::string& folder : GroupFolders(mount, path)) {
        std::string quota, period;
        long long q = 0, p = 0;
        if (ReadText(folder + "/cpu.cfs_quota_us", quota) &&
            ReadText(folder + "/cpu.cfs_period_us", period) && Number(quota, q) &&
            Number(period, p))
          Tighten(limit, QuotaCpus(q, p));
      }
    }
  }
  return limit;
}

int UsableCpus() {
  int cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
  if (cpus <= 0) cpus = 1;
  std::string list;
  if (ReadText("/proc/self/cgroup", list)) {
    const int limit = CgroupCpuLimit(list, "/sys/fs/cgroup");
    // Without this test, a limit of 0 would cut the count to one CPU.
    if (limit > 0) cpus = std::min(cpus, limit);
  }
  return std::max(1, cpus);
}

}  // namespace spindle
