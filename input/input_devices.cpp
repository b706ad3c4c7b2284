#include "input/input_devices.h"

namespace {
bool gForceFeedback = false;
}  // namespace

bool InputStart() { return true; }
void InputShutdown() {}
void InputPoll() {}
void InputEnableForceFeedback(bool on) { gForceFeedback = on; }
