/*
 * Passes joystick calls on to the backend picked at the last open. The chosen source and the open
 * backend are held apart, so a new source takes effect only at the next JoysticksOpen. With
 * nothing open, queries give false, reads give kFailed and the calls without a result do nothing.
 */
#include "platform/input_backend.h"

namespace platform {
namespace {

JoystickSource gSource = JoystickSource::kSdl;
// The source the listed devices came from, kept until they are closed.
input_detail::JoystickBackend* gOpen = nullptr;

input_detail::JoystickBackend* Chosen() {
  return gSource == JoystickSource::kSdl ? input_detail::SdlJoysticks()
                                         : input_detail::ScriptedJoysticks();
}

}  // namespace

void JoystickSetSource(JoystickSource source) { gSource = source; }
JoystickSource JoystickGetSource() { return gSource; }

int JoysticksOpen() {
  JoysticksClose();
  gOpen = Chosen();
  return gOpen->Open();
}

void JoysticksClose() {
  if (gOpen) gOpen->Close();
  gOpen = nullptr;
}

bool JoystickGetInfo(int index, JoystickInfo* info) { return gOpen && gOpen->Info(index, info); }
bool JoystickAcquire(int index, Window* window) { return gOpen && gOpen->Acquire(index, window); }
void JoystickUnacquire(int index) {
  if (gOpen) gOpen->Unacquire(index);
}
bool JoystickSetAutoCentre(int index, bool on) { return gOpen && gOpen->SetAutoCentre(index, on); }
void JoystickSetDeadZone(int index, int deadZone) {
  if (gOpen) gOpen->SetDeadZone(index, deadZone);
}

JoystickReadResult JoystickRead(int index, JoystickState* state) {
  return gOpen ? gOpen->Read(index, state) : JoystickReadResult::kFailed;
}

void InputBeginFrame(Window* window) {
  // Runs even with no device open, and before the backend's own step, so the script's readings for
  // this frame are set first.
  input_detail::ScriptBeginFrame(window);
  if (gOpen) gOpen->BeginFrame();
}

}  // namespace platform
