/*
 * Turns raw joystick readings into command bits and axis values, using one calibration shared by
 * all joysticks. JoysticksStart lists the devices and fills the smoothing rings; JoystickPoll
 * reads a device, averages its last four samples and passes them through CalibrateAxis, which
 * yields the play value or, in the calibration steps, updates the range, the centre or the screen
 * cross. With wheel navigation on, the averaged axes also give direction bits. The records belong
 * to the device layer, which clears held before each poll and works out pressed and released after
 * it.
 */
#include "input/joystick.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "input/input_services.h"
#include "kernel/registry_values.h"
#include "platform/debug_output.h"
#include "platform/input.h"
#include "platform/missing_service.h"

namespace {

// An entry of the input service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "input", name);
}

}  // namespace

JoystickCalibration gJoystickCalibration;

namespace {

constexpr int kRootLocalMachine = 2;
constexpr int kNameLimit = 127;
constexpr int kRingSize = 4;
constexpr int32_t kRepeatPolls = 24;
constexpr float kDirectionReach = 0.75f;

// The state of one joystick beside its record: its product name, the dead
// zone last handed to it and its smoothing rings (the last four raw steering
// and pedal readings, one write position for both).
struct JoystickSlot {
  bool listed = false;
  char name[kNameLimit + 1] = {};
  int32_t deadZoneHanded = 0;
  int32_t ringX[kRingSize] = {};
  int32_t ringY[kRingSize] = {};
  int ringPosition = 0;
};

JoystickSlot gSlots[kInputJoystickCount];

int32_t KindOf(platform::JoystickType type) {
  switch (type) {
    case platform::JoystickType::kJoystick:
    case platform::JoystickType::kFlightStick:
    case platform::JoystickType::kRudder:
      return kJoystickKindJoystick;
    case platform::JoystickType::kGamepad:
      return kJoystickKindGamepad;
    case platform::JoystickType::kWheel:
      return kJoystickKindWheel;
    default:
      return kJoystickKindOther;
  }
}

platform::Window* GameWindow() {
  const InputServices& services = GetInputServices();
  return Installed(services.gameWindow, "gameWindow") ? services.gameWindow() : nullptr;
}

// The share of the way from the centre to an end; a span of 0 (the centre
// is the end) counts any distance as the whole way.
float Share(float distance, float span) {
  if (span != 0.0f) return distance / span;
  return distance > 0.0f ? 1.0f : 0.0f;
}

// Where the calibration screens draw a reading: 128 pixels either side of
// the base at the ends; the pedal's cross rises as it is pressed.
int32_t ScreenPosition(float raw, float minimum, float centre, float maximum, int32_t base,
                       bool rises) {
  // Each side is scaled by its own span. With centre 32768 and maximum 65535 a reading of 49152
  // lies about halfway, so the offset is 64 and a steering base of 320 gives 384.
  float offset = raw > centre ? Share(raw - centre, maximum - centre) * 128.0f
                              : -Share(centre - raw, centre - minimum) * 128.0f;
  float position = rises ? static_cast<float>(base) - offset : static_cast<float>(base) + offset;
  // A tiny span can make the offset very large; the clamp keeps it inside int32_t, as converting a
  // float beyond that range is undefined.
  return static_cast<int32_t>(std::clamp(position, -1.0e6f, 1.0e6f));
}

int32_t Average(const int32_t (&ring)[kRingSize]) {
  int64_t sum = 0;
  for (int32_t sample : ring) sum += sample;
  return static_cast<int32_t>(sum / kRingSize);
}

// One axis through the calibration step: its play value (step 0), or the
// learning of its range (step 2) or centre (step 3) and the cross position
// (every other step).
void CalibrateAxis(float raw, uint32_t& minimum, uint32_t& centre, uint32_t& maximum,
                   float deadZone, int32_t* playValue, int32_t* cursor, int32_t cursorBase,
                   bool rises) {
  // Step 0 writes only the play value and leaves the cross where it was; the other steps move the
  // cross and leave the play value unchanged.
  int32_t step = gJoystickCalibration.step;
  if (step == 0) {
    *playValue = PlayAxisValue(ScaleAxis(raw, static_cast<float>(minimum),
                                         static_cast<float>(centre), static_cast<float>(maximum)),
                               deadZone);
    return;
  }
  // Negative readings become 0 first, since converting a float such as -1 to unsigned is
  // undefined.
  uint32_t reading = static_cast<uint32_t>(std::max(raw, 0.0f));
  if (step == 2) {
    // The range only widens here: with 20000..40000 a reading of 45000 moves the maximum to 45000,
    // and 30000 changes nothing.
    maximum = std::max(maximum, reading);
    minimum = std::min(minimum, reading);
  } else if (step == 3) {
    // Follows every poll while step 3 lasts, so the centre that remains is the last reading before
    // the step changes.
    centre = reading;
  }
  *cursor = ScreenPosition(raw, static_cast<float>(minimum), static_cast<float>(centre),
                             static_cast<float>(maximum), cursorBase, rises);
}

// Whether a reading lies beyond three quarters of the way from the centre
// towards an end.
bool BeyondHigh(float raw, uint32_t centre, uint32_t maximum) {
  float c = static_cast<float>(centre);
  // With centre 32768 and maximum 65535 the limit is 57343.25, so 57344 counts and 57343 does not.
  return raw > c + kDirectionReach * (static_cast<float>(maximum) - c);
}
bool BeyondLow(float raw, uint32_t minimum, uint32_t centre) {
  float c = static_cast<float>(centre);
  return raw < c - kDirectionReach * (c - static_cast<float>(minimum));
}

}  // namespace

