// The SDL joystick source: every joystick SDL lists when the devices are
// opened. The game polls them itself, so SDL's joystick events are turned
// off and the states are refreshed once per poll.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/debug_output.h"
#include "platform/input_backend.h"

namespace platform::input_detail {
namespace {

// An opened SDL joystick with the haptic handle that SetAutoCentre opens on first need. The struct
// has no destructor, so copying it into the vector is harmless and Close must release both
// handles.
struct Device {
  SDL_Joystick* joystick = nullptr;
  SDL_Haptic* haptic = nullptr;
  JoystickInfo info;
  bool acquired = false;
};

JoystickType TypeFromSdl(SDL_JoystickType type) {
  switch (type) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
    case SDL_JOYSTICK_TYPE_ARCADE_PAD:
      return JoystickType::kGamepad;
    case SDL_JOYSTICK_TYPE_WHEEL:
      return JoystickType::kWheel;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
      return JoystickType::kFlightStick;
    case SDL_JOYSTICK_TYPE_UNKNOWN:
    case SDL_JOYSTICK_TYPE_ARCADE_STICK:
      return JoystickType::kJoystick;
    // Types with no case of their own, such as throttles and guitars, end up here.
    default:
      return JoystickType::kOther;
  }
}

// SDL's hat positions as POV angles.
uint32_t PovFromHat(Uint8 hat) {
  // Angles are hundredths of a degree clockwise from up, so each 45 degree step adds 4500. The
  // centred hat and impossible combinations fall to the default.
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kPovCentred;
  }
}

// Shifts SDL's signed range of -32768..32767 to 0..65535, so a centred axis reads 32768.
int32_t AxisValue(SDL_Joystick* joystick, int axis) {
  return static_cast<int32_t>(SDL_JoystickGetAxis(joystick, axis)) + 32768;
}

