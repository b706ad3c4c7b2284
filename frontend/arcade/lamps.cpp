/*
 * Keeps one latch byte as the wanted state of the lamps and sends the whole byte to the parallel
 * port after a change. LampsOn and LampsOff alter only the bits they are given, so the pulse,
 * flash and airborne effects share the port without disturbing each other. PulseLamp and FlashLamp
 * only start an effect; UpdateLamps has to be called repeatedly to time it and put the lamp out.
 */
#include "frontend/arcade/lamps.h"

#include <algorithm>

#include "gamedata/credit_lock.h"
#include "gamedata/race_selection.h"
#include "platform/ports.h"
#include "race/race_scene.h"

uint8_t gLampsActive = 0;
uint8_t gLampEffectsOff = 0;
uint8_t gLampLatch = 0;
int32_t gPulseCount = 0;
uint8_t gFlashActive = 0;
int32_t gFlashOn = 0;
int32_t gFlashOff = 0;
int32_t gFlashCount = 0;
int32_t gAirborneCount = 0;
int32_t gAirborneThreshold = 8;

namespace {

constexpr uint8_t kStartLamp = 0x01;
constexpr uint8_t kAirborneLamp = 0x02;
constexpr uint8_t kPulseLamp = 0x10;
constexpr uint8_t kFlashLamp = 0x20;
constexpr int32_t kAirborneUpdates = 8;
constexpr int32_t kFlashPatterns = 4;

// The attract demo race drives the latch but not the cabinet.
void WriteLamps() {
  if (!gDemoRace) platform::ParallelPortWrite(gLampLatch);
}

// The latch is one byte, so request bits above bit 7 are dropped by the narrowing.
void SetBits(uint32_t bits) { gLampLatch = static_cast<uint8_t>(gLampLatch | bits); }
void ClearBits(uint32_t bits) { gLampLatch = static_cast<uint8_t>(gLampLatch & ~bits); }

}  // namespace

void LampsOn(uint32_t bits) {
  SetBits(bits);
  WriteLamps();
}

void LampsOff(uint32_t bits) {
  ClearBits(bits);
  WriteLamps();
}

void ResetLamps() {
  gAirborneThreshold = kAirborneUpdates;
  gFlashOn = 0;
  gFlashOff = 0;
  gFlashActive = 0;
  gFlashCount = 0;
  gPulseCount = 0;
  gLampLatch = 0;
  WriteLamps();
  if (CreditsNow() > 0 || gFreePlay) {
    gLampLatch = kStartLamp;
    WriteLamps();
  }
  platform::ParallelPortWrite(gLampLatch);
}

void PulseLamp() {
  if (gLampEffectsOff) return;
  gPulseCount = 1;
  LampsOn(kPulseLamp);
}

int32_t FlashLamp(int32_t pattern) {
  if (pattern == 0) {
    gFlashOn = 0;
    gFlashOff = 0;
    return -1;
  }
  // The lower clamp also keeps used - 1 a valid table row for a negative pattern.
  const int32_t used = std::clamp(pattern, 1, kFlashPatterns);
  if (gLampEffectsOff) return used - 1;
  if (used <= kLampPatterns) {
    gFlashOn = gRaceSelection.lampPulse[used - 1][0];
    gFlashOff = gRaceSelection.lampPulse[used - 1][1];
  } else {
    gFlashOn = 0;
    gFlashOff = 0;
  }
  gFlashActive = 1;
  return used - 1;
}

void AirborneLampTick() {
  if (++gAirborneCount > gAirborneThreshold) LampsOn(kAirborneLamp);
}

void AirborneLampReset() {
  gAirborneCount = 0;
  LampsOff(kAirborneLamp);
}

void UpdateLamps() {
  // Runs before the hold test, so a pulse lit before the post-race hold still goes out.
  if (gPulseCount > 0 && --gPulseCount == 0) LampsOff(kPulseLamp);
  if (gLampEffectsOff) return;
  if (!gFlashActive) {
    LampsOff(kFlashLamp);
    return;
  }
  // A flash runs once and does not repeat: with 2 on and 4 off, counts 1 and 2 light the lamp, 3
  // to 6 leave it dark and 7 ends it.
  ++gFlashCount;
  // The pattern's lengths come from "Textures.txt": summed in 64 bits.
  if (gFlashCount > int64_t{gFlashOn} + gFlashOff) {
    gFlashCount = 0;
    gFlashActive = 0;
    LampsOff(kFlashLamp);
  } else if (gFlashCount <= gFlashOn) {
    LampsOn(kFlashLamp);
  } else {
    LampsOff(kFlashLamp);
  }
}

uint8_t GetLampByte() { return gLampLatch; }
