#include "frontend/arcade/led_display.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/serial.h"
#include "race/hud.h"

int32_t gLedEvent = 0;
int32_t gLedCounter = 0;
uint8_t gLedFrame[kLedFrameSize] = {};

namespace {

constexpr uint32_t kLedBaud = 19200;
constexpr uint8_t kFrameStart = 0xfd;
constexpr uint8_t kFrameEnd = 0xfe;
constexpr uint8_t kDigitBase = 10;
constexpr uint8_t kModeDark = 10;
constexpr uint8_t kModeCredit = 11;
// Race frame modes of the events 1, 2 and 3.
constexpr uint8_t kEventModes[] = {13, 15, 17};
// The energy below which the display blinks, and the blink period in calls.
constexpr int32_t kLowEnergy = 65;
constexpr int32_t kBlinkPeriod = 65;

std::unique_ptr<platform::SerialPort> gLedPort;

// The display's three digits hold 0..999.
constexpr float kLargestValue = 999.0f;
constexpr float kLevelSpan = 199.0f;

// A fraction 0..1 as a level 1..200; anything not a number reads as 0.
int32_t LevelOf(float fraction) {
  if (!(fraction > 0.0f)) fraction = 0.0f;
  return 1 + static_cast<int32_t>(std::min(fraction, 1.0f) * kLevelSpan);
}

void BuildIdleFrame(bool creditAvailable) {
  const uint8_t frame[kLedFrameSize] = {
      kFrameStart, 10, 10, 10, 1, 1, 1, 10,
      creditAvailable ? kModeCredit : kModeDark, kFrameEnd};
  for (int i = 0; i < kLedFrameSize; ++i) gLedFrame[i] = frame[i];
}

// Each frame goes out after a purge of the line. The port never waits: a
// frame the line cannot take now is dropped, and the next update sends a
// newer one.
void SendFrame() {
  if (!gLedPort) return;
  gLedPort->Purge();
  gLedPort->Write(gLedFrame, kLedFrameSize);
}

}  // namespace

void LedOpen() {
  gLedCounter = 0;
  gLedPort = platform::SerialOpen("COM1", kLedBaud);
  if (!gLedPort) return;
  BuildIdleFrame(false);
  SendFrame();
}

void LedClose() { gLedPort.reset(); }

void LedPurge() {
  if (gLedPort) gLedPort->PurgeAll();
}

void LedShowIdle(bool creditAvailable) {
  BuildIdleFrame(creditAvailable);
  gLedCounter = 0;
  gLedEvent = 0;
  SendFrame();
  SendFrame();
}

int32_t LedShowValue(int32_t value, int32_t level1, int32_t level2, int32_t level3,
                     int32_t level4) {
  if (gLedCounter % 4 != 0) {
    ++gLedCounter;
    return 0;
  }
  gLedFrame[0] = kFrameStart;
  gLedFrame[1] = static_cast<uint8_t>(value / 100 + kDigitBase);
  gLedFrame[2] = static_cast<uint8_t>((value / 10) % 10 + kDigitBase);
  gLedFrame[3] = static_cast<uint8_t>(value % 10 + kDigitBase);
  gLedFrame[4] = static_cast<uint8_t>(level1);
  gLedFrame[5] = static_cast<uint8_t>(level2);
  gLedFrame[6] = static_cast<uint8_t>(level3);
  gLedFrame[7] = static_cast<uint8_t>(level4);
  uint8_t mode = kModeCredit;
  if (gLedEvent >= 1 && gLedEvent <= 3) mode = kEventModes[gLedEvent - 1];
  // Low energy: the dark part of each blink period grows as the energy
  // falls, and the frames come a call sooner.
  if (level2 < kLowEnergy) {
    if (gLedCounter % kBlinkPeriod > level2) mode = kModeDark;
    ++gLedCounter;
  }
  gLedFrame[8] = mode;
  gLedFrame[9] = kFrameEnd;
  SendFrame();
  ++gLedCounter;
  gLedEvent = 0;
  return 0;
}

void LedShowRaceValues(const HudLedValues& values) {
  const float speed = values.speed > 0.0f ? std::min(values.speed, kLargestValue) : 0.0f;
  LedShowValue(static_cast<int32_t>(speed), std::clamp(values.revolutions, 1, 200),
               LevelOf(values.energy), LevelOf(values.gunEnergy), values.heldPowerUp);
}
