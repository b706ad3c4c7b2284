// The cabinet lamps, driven through the parallel port's data register: the
// hit pulse, the flash patterns, the steering and airborne outputs.
//
// This build keeps the lamp byte but drives no port.
#pragma once

#include <cstdint>

// Set while the cabinet lamps are to be driven; the keyboard poll steps them
// only while it is set.
extern uint8_t gLampsActive;

// The post-race hold: pulse and flash requests are ignored meanwhile.
extern uint8_t gLampEffectsOff;

// One step of the lamps: the pulse and flash patterns, then the port write.
void UpdateLamps();
// Set or clear cabinet output bits (not while the attract demo runs).
void LampsOn(uint32_t bits);
void LampsOff(uint32_t bits);
// All lamps off and their timing stopped, then the START lamp (bit 0) on
// when a credit or free play is available.
void ResetLamps();
// A one-frame pulse on output bit 4 (a hard hit).
void PulseLamp();
// Starts flash pattern 1..4 on output bit 5; 0 stops it.
void FlashLamp(int32_t pattern);
// Every frame with no wheel on the ground / while a wheel touches.
void AirborneLampTick();
void AirborneLampReset();
// The lamp byte last computed.
uint8_t GetLampByte();
