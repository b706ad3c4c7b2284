// The scripted joystick source: devices whose readings tests and input
// scripts set.
#include <vector>

#include "platform/input_backend.h"

namespace platform {
namespace {

// One joystick as the script has set it up. The flags are kept apart because a device can be
// plugged in without being acquired, and Read needs both to be right.
struct ScriptedDevice {
  JoystickInfo info;
  JoystickState state;
  bool unplugged = false;
  bool acquired = false;
  bool autoCentre = true;
};

// A device's index is its position here. Devices are only appended or all cleared together, so an
// index holds until JoystickScriptClear; a pointer from Find does not outlive the next
// JoystickScriptAdd.
std::vector<ScriptedDevice> gDevices;

ScriptedDevice* Find(int index) {
  if (index < 0 || index >= static_cast<int>(gDevices.size())) return nullptr;
  return &gDevices[index];
}

class ScriptedSource : public input_detail::JoystickBackend {
 public:
  int Open() override { return static_cast<int>(gDevices.size()); }
  void Close() override {
    // The devices and their states stay, so a script's setup is still there when the source is
    // opened again; only the acquisition has to be repeated.
    for (ScriptedDevice& device : gDevices) device.acquired = false;
  }
  bool Info(int index, JoystickInfo* info) override {
    ScriptedDevice* device = Find(index);
    if (!device) return false;
    *info = device->info;
    return true;
  }
  bool Acquire(int index, Window*) override {
    ScriptedDevice* device = Find(index);
    if (!device) return false;
    device->acquired = !device->unplugged;
    return device->acquired;
  }
  void Unacquire(int index) override {
    if (ScriptedDevice* device = Find(index)) device->acquired = false;
  }
  bool SetAutoCentre(int index, bool on) override {
    ScriptedDevice* device = Find(index);
    // Without force feedback the call is refused and autoCentre keeps its starting value of true.
    if (!device || !device->info.forceFeedback) return false;
    device->autoCentre = on;
    return true;
  }
  void SetDeadZone(int, int) override {}
  JoystickReadResult Read(int index, JoystickState* state) override {
    ScriptedDevice* device = Find(index);
    // Tested before the acquired flag: unplugging clears that flag too, and the caller would
    // otherwise get kNotAcquired for a device that is gone.
    if (!device || device->unplugged) return JoystickReadResult::kFailed;
    if (!device->acquired) return JoystickReadResult::kNotAcquired;
    *state = device->state;
    return JoystickReadResult::kOk;
  }
  void BeginFrame() override {}
};

}  // namespace

namespace input_detail {
JoystickBackend* ScriptedJoysticks() {
  static ScriptedSource source;
  return &source;
}
}  // namespace input_detail

void JoystickScriptClear() { gDevices.clear(); }

int JoystickScriptAdd(const JoystickInfo& info) {
  ScriptedDevice device;
  device.info = info;
  gDevices.push_back(device);
  // The index of the device just added: 0 for the first after a clear, then 1, and so on.
  return static_cast<int>(gDevices.size()) - 1;
}

void JoystickScriptSetState(int index, const JoystickState& state) {
  if (ScriptedDevice* device = Find(index)) device->state = state;
}

JoystickState JoystickScriptGetState(int index) {
  ScriptedDevice* device = Find(index);
  return device ? device->state : JoystickState{};
}

void JoystickScriptSetUnplugged(int index, bool unplugged) {
  if (ScriptedDevice* device = Find(index)) {
    device->unplugged = unplugged;
    // Plugging the device back in does not restore this, so Read answers kNotAcquired until the
    // next Acquire.
    if (unplugged) device->acquired = false;
  }
}

bool JoystickScriptAcquired(int index) {
  ScriptedDevice* device = Find(index);
  return device && device->acquired;
}

bool JoystickScriptAutoCentre(int index) {
  ScriptedDevice* device = Find(index);
  return device && device->autoCentre;
}

}  // namespace platform
