#include "platform/kill_point.h"

#include <signal.h>

#include <atomic>
#include <charconv>
#include <mutex>

#include "platform/debug_output.h"

namespace platform {
namespace {

enum class Kind { kNone, kValue, kRename };

struct Setting {
  Kind kind = Kind::kNone;
  std::string name;
  long count = 0;
  int signal = 0;
};

std::mutex gMutex;
Setting gSetting;
long gSeen = 0;
std::atomic<bool> gArmed{false};

// The next field of text up to a colon (the last field takes the rest).
std::string_view Field(std::string_view* text, bool last) {
  const size_t colon = last ? std::string_view::npos : text->find(':');
  std::string_view field = text->substr(0, colon);
  text->remove_prefix(colon == std::string_view::npos ? text->size() : colon + 1);
  return field;
}

void Reached(Kind kind, std::string_view name) {
  if (!gArmed.load()) return;
  int signal = 0;
  {
    std::lock_guard<std::mutex> hold(gMutex);
    if (gSetting.kind != kind || gSetting.name != name || ++gSeen != gSetting.count) return;
    signal = gSetting.signal;
  }
  DebugPrintf("Stop point: %s %.*s, write %ld: signal %d\n", kind == Kind::kValue ? "value" : "rename",
              static_cast<int>(name.size()), name.data(), gSeen, signal);
  ::raise(signal);
}

}  // namespace

bool KillPointSet(std::string_view setting, std::string* problem) {
  Setting parsed;
  if (!setting.empty()) {
    std::string_view rest = setting;
    const std::string_view kind = Field(&rest, false);
    const std::string_view name = Field(&rest, false);
    const std::string_view count = Field(&rest, false);
    const std::string_view signal = Field(&rest, true);
    parsed.kind = kind == "value" ? Kind::kValue : kind == "rename" ? Kind::kRename : Kind::kNone;
    parsed.name = std::string(name);
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), parsed.count);
    parsed.signal = signal == "KILL" ? SIGKILL : signal == "TERM" ? SIGTERM : signal == "INT" ? SIGINT : 0;
    if (parsed.kind == Kind::kNone || parsed.name.empty() || error != std::errc() ||
        end != count.data() + count.size() || parsed.count < 1 || parsed.signal == 0) {
      *problem = "a stop point is value:NAME:N:SIGNAL or rename:FILE:N:SIGNAL (N from 1, SIGNAL KILL, TERM or INT)";
      return false;
    }
  }
  std::lock_guard<std::mutex> hold(gMutex);
  gSetting = parsed;
  gSeen = 0;
  gArmed = parsed.kind != Kind::kNone;
  return true;
}

void KillPointAfterValueWrite(std::string_view name) { Reached(Kind::kValue, name); }

void KillPointBeforeRename(std::string_view path) {
  const size_t slash = path.rfind('/');
  Reached(Kind::kRename, slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace platform