float ScaleAxis(float raw, float minimum, float centre, float maximum) {
  // The two halves are scaled separately, so a centre off the middle still lands on 32768. With
  // 10000, 30000 and 40000 as minimum, centre and maximum, 35000 gives 49152 and 20000 gives
  // 16384.
  if (raw > centre) return Share(raw - centre, maximum - centre) * 32768.0f + 32768.0f;
  return 32768.0f - Share(centre - raw, centre - minimum) * 32768.0f;
}

int32_t PlayAxisValue(float scaled, float deadZone) {
  float v = std::clamp(scaled, 0.0f, 65535.0f);
  // With a dead zone of 0.1 the limits are about 29491 and 36045, so 30000 becomes 32768 and 29000
  // stays 29000. Values outside are not rescaled, so the result jumps at the edge. A dead zone of
  // 0 changes nothing.
  if (32768.0f * (1.0f - deadZone) < v && v < 32768.0f * (1.0f + deadZone)) v = 32768.0f;
  return static_cast<int32_t>(v);
}

uint32_t JoystickButtonCommands(uint32_t rawButtons, bool axesGiveDirections) {
  // Buttons 0..3 give the directions (button 2 left together with 0x40),
  // or, while the axes give the directions, buttons of their own.
  static constexpr uint32_t kFirstFour[] = {kCommandUp, kCommandDown, kCommandLeft | 0x40,
                                            kCommandRight};
  static constexpr uint32_t kFirstFourNavigating[] = {0x10, 0x20, 0x40, 0x80};
  // Raw bits 0x11, buttons 0 and 4, give 0x101, or 0x110 while the axes give the directions.
  // Button 9 gives 0x2000; higher buttons give no command.
  uint32_t commands = 0;
  for (int b = 0; b < 4; ++b)
    if (rawButtons & (1u << b)) commands |= axesGiveDirections ? kFirstFourNavigating[b] : kFirstFour[b];
  for (int b = 4; b <= 9; ++b)
    if (rawButtons & (1u << b)) commands |= 0x100u << (b - 4);
  return commands;
}

void JoysticksStart(bool forceFeedback) {
  for (JoystickSlot& slot : gSlots) slot = JoystickSlot{};
  int count = std::min(platform::JoysticksOpen(), kInputJoystickCount);
  platform::Window* window = GameWindow();
  for (int i = 0; i < count; ++i) {
    JoystickSlot& slot = gSlots[i];
    InputDevice* record = InputDeviceRecord(i);
    platform::JoystickInfo info;
    if (!platform::JoystickGetInfo(i, &info)) break;
    slot.listed = true;
    std::snprintf(slot.name, sizeof slot.name, "%s", info.name.c_str());
    // Starting the rings at the calibrated centre keeps the first averages from being pulled
    // towards 0.
    for (int k = 0; k < kRingSize; ++k) {
      slot.ringX[k] = static_cast<int32_t>(gJoystickCalibration.midX);
      slot.ringY[k] = static_cast<int32_t>(gJoystickCalibration.midY);
    }
    record->kind = KindOf(info.type);
    char valueName[160];
    std::snprintf(valueName, sizeof valueName, "Joystick_%02X_%s", i, slot.name);
    uint32_t stored = 0;
    record->storedValue = RegReadDword(kJoystickRegistryKey, valueName, &stored, kRootLocalMachine)
                              ? static_cast<int32_t>(stored)
                              : record->kind;
    // The order matters: auto-centre is touched only when force feedback is both requested and
    // available, and the flag is set only if turning it off worked.
    if (forceFeedback && info.forceFeedback && platform::JoystickSetAutoCentre(i, false))
      record->flags |= kInputForceFeedback;
    record->deadZone = 0;
    platform::JoystickSetDeadZone(i, record->deadZone);
    slot.deadZoneHanded = record->deadZone;

    record->steering = record->pedal = record->z = record->rz = record->pov = -1;
    if (info.axes & platform::kJoystickAxisX) record->flags |= kInputAxisX;
    if (info.axes & platform::kJoystickAxisY) record->flags |= kInputAxisY;
    if (info.axes & platform::kJoystickAxisZ) record->flags |= kInputAxisZ;
    if (info.axes & platform::kJoystickAxisRz) record->flags |= kInputAxisRz;
    record->buttonCount = std::clamp(info.buttons, 0, platform::kJoystickMaxButtons);
    record->povCount = std::clamp(info.povs, 0, platform::kJoystickMaxPovs);
    if (record->povCount > 0) record->flags |= kInputPov;
    // A joystick that cannot be taken stays listed but not present: InputPoll passes over it, and
    // JoysticksStop still releases it.
    if (platform::JoystickAcquire(i, window)) {
      record->flags |= kInputPresent;
      platform::DebugPrintf("Joystick %d \"%s\": kind %d, %d buttons\n", i, slot.name, record->kind,
                            record->buttonCount);
    } else {
      platform::DebugPrintf("Joystick %d (%s) cannot be taken for the game\n", i, slot.name);
    }
  }
}

