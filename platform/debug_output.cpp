#include "platform/debug_output.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex gMutex;
FILE* gFile = nullptr;
bool gQuiet = false;

}  // namespace

void DebugOutput(const char* text) {
  if (!text) return;
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gQuiet) {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
  if (gFile) {
    std::fputs(text, gFile);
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
