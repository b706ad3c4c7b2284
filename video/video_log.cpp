#include "video/video_log.h"

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>

#include "platform/debug_output.h"

namespace {

// The lines logged since the last forget; a scene meets only a few videos,
// so a few lines are kept and any beyond them are logged every time.
constexpr size_t kRememberedLines = 32;
std::set<std::string> gLogged;

}  // namespace

void VideoLogFailure(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (gLogged.count(line)) return;
  if (gLogged.size() < kRememberedLines) gLogged.insert(line);
  platform::DebugOutput(line);
}

void VideoLogForgetFailures() { gLogged.clear(); }