void JoysticksStop() {
  for (int i = 0; i < kInputJoystickCount; ++i) {
    if (gSlots[i].listed) platform::JoystickUnacquire(i);
    InputDevice* record = InputDeviceRecord(i);
    record->flags &= ~(kInputPresent | kInputEnabled);
    record->enableCount = 0;
    gSlots[i].listed = false;
  }
  platform::JoysticksClose();
}

void JoystickPoll(int i) {
  if (i < 0 || i >= kInputJoystickCount || !gSlots[i].listed) return;
  JoystickSlot& slot = gSlots[i];
  InputDevice* record = InputDeviceRecord(i);
  platform::JoystickState state;
  platform::JoystickReadResult result = platform::JoystickRead(i, &state);
  // Tries once to take the joystick back and read again. If that fails the axes keep their values
  // and held stays 0 from InputPoll, so the buttons count as released.
  if (result == platform::JoystickReadResult::kNotAcquired &&
      platform::JoystickAcquire(i, GameWindow()))
    result = platform::JoystickRead(i, &state);
  if (result != platform::JoystickReadResult::kOk) return;

  if (record->deadZone != slot.deadZoneHanded) {
    platform::JoystickSetDeadZone(i, record->deadZone);
    slot.deadZoneHanded = record->deadZone;
  }
  uint32_t rawButtons = 0;
  for (int b = 0; b < record->buttonCount; ++b)
    if (state.buttons[b] & platform::kButtonDown) rawButtons |= 1u << b;

  const InputServices& services = GetInputServices();
  float deadZone = Installed(services.joyDeadZone, "joyDeadZone") ? services.joyDeadZone() : 0.0f;
  JoystickCalibration& c = gJoystickCalibration;
  uint32_t held = 0;
  float steering = 0.0f;
  if (record->flags & kInputAxisX) {
    slot.ringX[slot.ringPosition] = state.x;
    slot.ringY[slot.ringPosition] = state.y;
    slot.ringPosition = (slot.ringPosition + 1) % kRingSize;
    // A wheel jumping from 32768 to 40000 shows 34576, 36384, 38192 and then 40000 over four
    // polls.
    steering = static_cast<float>(Average(slot.ringX));
    CalibrateAxis(steering, c.minX, c.midX, c.maxX, deadZone, &record->steering, &c.cursorX, 320,
                  false);
    if (c.wheelNavigation) {
      // With one wheel polled, a direction is held for one poll and the next 24 only count down,
      // so a wheel kept over gives a fresh press on each 25th poll. The count runs on after the
      // wheel returns to the centre. A negative count gives no steering direction.
      if (c.wheelRepeatDelay == 0) {
        uint32_t direction = 0;
        if (BeyondHigh(steering, c.midX, c.maxX)) direction = c.wheelSwap ? kCommandLeft : kCommandRight;
        else if (BeyondLow(steering, c.minX, c.midX)) direction = c.wheelSwap ? kCommandRight : kCommandLeft;
        if (direction) {
          held |= direction;
          c.wheelRepeatDelay = kRepeatPolls;
        }
      } else if (c.wheelRepeatDelay > 0) {
        --c.wheelRepeatDelay;
      }
    }
  }
  if (record->flags & kInputAxisY) {
    float pedal = static_cast<float>(Average(slot.ringY));
    CalibrateAxis(pedal, c.minY, c.midY, c.maxY, deadZone, &record->pedal, &c.cursorY, 256, true);
    if (c.wheelNavigation) {
      // There is no repeat delay here: the direction stays held while the pedal is beyond the
      // limit, so it counts as pressed once.
      if (BeyondHigh(pedal, c.midY, c.maxY)) held |= kCommandDown;
      else if (BeyondLow(pedal, c.minY, c.midY)) held |= kCommandUp;
    }
  }
  if (record->flags & kInputAxisZ) record->z = state.z;
  if (record->flags & kInputAxisRz) record->rz = state.rz;
  if (record->flags & kInputPov) record->pov = static_cast<int32_t>(state.pov[0] & 0xFFFF);
  // Worked out before the button commands are added, so the index follows the axes alone.
  record->direction = InputDirectionIndex(held);
  c.joyButtons = rawButtons;
  record->held = held | JoystickButtonCommands(rawButtons, c.wheelNavigation != 0);
}
