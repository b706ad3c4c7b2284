#include "platform/debug_output.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex gMutex;
FILE* gFile = nullptr;
std::string gPath;
uint64_t gBound = kDebugLogBound;
uint64_t gSize = 0;  // bytes in the file
bool gQuiet = false;

// Names read from data files reach these lines: control bytes other than
// the line end and the tab are written as \xNN, so a file can never send a
// terminal escape sequence or forge a line of the log.
std::string Escaped(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if ((*p < 0x20 && *p != '\n' && *p != '\t') || *p == 0x7f) {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02x", *p);
      out += code;
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

// The last bound bytes of the file at path, from the first line that starts
// within them, as path + ".1" (written aside and renamed over the one
// before). False when that cannot be done.
bool KeepTail(const std::string& path, uint64_t size, uint64_t bound) {
  FILE* in = std::fopen(path.c_str(), "rbe");
  if (!in) return false;
  const std::string aside = path + ".1.new";
  FILE* out = std::fopen(aside.c_str(), "wbe");
  bool ok = out && fseeko(in, off_t(size - bound), SEEK_SET) == 0;
  bool lineStarted = false;
  char buffer[65536];
  size_t n = 0;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    size_t from = 0;
    if (!lineStarted) {
      const void* end = std::memchr(buffer, '\n', n);
      if (!end) continue;
      from = size_t(static_cast<const char*>(end) - buffer) + 1;
      lineStarted = true;
    }
    ok = std::fwrite(buffer + from, 1, n - from, out) == n - from;
  }
  ok = ok && !std::ferror(in);
  std::fclose(in);
  if (out && std::fclose(out) != 0) ok = false;
  ok = ok && std::rename(aside.c_str(), (path + ".1").c_str()) == 0;
  if (!ok) std::remove(aside.c_str());
  return ok;
}

// Starts the file over, after what it held went to path + ".1".
bool StartOver() {
  if (gFile) std::fclose(gFile);
  gFile = std::fopen(gPath.c_str(), "we");
  gSize = 0;
  return gFile != nullptr;
}

}  // namespace

void DebugOutput(const char* text) {
  if (!text) return;
  const std::string line = Escaped(text);
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gQuiet) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  if (gFile && gSize > 0 && gSize + line.size() > gBound) {
    std::fclose(gFile);
    gFile = nullptr;
    std::rename(gPath.c_str(), (gPath + ".1").c_str());
    StartOver();
  }
  if (gFile) {
    std::fputs(line.c_str(), gFile);
    std::fflush(gFile);
    gSize += line.size();
  }
}

void DebugPrintf(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  DebugOutput(buffer);
}

bool DebugOutputSetFile(const std::string& path, uint64_t bound) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gFile) std::fclose(gFile);
  gFile = nullptr;
  gPath = path;
  gBound = bound > 0 ? bound : 1;
  gSize = 0;
  if (path.empty()) return true;
  struct stat found {};
  if (stat(path.c_str(), &found) == 0 && uint64_t(found.st_size) > gBound) {
    // A log that cannot be cut is started over all the same: the bound
    // matters more than what it held.
    KeepTail(path, uint64_t(found.st_size), gBound);
    return StartOver();
  }
  gFile = std::fopen(path.c_str(), "ae");
  if (gFile) gSize = stat(path.c_str(), &found) == 0 ? uint64_t(found.st_size) : 0;
  return gFile != nullptr;
}

void DebugOutputSetQuiet(bool quiet) {
  std::lock_guard<std::mutex> lock(gMutex);
  gQuiet = quiet;
}

}  // namespace platform
