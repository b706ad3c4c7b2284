// The input devices: four joysticks, the keyboard and the mouse, polled
// once per frame.
//
// Here only the least the scene loop needs: the layer starts, stops and is
// polled, and reports no device.
#pragma once

bool InputStart();
void InputShutdown();
// Polls every started device; once per frame.
void InputPoll();
// The force-feedback setting of the input layer.
void InputEnableForceFeedback(bool on);
