// The lamp byte without a parallel port.
#include "frontend/arcade/lamps.h"

uint8_t gLampsActive = 0;

namespace {
uint8_t gLampByte = 0;
}  // namespace

void UpdateLamps() {}
void LampsOn(uint32_t bits) { gLampByte = static_cast<uint8_t>(gLampByte | bits); }
void LampsOff(uint32_t bits) { gLampByte = static_cast<uint8_t>(gLampByte & ~bits); }
void PulseLamp() {}
void FlashLamp(int32_t pattern) {}
void AirborneLampTick() {}
void AirborneLampReset() {}
uint8_t GetLampByte() { return gLampByte; }
