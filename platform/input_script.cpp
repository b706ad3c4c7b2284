// Input scripts: keys, typed text and joystick readings by frame, for test
// and demo runs (--input FILE). The format is described in platform/input.h.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "platform/input_backend.h"
#include "platform/keys.h"
#include "platform/window.h"

namespace platform {
namespace {

constexpr int64_t kMaxFrame = int64_t{1} << 40;

enum class EventKind { kKey, kText, kAxis, kButton, kPov, kHook, kWait, kHold, kWindow };
enum class KeyAction { kDown, kUp, kPress };

// One parsed line of a script. Which fields count depends on kind; Parse fills them and Apply
// reads them.
struct ScriptEvent {
  int64_t frame = 0;
  EventKind kind = EventKind::kKey;
  int device = 0;
  int index = 0;  // key code, axis bit, button or hat
  KeyAction action = KeyAction::kPress;
  // The axis reading, the button byte, the hat angle, the hook's number, or the seconds of a wait
  // or hold.
  int64_t value = 0;
  // The typed characters, the hook's name, or the path a wait or hold looks for.
  std::string text;
};

struct Script {
  std::vector<JoystickInfo> devices;
  std::vector<ScriptEvent> events;
};

bool gLoaded = false;
Script gScript;
// Index of the first event not yet applied. The events are sorted by frame, so it just moves
// forward through them.
size_t gNext = 0;
// The script's own clock. It stands still during a hold, while gPolls goes on counting.
int64_t gFrame = 0;
InputScriptHook gHook = nullptr;
void (*gWaitPump)() = nullptr;
// A hold line in force: its file and its time limit, and the polls it has
// held the script so far.
struct Hold {
  bool on = false;
  std::string path;
  std::chrono::steady_clock::time_point until;
  int64_t polls = 0;
};
Hold gHold;
// Input polls begun since the program started.
std::atomic<int64_t> gPolls{0};
// The marks of a test run: their folder, and how often each mark's text has
// been logged (the log calls its observer one line at a time).
std::string gMarkFolder;
std::map<std::string, int> gMarkCounts;

// A mark's name: the line's text up to its first digit (so that the
// numbers a line reports do not change it), every character other than a
// letter as '_', at most 64 of them.
std::string MarkName(const std::string& line) {
  std::string name;
  for (char c : line) {
    // "Lap 3 done" ends at the 3 and gives "Lap_", so laps 3 and 4 share one name and differ by
    // their count.
    if (c == '\n' || std::isdigit(static_cast<unsigned char>(c)) || name.size() == 64) break;
    name += std::isalpha(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

void WriteMark(const std::string& line) {
  const std::string name = MarkName(line);
  // A line that starts with a digit or a line break has no name and leaves no mark.
  if (name.empty()) return;
  // A new name enters the map as 0, so its first mark is number 1.
  const int count = ++gMarkCounts[name];
  // The temporary stream closes its file at the end of this statement. A file that cannot be
  // written is passed over without a word.
  std::ofstream(gMarkFolder + "/" + name + "." + std::to_string(count)) << gPolls.load() << "\t" << line;
}

struct NamedKey {
  const char* name;
  int key;
};

// Names are in lower case because ParseKey compares them with the lowered word.
constexpr NamedKey kKeyNames[] = {
    {"esc", kKeyEscape},     {"escape", kKeyEscape}, {"enter", kKeyReturn},
    {"return", kKeyReturn},  {"space", kKeySpace},   {"backspace", kKeyBack},
    {"tab", kKeyTab},        {"left", kKeyLeft},     {"right", kKeyRight},
    {"up", kKeyUp},          {"down", kKeyDown},     {"home", kKeyHome},
    {"end", kKeyEnd},        {"insert", kKeyInsert}, {"delete", kKeyDelete},
    {"shift", kKeyShift},    {"control", kKeyControl}, {"alt", kKeyMenu},
};

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, which a plain char can hold; hence
  // the unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Takes the word only when the whole of it is a number from low to high; out is left alone
// otherwise.
bool ParseNumber(const std::string& word, int64_t low, int64_t high, int64_t* out) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix choose: "0x10" is 16, "16" is 16, and "010" is octal, so 8.
  long long value = std::strtoll(word.c_str(), &end, 0);
  // errno catches overflow, and *end catches leftovers such as the "a" of "12a".
  if (errno != 0 || *end || value < low || value > high) return false;
  *out = value;
  return true;
}

bool ParseKey(const std::string& word, int* key) {
  // Single characters are settled first, so "f" is the letter key and doesn't reach the function
  // key test below.
  if (word.size() == 1 && std::isalnum(static_cast<unsigned char>(word[0]))) {
    *key = std::toupper(static_cast<unsigned char>(word[0]));
    return true;
  }
  std::string name = Lower(word);
  for (const NamedKey& named : kKeyNames)
    if (name == named.name) {
      *key = named.key;
      return true;
    }
  int64_t number = 0;
  // "f12" gives number 12 and so kKeyF1 + 11; "f13" is out of range and falls through to the
  // refusal.
  if (name.size() >= 2 && name[0] == 'f' && ParseNumber(name.substr(1), 1, 12, &number)) {
    *key = kKeyF1 + static_cast<int>(number) - 1;
    return true;
  }
  // The prefix is required: a bare "65" is refused rather than taken as a key code.
  if (name.rfind("0x", 0) == 0 && ParseNumber(name, 1, kKeyCount - 1, &number)) {
    *key = static_cast<int>(number);
    return true;
  }
  return false;
}

bool ParseKind(const std::string& word, JoystickType* type) {
  static const std::pair<const char*, JoystickType> kKinds[] = {
      {"joystick", JoystickType::kJoystick}, {"flightstick", JoystickType::kFlightStick},
      {"rudder", JoystickType::kRudder},     {"gamepad", JoystickType::kGamepad},
      {"wheel", JoystickType::kWheel},       {"other", JoystickType::kOther},
  };
  for (const auto& kind : kKinds)
    if (Lower(word) == kind.first) {
      *type = kind.second;
      return true;
    }
  return false;
}

// device KIND "NAME" [axes xyzr] [buttons N] [povs N] [forcefeedback]
bool ParseDevice(std::istringstream& in, JoystickInfo* info) {
  std::string kind;
  if (!(in >> kind) || !ParseKind(kind, &info->type)) return false;
  in >> std::ws;
  if (in.get() != '"') return false;
  // A closing quote stops getline before it meets the end of the text, even as the last character.
  // eof therefore means that the quote is missing.
  if (!std::getline(in, info->name, '"') || in.eof()) return false;
  std::string word;
  while (in >> word) {
    int64_t number = 0;
    std::string value;
    if (word == "forcefeedback") {
      info->forceFeedback = true;
    } else if (word == "axes" && in >> value) {
      // The list replaces the default axes instead of adding to them: "axes x" leaves a device
      // without Y.
      info->axes = 0;
      for (char c : Lower(value)) {
        if (c == 'x') info->axes |= kJoystickAxisX;
        else if (c == 'y') info->axes |= kJoystickAxisY;
        else if (c == 'z') info->axes |= kJoystickAxisZ;
        else if (c == 'r') info->axes |= kJoystickAxisRz;
        else return false;
      }
    } else if (word == "buttons" && in >> value && ParseNumber(value, 0, kJoystickMaxButtons, &number)) {
      info->buttons = static_cast<int>(number);
    } else if (word == "povs" && in >> value && ParseNumber(value, 0, kJoystickMaxPovs, &number)) {
      info->povs = static_cast<int>(number);
    } else {
      // Reached by an unknown word, and also by a known one whose value is missing or out of
      // range, since its condition fails above.
      return false;
    }
  }
  return true;
}

// Reads what follows the frame number. The line is passed beside its stream because typed text
// needs its exact blanks. On false the event may be half filled, and the caller drops it.
bool ParseEvent(const std::string& line, std::istringstream& in, ScriptEvent* event) {
  std::string command, a, b, c;
  if (!(in >> command)) return false;
  int64_t number = 0;
  if (command == "key") {
    if (!(in >> a >> b) || !ParseKey(a, &event->index)) return false;
    event->kind = EventKind::kKey;
    if (b == "down") event->action = KeyAction::kDown;
    else if (b == "up") event->action = KeyAction::kUp;
    else if (b == "press") event->action = KeyAction::kPress;
    else return false;
  } else if (command == "text") {
    // Everything after the one blank that follows the command.
    auto at = static_cast<size_t>(in.tellg());
    // When the command ends the line, tellg gives -1, as size_t the largest value, and the first
    // test refuses it. In "5 text  hi" at is 6, so the second blank is kept and " hi" is typed.
    if (at >= line.size() || line[at] != ' ' || at + 1 >= line.size()) return false;
    event->kind = EventKind::kText;
    event->text = line.substr(at + 1);
    // Leaves before the check for extra words, which would refuse the text still unread in the
    // stream.
    return true;
  } else if (command == "axis") {
    // The bound just keeps the number within an int; Parse checks it against the declared devices.
    if (!(in >> a >> b >> c) || !ParseNumber(a, 0, 1 << 20, &number)) return false;
    event->kind = EventKind::kAxis;
    event->device = static_cast<int>(number);
    std::string axis = Lower(b);
    // The index is the axis's bit, not its number; Apply compares it with the same constants.
    if (axis == "x") event->index = kJoystickAxisX;
    else if (axis == "y") event->index = kJoystickAxisY;
    else if (axis == "z") event->index = kJoystickAxisZ;
    else if (axis == "r" || axis == "rz") event->index = kJoystickAxisRz;
    else return false;
    if (!ParseNumber(c, 0, 65535, &event->value)) return false;
  } else if (command == "button") {
    if (!(in >> a >> b >> c) || !ParseNumber(a, 0, 1 << 20, &number)) return false;
    event->kind = EventKind::kButton;
    event->device = static_cast<int>(number);
    if (!ParseNumber(b, 0, kJoystickMaxButtons - 1, &number)) return false;
    event->index = static_cast<int>(number);
    // Stores the byte that goes into JoystickState, so Apply needs no further translation.
    if (c == "down") event->value = kButtonDown;
    else if (c == "up") event->value = 0;
    else return false;
  } else if (command == "pov") {
    if (!(in >> a >> b >> c) || !ParseNumber(a, 0, 1 << 20, &number)) return false;
    event->kind = EventKind::kPov;
    event->device = static_cast<int>(number);
    if (!ParseNumber(b, 0, kJoystickMaxPovs - 1, &number)) return false;
    event->index = static_cast<int>(number);
    // kPovCentred is far above 35999, so it cannot be mistaken for an angle, and it fits the
    // uint32_t that Apply casts to.
    if (Lower(c) == "centre") event->value = kPovCentred;
    else if (!ParseNumber(c, 0, 35999, &event->value)) return false;
  } else if (command == "hook") {
    if (!(in >> a >> b) || !ParseNumber(b, INT32_MIN, INT32_MAX, &event->value)) return false;
    event->kind = EventKind::kHook;
    event->text = a;
  } else if (command == "window") {
    if (!(in >> a) || a != "inactive") return false;
    event->kind = EventKind::kWindow;
  } else if (command == "wait" || command == "hold") {
    // The path is read as one word, so one with a blank in it is refused by the check for extra
    // words.
    if (!(in >> a >> b) || !ParseNumber(a, 0, 3600, &event->value)) return false;
    event->kind = command == "wait" ? EventKind::kWait : EventKind::kHold;
    event->text = b;
  } else {
    return false;
  }
  std::string extra;
  return !(in >> extra);
}

bool Parse(const std::string& text, Script* script, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  // Gives false so that callers can return it directly; error may be null.
  auto fail = [&](const char* what) {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  while (std::getline(lines, line)) {
    ++lineNumber;
    // getline leaves the '\r' of a CRLF line end. Left in place it would be typed as part of a
    // text event.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream in(line);
    std::string head;
    in >> head;
    if (head == "device") {
      JoystickInfo info;
      if (!ParseDevice(in, &info)) return fail("a device line is KIND \"NAME\" [axes xyzr] [buttons N] [povs N] [forcefeedback]");
      script->devices.push_back(info);
      continue;
    }
    ScriptEvent event;
    if (!ParseNumber(head, 0, kMaxFrame, &event.frame)) return fail("a line starts with a frame number or \"device\"");
    if (!ParseEvent(line, in, &event)) return fail("not a key, text, axis, button, pov, hook, window, wait or hold event");
    bool onDevice = event.kind == EventKind::kAxis || event.kind == EventKind::kButton ||
                    event.kind == EventKind::kPov;
    // Counts the devices declared so far, so a device line must stand above the events that use
    // it. This also keeps Apply to indexes that exist.
    if (onDevice && event.device >= static_cast<int>(script->devices.size()))
      return fail("the device is not declared above");
    script->events.push_back(event);
  }
  // The sort must be stable: lines of one frame apply in file order, and a "down" and "up" of the
  // same key would otherwise be free to swap.
  std::stable_sort(script->events.begin(), script->events.end(),
                   [](const ScriptEvent& x, const ScriptEvent& y) { return x.frame < y.frame; });
  return true;
}

void Key(Window* window, int key, bool down) {
  KeyNoteScripted(key, down);
  if (!WindowIsAlive(window)) {
    // Without a live window there is nothing to send the event to, so the key's state is set
    // directly.
    KeySetDown(key, down);
    return;
  }
  NativeEvent event;
  event.kind = down ? NativeEventKind::kKeyDown : NativeEventKind::kKeyUp;
  event.key = key;
  WindowInjectNative(window, event);
}

// Whether the hold in force has ended: its file is there or its time is up.
bool HoldEnded() {
  // This form of exists gives false on an error instead of throwing, so a path that cannot be
  // looked up counts as absent until the time is up.
  std::error_code error;
  if (!std::filesystem::exists(gHold.path, error) && std::chrono::steady_clock::now() < gHold.until) return false;
  gHold.on = false;
  DebugPrintf("The input script goes on at frame %lld, %lld polls later\n", static_cast<long long>(gFrame),
              static_cast<long long>(gHold.polls));
  return true;
}

void Apply(Window* window, const ScriptEvent& event) {
  switch (event.kind) {
    case EventKind::kKey:
      // A press passes both tests and sends down, then up, within the same frame.
      if (event.action != KeyAction::kUp) Key(window, event.index, true);
      if (event.action != KeyAction::kDown) Key(window, event.index, false);
      return;
    case EventKind::kText:
      if (!WindowIsAlive(window)) return;
      // Sent one char at a time, so a character of several bytes arrives as several events.
      for (char c : event.text) {
        NativeEvent typed;
        typed.kind = NativeEventKind::kText;
        typed.text = c;
        WindowInjectNative(window, typed);
      }
      return;
    case EventKind::kHook:
      if (gHook)
        gHook(event.text, event.value);
      else
        DebugPrintf("The input script's hook \"%s\" at frame %lld has no taker\n", event.text.c_str(),
                    static_cast<long long>(event.frame));
      return;
    case EventKind::kWindow:
      if (WindowIsAlive(window)) {
        DebugPrintf("The input script makes the game window inactive at frame %lld\n",
                    static_cast<long long>(event.frame));
        NativeEvent lost;
        lost.kind = NativeEventKind::kFocusLost;
        WindowInjectNative(window, lost);
      }
      return;
    case EventKind::kWait: {
      DebugPrintf("The input script waits at frame %lld for %s\n", static_cast<long long>(event.frame),
                  event.text.c_str());
      // The wait blocks inside this one call, so the deadline is fixed here. With 0 seconds the
      // loop ends at its first test.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(event.value);
      std::error_code error;
      // A stop signal ends the wait: the game closes as it is told.
      while (!std::filesystem::exists(event.text, error) && std::chrono::steady_clock::now() < until &&
             !WindowStopSignalReceived()) {
        // Runs before the sleep, so even a short wait gives the pump a turn.
        if (gWaitPump) gWaitPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      DebugPrintf("The input script goes on at frame %lld\n", static_cast<long long>(event.frame));
      return;
    }
    case EventKind::kHold:
      DebugPrintf("The input script holds at frame %lld until %s is there\n", static_cast<long long>(event.frame),
                  event.text.c_str());
      gHold.on = true;
      gHold.path = event.text;
      gHold.until = std::chrono::steady_clock::now() + std::chrono::seconds(event.value);
      gHold.polls = 0;
      // Checked at once: if the file is already there, or the limit is 0 seconds, the hold ends
      // here and the rest of the frame's lines still apply in this poll.
      HoldEnded();
      return;
    default:
      break;
  }
  // Axis, button and hat events come here. The state is read, changed in one place and written
  // back, so the device's other readings stay as earlier events left them.
  JoystickState state = JoystickScriptGetState(event.device);
  if (event.kind == EventKind::kAxis) {
    int32_t value = static_cast<int32_t>(event.value);
    if (event.index == kJoystickAxisX) state.x = value;
    if (event.index == kJoystickAxisY) state.y = value;
    if (event.index == kJoystickAxisZ) state.z = value;
    if (event.index == kJoystickAxisRz) state.rz = value;
  } else if (event.kind == EventKind::kButton) {
    // ParseEvent has limited the index to 0..31, which keeps it inside the array.
    state.buttons[event.index] = static_cast<uint8_t>(event.value);
  } else {
    state.pov[event.index] = static_cast<uint32_t>(event.value);
  }
  JoystickScriptSetState(event.device, state);
}

}  // namespace

namespace input_detail {
// One step of the script per input poll: check a hold in force, apply the frame's events, move the
// clock on.
void ScriptBeginFrame(Window* window) {
  // Counted before the early returns, since marks carry this number with no script loaded and
  // during holds too.
  ++gPolls;
  if (!gLoaded) return;
  if (gHold.on && !HoldEnded()) {
    ++gHold.polls;
    return;
  }
  // The lines of a frame after a hold wait with the frames after it.
  while (!gHold.on && gNext < gScript.events.size() && gScript.events[gNext].frame == gFrame)
    Apply(window, gScript.events[gNext++]);
  // The frame stays current while a hold is in force, so its remaining lines are still found
  // later. A hold met at poll 10 and ended at poll 16 puts the rest of its frame on poll 16 and
  // the next frame on poll 17.
  if (!gHold.on) ++gFrame;
}
}  // namespace input_detail

bool InputScriptParse(const std::string& text, std::string* error) {
  // Parsed into a local first, so that a bad script leaves the running one and its devices
  // untouched.
  Script script;
  if (!Parse(text, &script, error)) return false;
  gScript = std::move(script);
  gLoaded = true;
  gNext = 0;
  gFrame = 0;
  gHold = Hold{};
  // This only sets the choice; the scripted devices come into use at the next JoysticksOpen.
  JoystickSetSource(JoystickSource::kScripted);
  JoystickScriptClear();
  // Added in the order of their lines to a list just cleared, so that a script's device numbers
  // match the list's.
  for (const JoystickInfo& info : gScript.devices) JoystickScriptAdd(info);
  return true;
}

bool InputScriptWriteMarks(const std::string& folder) {
  // The observer comes off before the folder and counts change, and stays off when the folder is
  // empty or cannot be made.
  DebugOutputSetObserver(nullptr);
  gMarkFolder = folder;
  gMarkCounts.clear();
  if (folder.empty()) return true;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The error of create_directories is not looked at: what matters is whether a folder is there
  // now, made just now or before.
  if (!std::filesystem::is_directory(folder, error)) return false;
  DebugOutputSetObserver(WriteMark);
  return true;
}

bool InputScriptLoad(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  // An empty file gives empty text, which parses as a script without devices or events.
  text << file.rdbuf();
  return InputScriptParse(text.str(), error);
}

void InputScriptSetHook(InputScriptHook hook) { gHook = hook; }
void InputScriptSetWaitPump(void (*pump)()) { gWaitPump = pump; }
InputScriptHook InputScriptGetHook() { return gHook; }

// Drops the events and resets the clock and hold. The hook, wait pump, marks, poll count, chosen
// joystick source and scripted devices stay as they are.
void InputScriptClear() {
  gLoaded = false;
  gScript = Script{};
  gNext = 0;
  gFrame = 0;
  gHold = Hold{};
}

}  // namespace platform
