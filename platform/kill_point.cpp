/*
 * Counts the steps of durable writes by kind and name and raises a signal when a chosen step comes
 * up for the N-th time. KillPointSet parses the whole text first and then swaps the new list in
 * under gMutex; the hook functions at the end map their step to a Kind and pass it to Reached,
 * which counts under the same mutex. gArmed tells whether the list has entries, so a hook without
 * settings costs one atomic load and no lock.
 */
#include "platform/kill_point.h"

#include <signal.h>

#include <atomic>
#include <charconv>
#include <mutex>
#include <vector>

#include "platform/debug_output.h"

namespace platform {
namespace {

enum class Kind { kNone, kValue, kSet, kRename, kSave, kRefused };

struct Kinds {
  const char* word;
  Kind kind;
} constexpr kKinds[] = {{"value", Kind::kValue},
                        {"set", Kind::kSet},
                        {"rename", Kind::kRename},
                        {"save", Kind::kSave},
                        {"refused", Kind::kRefused}};

struct Signals {
  const char* word;
  int signal;
} constexpr kSignals[] = {{"KILL", SIGKILL}, {"TERM", SIGTERM}, {"INT", SIGINT},
                            {"HUP", SIGHUP},   {"PIPE", SIGPIPE}, {"STOP", SIGSTOP}};

struct Setting {
  Kind kind = Kind::kNone;
  std::string name;
  long count = 0;
  int signal = 0;
  long seen = 0;
};

std::mutex gMutex;
std::vector<Setting> gSettings;
std::atomic<bool> gArmed{false};

// The next field of text up to a colon (the last field takes the rest).
std::string_view Field(std::string_view* text, bool last) {
  const size_t colon = last ? std::string_view::npos : text->find(':');
  std::string_view field = text->substr(0, colon);
  // Without a colon the whole rest is consumed, so the fields after it come out empty and Parse
  // refuses the text.
  text->remove_prefix(colon == std::string_view::npos ? text->size() : colon + 1);
  return field;
}

bool Parse(std::string_view text, Setting* parsed) {
  const std::string_view kind = Field(&text, false);
  const std::string_view name = Field(&text, false);
  const std::string_view count = Field(&text, false);
  // The last field keeps any further colons: in "set:A:1:KILL:9" it is "KILL:9", which matches no
  // signal and is refused.
  const std::string_view signal = Field(&text, true);
  for (const Kinds& k : kKinds)
    if (kind == k.word) parsed->kind = k.kind;
  for (const Signals& s : kSignals)
    if (signal == s.word) parsed->signal = s.signal;
  parsed->name = std::string(name);
  // The number must fill its field: "3x" stops at the x, so end falls short, and an empty field
  // gives an error.
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), parsed->count);
  return parsed->kind != Kind::kNone && !parsed->name.empty() && error == std::errc() &&
         end == count.data() + count.size() && parsed->count >= 1 && parsed->signal != 0;
}

void Reached(Kind kind, std::string_view name) {
  if (!gArmed.load()) return;
  int signal = 0;
  long seen = 0;
  {
    std::lock_guard<std::mutex> hold(gMutex);
    // Each matching setting counts on its own, and equality makes it fire once: with N = 2 the
    // second call fires and the third does not. If two fire on one call, the later one in the list
    // gives the signal.
    for (Setting& setting : gSettings)
      if (setting.kind == kind && setting.name == name && ++setting.seen == setting.count) {
        signal = setting.signal;
        seen = setting.seen;
      }
  }
  if (signal == 0) return;
  const char* word = "";
  for (const Kinds& k : kKinds)
    if (k.kind == kind) word = k.word;
  DebugPrintf("Stop point: %s %.*s, write %ld: signal %d\n", word, static_cast<int>(name.size()), name.data(), seen,
              signal);
  // The line is on stderr before the game stops: a test watching stderr
  // (the home's disk, and so its log file, may be full) sees where.
  DebugOutputFlush();
  ::raise(signal);
}

// A file is named by its own name.
std::string_view OwnName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool KillPointSet(std::string_view setting, std::string* problem) {
  std::vector<Setting> parsed;
  // An empty text skips the loop and so clears the list, while a trailing comma leads to one more,
  // empty piece, which Parse refuses.
  for (bool more = !setting.empty(); more;) {
    const size_t comma = setting.find(',');
    Setting one;
    if (!Parse(setting.substr(0, comma), &one)) {
      *problem = "a stop point is value:NAME:N:SIGNAL, set:NAME:N:SIGNAL, rename:FILE:N:SIGNAL, "
                 "save:FILE:N:SIGNAL or refused:FILE:N:SIGNAL (N from 1, SIGNAL KILL, TERM, INT, HUP, PIPE or STOP), "
                 "several separated by commas";
      return false;
    }
    parsed.push_back(std::move(one));
    more = comma != std::string_view::npos;
    if (more) setting.remove_prefix(comma + 1);
  }
  std::lock_guard<std::mutex> hold(gMutex);
  gSettings = std::move(parsed);
  gArmed = !gSettings.empty();
  return true;
}

void KillPointBeforeValueWrite(std::string_view name) { Reached(Kind::kSet, name); }
void KillPointAfterValueWrite(std::string_view name) { Reached(Kind::kValue, name); }
void KillPointBeforeWrite(std::string_view path) { Reached(Kind::kSave, OwnName(path)); }
void KillPointBeforeRename(std::string_view path) { Reached(Kind::kRename, OwnName(path)); }
void KillPointAfterRefusal(std::string_view path) { Reached(Kind::kRefused, OwnName(path)); }

}  // namespace platform
