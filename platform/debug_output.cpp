#include "platform/debug_output.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex gMutex;
FILE* gFile = nullptr;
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

}  // namespace

void DebugOutput(const char* text) {
  if (!text) return;
  const std::string line = Escaped(text);
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gQuiet) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  if (gFile) {
    std::fputs(line.c_str(), gFile);
    std::fflush(gFile);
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

bool DebugOutputSetFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gFile) std::fclose(gFile);
  gFile = nullptr;
  if (path.empty()) return true;
  gFile = std::fopen(path.c_str(), "a");
  return gFile != nullptr;
}

void DebugOutputSetQuiet(bool quiet) {
  std::lock_guard<std::mutex> lock(gMutex);
  gQuiet = quiet;
}

}  // namespace platform