class SdlSource : public JoystickBackend {
 public:
  int Open() override {
    // Lets SDL go on reading the joysticks while the program's window has no focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Ctrl-C and SIGTERM stay the game's (see WindowCatchStopSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
      DebugPrintf("Cannot start the SDL joysticks: %s\n", SDL_GetError());
      return 0;
    }
    started_ = true;
    // Haptics are optional: if they fail to start, the joysticks still work and forceFeedback is
    // false for each of them.
    haptics_ = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    SDL_JoystickEventState(SDL_IGNORE);
    // With events ignored SDL no longer refreshes joysticks while pumping events, so this fetches
    // a first state and BeginFrame the later ones.
    SDL_JoystickUpdate();
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
      Device device;
      device.joystick = SDL_JoystickOpen(i);
      if (!device.joystick) {
        DebugPrintf("Cannot open joystick %d: %s\n", i, SDL_GetError());
        // A joystick that fails to open leaves no gap: if number 1 of 0..2 fails, SDL's number 2
        // becomes index 1 here. Indexes of this source are therefore not SDL's device numbers.
        continue;
      }
      const char* name = SDL_JoystickName(device.joystick);
      device.info.name = name ? name : "";
      device.info.type = TypeFromSdl(SDL_JoystickGetType(device.joystick));
      int axes = SDL_JoystickNumAxes(device.joystick);
      constexpr uint32_t kAxisBits[] = {kJoystickAxisX, kJoystickAxisY, kJoystickAxisZ,
                                        kJoystickAxisRz};
      device.info.axes = 0;
      // SDL's first four axes count as X, Y, Z and Rz in that order and further ones are ignored.
      // A stick with two axes gets the X and Y bits. Read stores the values in the same order, so
      // the two tables must change together.
      for (int a = 0; a < axes && a < 4; ++a) device.info.axes |= kAxisBits[a];
      // SDL returns a negative count on error, which becomes 0. The upper limit keeps Read's loop,
      // which runs to this count, inside the state's button array; the hats below are limited
      // likewise.
      device.info.buttons = std::clamp(SDL_JoystickNumButtons(device.joystick), 0,
                                       kJoystickMaxButtons);
      device.info.povs = std::clamp(SDL_JoystickNumHats(device.joystick), 0, kJoystickMaxPovs);
      // SDL answers 1 for yes, 0 for no and -1 for an error, so only an exact 1 counts.
      device.info.forceFeedback = haptics_ && SDL_JoystickIsHaptic(device.joystick) == 1;
      devices_.push_back(device);
    }
    return static_cast<int>(devices_.size());
  }

  void Close() override {
    // Handles go before the subsystems they belong to, and the haptic before the joystick it was
    // opened from.
    for (Device& device : devices_) {
      if (device.haptic) SDL_HapticClose(device.haptic);
      if (device.joystick) SDL_JoystickClose(device.joystick);
    }
    devices_.clear();
    // SDL counts the starts of a subsystem, so only those that Open started are quit. Clearing the
    // flags afterwards makes a second Close do nothing.
    if (haptics_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    if (started_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    haptics_ = started_ = false;
  }

  bool Info(int index, JoystickInfo* info) override {
    Device* device = Find(index);
    if (!device) return false;
    *info = device->info;
    return true;
  }

  bool Acquire(int index, Window*) override {
    Device* device = Find(index);
    if (!device) return false;
    // Acquiring is only a flag of this source, since the SDL handle stays open from Open to Close.
    // It succeeds only while the joystick is attached.
    device->acquired = SDL_JoystickGetAttached(device->joystick) == SDL_TRUE;
    return device->acquired;
  }

  void Unacquire(int index) override {
    if (Device* device = Find(index)) device->acquired = false;
  }

  bool SetAutoCentre(int index, bool on) override {
    Device* device = Find(index);
    if (!device || !device->info.forceFeedback) return false;
    // Opened once and kept for later calls until Close.
    if (!device->haptic) device->haptic = SDL_HapticOpenFromJoystick(device->joystick);
    if (!device->haptic || !(SDL_HapticQuery(device->haptic) & SDL_HAPTIC_AUTOCENTER)) return false;
    // SDL takes the strength as a percentage, where 0 turns the centring off.
    return SDL_HapticSetAutocenter(device->haptic, on ? 100 : 0) == 0;
  }

  // SDL applies no dead zone of its own; the game's poll applies its own.
  void SetDeadZone(int, int) override {}

  JoystickReadResult Read(int index, JoystickState* state) override {
    Device* device = Find(index);
    if (!device) return JoystickReadResult::kFailed;
    if (!SDL_JoystickGetAttached(device->joystick)) {
      // A lost joystick also loses its acquisition. This call reports kFailed rather than
      // kNotAcquired because the attachment is tested first.
      device->acquired = false;
      return JoystickReadResult::kFailed;
    }
    if (!device->acquired) return JoystickReadResult::kNotAcquired;
    SDL_Joystick* joystick = device->joystick;
    // Filled apart and copied out at the end, so the caller's state changes only on kOk. Axes the
    // joystick lacks keep the default of JoystickState.
    JoystickState read;
    int axes = SDL_JoystickNumAxes(joystick);
    int32_t* values[] = {&read.x, &read.y, &read.z, &read.rz};
    for (int a = 0; a < axes && a < 4; ++a) *values[a] = AxisValue(joystick, a);
    for (int h = 0; h < device->info.povs; ++h) read.pov[h] = PovFromHat(SDL_JoystickGetHat(joystick, h));
    for (int b = 0; b < device->info.buttons; ++b)
      read.buttons[b] = SDL_JoystickGetButton(joystick, b) ? kButtonDown : 0;
    *state = read;
    return JoystickReadResult::kOk;
  }

  void BeginFrame() override {
    // Refreshes all joysticks at once; the Read calls that follow fetch the values stored here.
    // Does nothing while the subsystem is not started.
    if (started_) SDL_JoystickUpdate();
  }

 private:
  // Gives null for an index out of range. The pointer leads into devices_, so it must not be kept
  // across Open or Close.
  Device* Find(int index) {
    if (index < 0 || index >= static_cast<int>(devices_.size())) return nullptr;
    return &devices_[index];
  }

  std::vector<Device> devices_;
  bool started_ = false;
  bool haptics_ = false;
};

}  // namespace

JoystickBackend* SdlJoysticks() {
  // Made on the first call and the same object on each later one; the caller must not delete it.
  static SdlSource source;
  return &source;
}

}  // namespace platform::input_detail
