// The joysticks: the cabinet's wheel (steering on X) and pedals (on Y), and
// whatever other joysticks are attached, read into input devices 0..3.
//
// The wheel is calibrated by three stored values per axis (minimum, centre,
// maximum), which the operator's calibration screens set through the
// calibration steps. The configuration loader fills the calibration from
// the operator settings and the front end sets the wheel bytes.
#pragma once

#include <cstdint>

#include "input/input_devices.h"

struct JoystickCalibration {
  // 0 play; 1 show; 2 learn the range; 3 set the centre.
  int32_t step = 0;
  // Where the calibration screens draw the steering and pedal cross.
  int32_t cursorX = 320;
  int32_t cursorY = 256;
  // Raw axis units.
  uint32_t midX = 32768;
  uint32_t minX = 0;
  uint32_t maxX = 65535;
  uint32_t midY = 32768;
  uint32_t minY = 0;
  uint32_t maxY = 65535;
  // The axes give the directions (menus driven by the wheel), with the
  // steering's repeat counter in polls; the swap byte exchanges left and
  // right.
  uint8_t wheelNavigation = 0;
  int32_t wheelRepeatDelay = 0;
  uint8_t wheelSwap = 0;
  // The raw button bits of the last joystick polled, for the operator's
  // button test (bit 0 button 1).
  uint32_t joyButtons = 0;
};

extern JoystickCalibration gJoystickCalibration;

// The calibration under the names the game uses for it.
inline int32_t& gJoyCalibrationStep = gJoystickCalibration.step;
inline int32_t& gJoyCursorX = gJoystickCalibration.cursorX;
inline int32_t& gJoyCursorY = gJoystickCalibration.cursorY;
inline uint32_t& gJoyMidX = gJoystickCalibration.midX;
inline uint32_t& gJoyMinX = gJoystickCalibration.minX;
inline uint32_t& gJoyMaxX = gJoystickCalibration.maxX;
inline uint32_t& gJoyMidY = gJoystickCalibration.midY;
inline uint32_t& gJoyMinY = gJoystickCalibration.minY;
inline uint32_t& gJoyMaxY = gJoystickCalibration.maxY;
inline uint8_t& gWheelNavigation = gJoystickCalibration.wheelNavigation;
inline int32_t& gWheelRepeatDelay = gJoystickCalibration.wheelRepeatDelay;
inline uint8_t& gWheelSwap = gJoystickCalibration.wheelSwap;
inline uint32_t& gJoyButtons = gJoystickCalibration.joyButtons;

// The registry key of the joysticks' stored values "Joystick_%02X_%s"
// (joystick number, product name), under HKEY_LOCAL_MACHINE.
constexpr char kJoystickRegistryKey[] = "Software\\Tessel Studio\\Input";

// Lists the attached joysticks into records 0..3 (the records are clear):
// a joystick that is taken for the game window is present. forceFeedback:
// a force-feedback wheel gets its auto-centre turned off.
void JoysticksStart(bool forceFeedback);
// Releases them: present and enabled cleared, enable count 0.
void JoysticksStop();
// Reads joystick i (0..3) into its record.
void JoystickPoll(int i);

// A raw axis reading scaled by its calibration: 32768 at the centre,
// 0 and 65536 at the ends, beyond them outside. A calibration whose centre
// equals an end scales every reading on that side to the end.
float ScaleAxis(float raw, float minimum, float centre, float maximum);
// The steering value of play: clamped to 0..65535 and centred inside the
// dead zone (a fraction of half the range).
int32_t PlayAxisValue(float scaled, float deadZone);
// The command bits of the raw button bits (bit b button b).
uint32_t JoystickButtonCommands(uint32_t rawButtons, bool axesGiveDirections);
