// Inside the input piece: what a joystick source provides. Only
// platform/input*.cpp include this.
#pragma once

#include "platform/input.h"

namespace platform::input_detail {

class JoystickBackend {
 public:
  virtual ~JoystickBackend() = default;
  virtual int Open() = 0;
  virtual void Close() = 0;
  virtual bool Info(int index, JoystickInfo* info) = 0;
  virtual bool Acquire(int index, Window* window) = 0;
  virtual void Unacquire(int index) = 0;
  virtual bool SetAutoCentre(int index, bool on) = 0;
  virtual void SetDeadZone(int index, int deadZone) = 0;
  virtual JoystickReadResult Read(int index, JoystickState* state) = 0;
  // Takes in the devices' new states, once per poll.
  virtual void BeginFrame() = 0;
};

JoystickBackend* SdlJoysticks();
JoystickBackend* ScriptedJoysticks();

// Applies the loaded script's events of the next frame; nothing without a
// script.
void ScriptBeginFrame(Window* window);

}  // namespace platform::input_detail
