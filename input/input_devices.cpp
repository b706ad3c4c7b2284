/*
 * Keeps a live and a previous record per device and turns each poll into held, pressed and
 * released bits. InputStart clears both arrays and lets the joystick and keyboard code mark what
 * is present; a device is then polled only after InputEnableDevice, so enabling has to be repeated
 * after each start. InputPoll lets the device's own poll fill the live record, derives the edges
 * from the previous one and saves the copy.
 */
#include "input/input_devices.h"

#include <cstdio>
#include <cstring>

#include "input/input_services.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "platform/debug_output.h"
#include "platform/input.h"
#include "platform/missing_service.h"

namespace {

// An entry of the input service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "input", name);
}

InputDevice gDevices[kInputDeviceCount];
InputDevice gPrevious[kInputDeviceCount];
bool gStarted = false;
bool gForceFeedback = false;

struct MouseRange {
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
};
MouseRange gMouseRange;

// Index = the direction bits (up 1, down 2, left 4, right 8).
constexpr int32_t kDirectionIndex[16] = {-1, 0, 4, -1, 6, 7, 5, 6, 2, 1, 3, 2, -1, 0, 4, -1};

bool WindowActive() {
  const InputServices& services = GetInputServices();
  return !Installed(services.windowActive, "windowActive") || services.windowActive();
}

bool ValidDevice(int device) { return device >= 0 && device < kInputDeviceCount; }

}  // namespace

InputDevice* InputDeviceRecord(int device) { return ValidDevice(device) ? &gDevices[device] : nullptr; }

const InputDevice* InputPreviousRecord(int device) {
  return ValidDevice(device) ? &gPrevious[device] : nullptr;
}

// Opposite directions cancel: up, down and left together (7) give 6, left; up and left (5) give 7.
int32_t InputDirectionIndex(uint32_t held) { return kDirectionIndex[held & 15]; }

void InputEnableForceFeedback(bool on) { gForceFeedback = on; }

bool InputStart() {
  GetInputBanner();
  bool forceFeedback = gForceFeedback;
  // Cleared before the devices start, since JoysticksStart adds its flags to what is there and
  // clearing afterwards would lose the present bits.
  std::memset(gDevices, 0, sizeof gDevices);
  std::memset(gPrevious, 0, sizeof gPrevious);
  JoysticksStart(forceFeedback);
  KeyboardStart();
  gStarted = true;
  return true;
}

void InputShutdown() {
  JoysticksStop();
  KeyboardStop();
  gStarted = false;
}

void InputPoll() {
  if (!gStarted) return;
  const InputServices& services = GetInputServices();
  platform::InputBeginFrame(Installed(services.gameWindow, "gameWindow") ? services.gameWindow() : nullptr);
  bool active = WindowActive();
  for (int device = 0; device < kInputDeviceCount; ++device) {
    InputDevice& record = gDevices[device];
    if ((record.flags & (kInputPresent | kInputEnabled)) != (kInputPresent | kInputEnabled))
      continue;
    // Cleared even when the window is inactive or a joystick read fails, which turns the old held
    // bits into one release. The axes keep their last values.
    record.held = record.pressed = record.released = 0;
    record.direction = -1;
    if (active) {
      if (device == kInputKeyboard) KeyboardPoll();
      else if (device == kInputMouse) MousePoll();
      else JoystickPoll(device);
    }
    // KeyboardPoll reads the previous record too, so the copy is replaced only after the poll.
    // Held 0x5 after 0x4 gives pressed 0x1 and released 0.
    uint32_t previous = gPrevious[device].held;
    record.pressed = record.held & ~previous;
    record.released = previous & ~record.held;
    gPrevious[device] = record;
  }
}

int InputGetDevice(int device, InputDevice* out) {
  if (!gStarted || !ValidDevice(device) || !out) return 0;
  *out = gDevices[device];
  return 1;
}

void InputEnableDevice(int device, uint32_t flags) {
  if (!ValidDevice(device) || !(gDevices[device].flags & kInputPresent)) return;
  InputDevice& record = gDevices[device];
  ++record.enableCount;
  record.flags |= kInputEnabled;
  // The latest call decides: enabling a joystick again without the bit clears the earlier request.
  if (device < kInputJoystickCount && (flags & kInputForceFeedbackWanted))
    record.flags |= kInputForceFeedbackWanted;
  else
    record.flags &= ~kInputForceFeedbackWanted;
}

int InputDisableDevice(int device) {
  if (!ValidDevice(device)) return 0;
  InputDevice& record = gDevices[device];
  if ((record.flags & (kInputPresent | kInputEnabled)) != (kInputPresent | kInputEnabled)) return 0;
  // Enables are counted: after two of them the first disable leaves 1 and returns 0, the second
  // clears the flag and returns 1.
  if (--record.enableCount > 0) return 0;
  record.enableCount = 0;
  record.flags &= ~kInputEnabled;
  return 1;
}

const char* GetInputBanner() {
  static char banner[64];
  if (!banner[0]) std::snprintf(banner, sizeof banner, "JOY Independ:%s Dependent:%s", "76 $", "26 $");
  return banner;
}

void MouseSetRange(int device, int minX, int minY, int maxX, int maxY) {
  if (device == kInputMouse) gMouseRange = MouseRange{minX, minY, maxX, maxY};
}

// The cabinet has no mouse and the game reads none: the pointer follows the
// menu control. Pages that place the pointer on a widget get no effect,
// which is said once.
void MousePoll() {}

void MouseSetPosition(int, int, int) {
  static bool logged = false;
  if (logged) return;
  logged = true;
  platform::DebugOutput("Input: the mouse pointer is not placed: the game reads no mouse\n");
}
