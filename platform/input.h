// Joysticks and wheels, as the game's input layer reads them, and the
// scripted input of test and demo runs.
//
// A joystick is listed when the devices are opened (JoysticksOpen, at every
// input start), so a device plugged in later is seen at the next start.
// Its reading has the layout the game's poll expects: axes 0..65535, POV
// hats in hundredths of a degree clockwise from up (0xFFFFFFFF centred) and
// buttons whose bit 7 is set while they are down.
//
// Two sources behind this header, chosen before the devices are opened
// (JoystickSetSource):
//  - SDL: the joysticks SDL sees. SDL axes 0, 1, 2, 3 are X (steering),
//    Y (pedal), Z and Rz; SDL's -32768..32767 becomes 0..65535. The first
//    four hats are the POV hats. SDL's device type gives the kind (an
//    unknown type counts as a plain joystick). Force feedback is SDL's
//    haptic device on the joystick, used only to turn its auto-centre off.
//  - scripted: devices and readings set by tests (JoystickScript*) or by an
//    input script (InputScriptLoad).
//
// Window thread only.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct Window;

// Axes a joystick has.
constexpr uint32_t kJoystickAxisX = 0x1;
constexpr uint32_t kJoystickAxisY = 0x2;
constexpr uint32_t kJoystickAxisZ = 0x4;
constexpr uint32_t kJoystickAxisRz = 0x8;

constexpr int kJoystickMaxButtons = 32;
constexpr int kJoystickMaxPovs = 4;
constexpr uint32_t kPovCentred = 0xFFFFFFFFu;
constexpr uint8_t kButtonDown = 0x80;

enum class JoystickType { kOther, kJoystick, kFlightStick, kRudder, kGamepad, kWheel };

struct JoystickInfo {
  std::string name;  // the product name
  JoystickType type = JoystickType::kJoystick;
  uint32_t axes = kJoystickAxisX | kJoystickAxisY;
  int buttons = 0;  // at most kJoystickMaxButtons
  int povs = 0;     // at most kJoystickMaxPovs
  bool forceFeedback = false;
};

struct JoystickState {
  int32_t x = 32768;
  int32_t y = 32768;
  int32_t z = 32768;
  int32_t rz = 32768;
  uint32_t pov[kJoystickMaxPovs] = {kPovCentred, kPovCentred, kPovCentred, kPovCentred};
  uint8_t buttons[kJoystickMaxButtons] = {};
};

enum class JoystickSource { kSdl, kScripted };
// Where the next JoysticksOpen takes its devices from (default SDL).
void JoystickSetSource(JoystickSource source);
JoystickSource JoystickGetSource();

// Lists the attached joysticks; their number (0 when the source cannot
// start). Closes what an earlier open left.
int JoysticksOpen();
// Releases every listed joystick.
void JoysticksClose();
// False for an index not listed.
bool JoystickGetInfo(int index, JoystickInfo* info);
// Takes the device for exclusive use by the window while it is in front;
// false when the device is gone.
bool JoystickAcquire(int index, Window* window);
void JoystickUnacquire(int index);
// Turns the force-feedback auto-centre of the device on or off; false when
// it has no force feedback.
bool JoystickSetAutoCentre(int index, bool on);
// The dead zone the device applies to X and Y itself (0 none).
void JoystickSetDeadZone(int index, int deadZone);

enum class JoystickReadResult { kOk, kNotAcquired, kFailed };
// The device's state now. kNotAcquired: acquire it and read again.
JoystickReadResult JoystickRead(int index, JoystickState* state);

// Called once per input poll before any device is read: SDL takes in the
// devices' new states; the script applies the events of the next frame
// (keys and text go to the window, as typed keys would).
void InputBeginFrame(Window* window);

// The scripted devices, for tests: the list the scripted source opens.
// A new device reads centred axes, centred hats and no button.
void JoystickScriptClear();
int JoystickScriptAdd(const JoystickInfo& info);
void JoystickScriptSetState(int index, const JoystickState& state);
JoystickState JoystickScriptGetState(int index);
// A device that refuses to be acquired (as one unplugged).
void JoystickScriptSetUnplugged(int index, bool unplugged);
// What the game last did to a scripted device.
bool JoystickScriptAcquired(int index);
bool JoystickScriptAutoCentre(int index);

