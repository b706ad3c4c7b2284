// The lamp byte without a parallel port.
#include "frontend/arcade/lamps.h"

#include "gamedata/race_selection.h"

uint8_t gLampsActive = 0;
uint8_t gLampEffectsOff = 0;

namespace {
uint8_t gLampByte = 0;
}  // namespace

void UpdateLamps() {}
void LampsOn(uint32_t bits) { gLampByte = static_cast<uint8_t>(gLampByte | bits); }
void LampsOff(uint32_t bits) { gLampByte = static_cast<uint8_t>(gLampByte & ~bits); }
void ResetLamps() { gLampByte = gCredits > 0 || gFreePlay ? 0x01 : 0x00; }
void PulseLamp() {}
void FlashLamp(int32_t pattern) {}
void AirborneLampTick() {}
void AirborneLampReset() {}
uint8_t GetLampByte() { return gLampByte; }
