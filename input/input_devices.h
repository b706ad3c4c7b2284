// The input devices: four joysticks (the cabinet's wheel and pedals among
// them), the keyboard (the cabinet's buttons) and the mouse, polled once per
// frame into six device records.
//
// Each record holds the command bits held this frame, those pressed (held
// now and not in the previous frame) and released, a direction index and
// the axes scaled to 0..65535. The player controls and the front end read
// the records through InputGetDevice. Window thread only.
#pragma once

#include <cstdint>

constexpr int kInputDeviceCount = 6;
constexpr int kInputJoystickCount = 4;
constexpr int kInputKeyboard = 4;
constexpr int kInputMouse = 5;

// Flags (word 0).
constexpr uint32_t kInputPresent = 0x1;
constexpr uint32_t kInputEnabled = 0x2;
constexpr uint32_t kInputForceFeedbackWanted = 0x4;
constexpr uint32_t kInputAxisX = 0x8;
constexpr uint32_t kInputAxisY = 0x10;
constexpr uint32_t kInputAxisZ = 0x20;
constexpr uint32_t kInputAxisRz = 0x40;
constexpr uint32_t kInputPov = 0x80;
constexpr uint32_t kInputForceFeedback = 0x200;

// Command bits: the four directions; the other bits are buttons.
constexpr uint32_t kCommandUp = 0x1;
constexpr uint32_t kCommandDown = 0x2;
constexpr uint32_t kCommandLeft = 0x4;
constexpr uint32_t kCommandRight = 0x8;

// Joystick kinds (word 18); the keyboard is kind 4.
constexpr int32_t kJoystickKindOther = 0;
constexpr int32_t kJoystickKindJoystick = 1;
constexpr int32_t kJoystickKindGamepad = 2;
constexpr int32_t kJoystickKindWheel = 3;
constexpr int32_t kKeyboardKind = 4;

// One device record, 19 words.
struct InputDevice {
  uint32_t flags;
  uint32_t held;
  uint32_t pressed;   // held now and not in the previous frame
  uint32_t released;  // held in the previous frame and not now
  int32_t direction;  // 0 up, 1 up-right, ... 7 up-left, -1 none
  int32_t enableCount;
  int32_t reserved[3];
  int32_t steering;  // X, 0..65535, centre 32768; -1 until read
  int32_t pedal;     // Y, 0..65535; -1 until read
  int32_t z;         // raw; -1 until read
  int32_t rz;        // raw; -1 until read
  int32_t pov;       // raw low 16 bits, 0xFFFF centred; -1 until read
  int32_t buttonCount;
  int32_t povCount;
  int32_t deadZone;     // handed to the device (0)
  int32_t storedValue;  // the joystick's stored registry value, or its kind
  int32_t kind;
};
static_assert(sizeof(InputDevice) == 19 * 4, "an input device record is 19 words");

// The force-feedback setting the next InputStart takes.
void InputEnableForceFeedback(bool on);
// Starts the input layer (every system start): lists up to four joysticks
// and starts the keyboard. True when the input layer runs; without
// joysticks it runs on the keyboard.
bool InputStart();
// Releases the joysticks and stops the keyboard queue (every system
// shutdown).
void InputShutdown();
// Polls every present and enabled device; once per frame. While the game
// window is inactive nothing is read, so every held bit is reported
// released once.
void InputPoll();
// Copies a record: 1, or 0 when input is not started or the device is
// outside 0..5.
int InputGetDevice(int device, InputDevice* out);
// For a present device: one more enable, and the enabled flag. Joysticks
// take the force-feedback bit (0x4) from flags; other devices clear it.
void InputEnableDevice(int device, uint32_t flags);
// For a present and enabled device: one enable less; 1 when none is left
// (the enabled flag is then cleared), else 0.
int InputDisableDevice(int device);
// "JOY Independ:76 $ Dependent:26 $", for the about screen.
const char* GetInputBanner();

// The mouse is never started: its range is kept, the rest does nothing.
void MouseSetRange(int device, int minX, int minY, int maxX, int maxY);
void MousePoll();
void MouseSetPosition(int device, int x, int y);

// The direction index of the direction bits of a held word.
int32_t InputDirectionIndex(uint32_t held);

// Inside the input layer: the live record of a device (0..5), which the
// joystick and keyboard polls fill, and its copy from the previous poll;
// nullptr for another device number.
InputDevice* InputDeviceRecord(int device);
const InputDevice* InputPreviousRecord(int device);
