// The LED score display on the first serial port ("COM1", 19200 baud). The
// display takes fixed 10-byte frames: FD, three digits each sent as the
// digit plus 10, four level bytes, a mode byte, FE. The idle frame (no race)
// says whether a game can be started; the race frame carries the speed and
// four levels. Without the port every send is skipped and the game runs on.
// Only the window thread sends.
#pragma once

#include <cstdint>

struct HudLedValues;

constexpr int kLedFrameSize = 10;

// The event the next race frame shows: 1 the player's car was hit, 2 a car
// destroyed, 3 the player's car destroyed. Cleared after every frame.
extern int32_t gLedEvent;
// Race-frame calls counted; cleared by the idle frame and at open.
extern int32_t gLedCounter;
// The frame last built.
extern uint8_t gLedFrame[kLedFrameSize];

// Opens "COM1" at 19200 baud (its found settings kept for LedClose) and
// sends the idle frame without a credit.
void LedOpen();
// Puts back the port's found settings and closes it.
void LedClose();
// Empties the port's buffers both ways (what came in, and frames not yet
// sent); nothing without the port.
void LedPurge();
// Sends the idle frame twice: mode 11 when a game can be started, else 10.
void LedShowIdle(bool creditAvailable);
// Every fourth call sends one race frame of the value (three digits) and the
// four levels (low byte of each); the mode shows gLedEvent, and while level2
// (the energy, 1..200) is below 65 it blinks dark, the faster the lower the
// energy. Returns 0.
int32_t LedShowValue(int32_t value, int32_t level1, int32_t level2, int32_t level3,
                     int32_t level4);
// The race frame of the HUD's values for the player's car: the speed as the
// value (whole units, 0..999), the revolutions as level 1, the energy and the
// gun energy (fractions 0..1) as levels 1 + 199 x the fraction, the held
// power-up value as level 4. Called every frame by the player's car outside
// the demo race; sends through LedShowValue.
void LedShowRaceValues(const HudLedValues& values);
