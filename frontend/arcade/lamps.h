// The cabinet lamps, driven through the data register of the first parallel
// port: each bit of the lamp latch drives one lamp. The front end lights the
// START lamp; the race lights steering, airborne, hit-pulse and damage-flash
// lamps. While the attract demo race runs the latch follows every request
// but the port is left alone (ResetLamps still writes it).
//
// Bits: 0x01 START, 0x02 airborne, 0x04 steering beyond -30, 0x08 steering
// beyond +30, 0x10 hit pulse (one update), 0x20 damage flash, 0x40 cleared
// by the legal-notice page. Only the window thread touches the lamps.
#pragma once

#include <cstdint>

// Set while the cabinet lamps are to be driven; the keyboard poll steps them
// only while it is set.
extern uint8_t gLampsActive;

// The post-race hold: pulse and flash requests are ignored and the flash
// timing stands still meanwhile.
extern uint8_t gLampEffectsOff;

// The lamp output byte.
extern uint8_t gLampLatch;
// Updates left of the hit pulse.
extern int32_t gPulseCount;
// The flash in use: active, its on and off update counts, updates since it
// began.
extern uint8_t gFlashActive;
extern int32_t gFlashOn;
extern int32_t gFlashOff;
extern int32_t gFlashCount;
// Consecutive airborne updates of the player's car, and how many light the
// airborne lamp.
extern int32_t gAirborneCount;
extern int32_t gAirborneThreshold;

// One step of the lamps, once per frame: the pulse and flash timing, with
// the port written as the bits change.
void UpdateLamps();
// Set or clear latch bits.
void LampsOn(uint32_t bits);
void LampsOff(uint32_t bits);
// All lamps off and their timing stopped, then the START lamp (bit 0) on
// when a credit or free play is available; the port is written last in any
// case, also during the demo race.
void ResetLamps();
// A one-update pulse on bit 4 (a hard hit); ignored during the post-race hold.
void PulseLamp();
// Starts flash pattern 1..4 on bit 5 (clamped; 1 and 2 from the lamp timing
// table, 3 is 2 on 4 off, 4 never lights); a flash already running keeps its
// count. 0 stops the flash at the next update. Ignored, except 0, during the
// post-race hold. Returns the pattern used minus 1.
int32_t FlashLamp(int32_t pattern);
// Every update with no wheel on the ground: the airborne lamp lights on the
// ninth in a row. While a wheel touches: count and lamp cleared.
void AirborneLampTick();
void AirborneLampReset();
// The lamp byte now latched.
uint8_t GetLampByte();