// An input script (--input FILE): keys, text and joystick readings by
// frame. Loading selects the scripted source, declares its devices and
// starts at frame 0; each InputBeginFrame then applies the events of the
// frame and moves on by one. The format (one command a line; blank lines
// and lines whose first non-blank character is '#' are skipped):
//
//   device KIND "NAME" [axes xyzr] [buttons N] [povs N] [forcefeedback]
//       a joystick, numbered from 0 in the order of the device lines;
//       KIND: joystick, flightstick, rudder, gamepad, wheel, other;
//       axes: any of x y z r (Rz), default xy
//   F key KEY down|up|press
//       the key goes down, comes up, or both (one press) at frame F;
//       KEY: a letter or digit, Esc, Enter, Space, Backspace, Tab, Left,
//       Right, Up, Down, Home, End, Insert, Delete, Shift, Control, Alt,
//       F1..F12, or a virtual-key code 0xNN
//   F text CHARACTERS
//       the characters after the blank are typed at frame F
//   F axis D x|y|z|r VALUE        axis of device D := VALUE (0..65535)
//   F button D B down|up          button B (0..31) of device D
//   F pov D H VALUE|centre        hat H (0..3) of device D, hundredths of a degree
//   F hook NAME VALUE
//       calls the test hook set with InputScriptSetHook with NAME (one word)
//       and VALUE (a number) at frame F. Only an input script reaches the
//       hook: it lets a test run set up what it checks (the game's hook:
//       "powerup KIND" gives the player's car a power-up, "dailyreboot 1"
//       takes the daily reboot at the next chance, "marks 1" writes the
//       marks of InputScriptWriteMarks into the home folder's "marks",
//       "aibonus N" gives the computer cars the bonus N that races of the
//       credit before would have left) and
//       is no part of the game a player can use.
//   F window inactive
//       the game window loses the focus at frame F, as when the system
//       minimises it or another window takes the focus: the game stops in
//       its message pump until the window is active again (a stop signal
//       still ends it). Like hook, no part of the game; a headless run has
//       no other way to become inactive, and so stays inactive.
//   F wait SECONDS PATH
//       holds frame F until the file PATH exists, at most SECONDS (0..3600),
//       or until the game is told to stop: a test run of several game
//       processes lets one go on once another has got somewhere. While it
//       waits, the wait pump (InputScriptSetWaitPump) runs every 10 ms: the
//       game's linked session stays served, but no frame runs. Like hook,
//       no part of the game.
//   F hold SECONDS PATH
//       the script stands at frame F until the file PATH exists, at most
//       SECONDS (0..3600), while the game's frames go on: the lines of F
//       after it and of the later frames come as many polls later as the
//       hold lasted. A game held so keeps its pages alive, which a wait
//       does not (a wait serves only what its pump serves). Like wait, no
//       part of the game.
//
// F is the input poll the event belongs to, 0 the first of the run; lines
// may come in any order and those of one frame apply in file order. False
// (with the reason in error) for a file that cannot be read or a line that
// does not parse; nothing is changed then.
bool InputScriptLoad(const std::string& path, std::string* error);
// Parses a script from text (tests).
bool InputScriptParse(const std::string& text, std::string* error);
// Drops the script (tests).
void InputScriptClear();

// The marks of a test run, for its hold lines to wait on: from now on each
// line the game logs leaves a file in folder (created when missing), named
// by the line's text up to its first digit with every character other than
// a letter as '_' (at most 64 characters), a dot and the how-manieth time
// that name comes (from 1): "Page: Code Screen" logged twice leaves
// Page__Code_Screen.1 and Page__Code_Screen.2, "Race: green light" leaves
// Race__green_light.1. A file holds the number of input polls begun when
// its line was logged (1 in the first poll's frame), a tab and the line, so
// a test tells on which frame each line came. An empty folder stops them;
// false when the folder cannot be made.
bool InputScriptWriteMarks(const std::string& folder);

// The test hook that a script's hook lines call (null: none; a hook line met
// then is logged as having no taker).
using InputScriptHook = void (*)(const std::string& name, int64_t value);
void InputScriptSetHook(InputScriptHook hook);
// What a wait line runs while it waits (null: nothing).
void InputScriptSetWaitPump(void (*pump)());
InputScriptHook InputScriptGetHook();

}  // namespace platform
