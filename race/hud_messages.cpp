#include "race/hud_messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/font.h"
#include "engine/material.h"
#include "gamedata/race_selection.h"
#include "kernel/texts.h"
#include "race/car.h"
#include "race/hud.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "sound/audio_front.h"

namespace {

constexpr int kTextGo = 417;
constexpr int kTextTimeExtend = 418;
constexpr int kTextLapRecord = 423;
constexpr int kTextFinalLap = 424;
constexpr int kTextFinished = 425;
constexpr int kTextDestroyed = 426;
constexpr int kTextMissileAlert = 416;
constexpr int kTextPlace = 432;
constexpr int kTextTooSlow = 356;
constexpr int32_t kSoundLockWarning = 36;
// The place voices: effect 42 + place.
constexpr int32_t kSoundPlaceVoiceBase = 42;
constexpr int32_t kMessageFrames = 300;
constexpr size_t kMessageLength = 99;
// Esc on the keyboard record.
constexpr uint32_t kKeyCommandEscape = 0x1000;

struct MessageState {
  char line[kMessageLength + 1] = {};
  int32_t lineFrames = 0;
  float lockWarningTime = 0.0f;
  float countdownMemory = 0.0f;
  float timeExtendEnd = 0.0f;
  int32_t lapRecordBanner = 0;
  bool placeLineStarted = false;
  double placeLineStart = 0.0;
  float placeLineFade = 1.0f;
  bool voiceLatch = false;
} gMessages;

float Frac(float x) { return x - std::floor(x); }

void DrawCentred(const char* text, float y, float height, N3D_FONT* font) {
  HudText(text, HudCentredX(text, height, font), y, height, font);
}

}  // namespace

void HudResetMessages() { gMessages = MessageState{}; }

void HudMessage(const char* text) {
  if (!text) return;
  std::strncpy(gMessages.line, text, kMessageLength);
  gMessages.line[kMessageLength] = '\0';
  gMessages.lineFrames = kMessageFrames;
}

void HudClearMessage() {}

void HudLockWarning() {
  if (gMessages.lockWarningTime != 0.0f) return;
  PlayEffect(nullptr, kSoundLockWarning, 0, 0, 0, 0, nullptr);
  gMessages.lockWarningTime = gPhaseClock + 1.0f;
}

void HudSetLapRecordBanner(int32_t frames) { gMessages.lapRecordBanner = frames; }

const char* HudMessageText() { return gMessages.line; }
int32_t HudMessageFrames() { return gMessages.lineFrames; }

void HudDrawCountdown() {
  const float t = gPhaseClock;
  if (t < 2.0f) return;
  const float r = 6.0f - t;
  const int n = int(r);
  const float f = 1.5f * (r - float(n));
  if (!(f < 1.0f) || r < 0.0f) return;
  N3D_MATERIAL* fading = gHudMaterials.fadingText;
  if (fading) N3D_SetMaterialTransparency(fading, f);
  HudUseMaterial(fading);
  const float h = gHudSpace.height;
  if (n != 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    DrawCentred(text, h / 2 + 60.0f - 90.0f * f, 200.0f * f + 40.0f, HudGetFont(HudFont::kBigNumbers));
  } else {
    DrawCentred(GetText(kTextGo), h / 2 + 60.0f - 70.0f * f, 100.0f * f + 40.0f, HudGetFont(HudFont::kMain));
  }
}

void HudDrawRaceMessages(const CarBase* car) {
  if (!car) return;
  N3D_FONT* mainFont = HudGetFont(HudFont::kMain);
  const float h = gHudSpace.height;
  // Time Extend while time was given this frame and for two seconds after.
  const float countdown = gDisplayedTimeLeft;
  if (countdown > gMessages.countdownMemory && car->lapsCompleted > 0) gMessages.timeExtendEnd = countdown - 2.0f;
  gMessages.countdownMemory = countdown;
  if (gMessages.timeExtendEnd > 0.0f && gMessages.timeExtendEnd < countdown && Frac(countdown / 0.2f) < 0.5f) {
    HudUseMaterial(gHudMaterials.bonus);
    DrawCentred(GetText(kTextTimeExtend), h - 120.0f, 20.0f, mainFont);
  }
  if (car->lapsCompleted > gLapCount) return;
  int message = 0;
  const bool newLap = car->lapsCompleted > 0 && car->lapsCompleted <= gLapCount && car->lapTime < 3.0f;
  if (newLap) {
    if (gMessages.lapRecordBanner > 0) {
      message = kTextLapRecord;
      --gMessages.lapRecordBanner;
    }
    if (car->lapsCompleted == gLapCount - 1) message = kTextFinalLap;
    if (car->lapsCompleted == gLapCount) message = kTextFinished;
  }
  if (car->lapState == kLapStateFinished) message = kTextFinished;
  if (car->flags() & kCarWrecked) message = kTextDestroyed;
  if (!message) return;
  HudUseMaterial(gHudMaterials.bonus);
  DrawCentred(GetText(message), h / 2 + 50.0f, 25.0f, mainFont);
}

void HudDrawMissileAlert() {
  if (gMessages.lockWarningTime <= gPhaseClock) {
    gMessages.lockWarningTime = 0.0f;
    return;
  }
  if (Frac(gPhaseClock / 0.2f) >= 0.5f) return;
  HudUseMaterial(gHudMaterials.warning);
  DrawCentred(GetText(kTextMissileAlert), gHudSpace.height / 2 + 30.0f, 25.0f, HudGetFont(HudFont::kMain));
}

void HudDrawMessageLine() {
  if (gMessages.lineFrames <= 0) return;
  HudUseMaterial(gHudMaterials.text);
  HudText(gMessages.line, 25.0f, 300.0f, 9.0f, HudGetFont(HudFont::kMain));
  --gMessages.lineFrames;
}

void HudDrawPlaceLine(CarBase* car) {
  if (!car) return;
  const HudServices& services = GetHudServices();
  const bool wrecked = (car->flags() & kCarWrecked) != 0;
  const bool tooSlow = car->lapState == kLapStateOutOfTime;
  const int32_t place = gFinishList.IndexOf(car) + 1;
  if (!gMessages.placeLineStarted) {
    gMessages.placeLineStarted = true;
    gMessages.placeLineStart = gRaceTime;
  }
  if (services.postRaceCar) services.postRaceCar(car, wrecked, tooSlow, place);

  char text[64];
  if (wrecked) {
    std::snprintf(text, sizeof text, "%s", GetText(kTextDestroyed));
  } else if (tooSlow) {
    std::snprintf(text, sizeof text, "%s", GetText(kTextTooSlow));
  } else {
    char ordinal[16];
    if (services.formatOrdinal)
      services.formatOrdinal(ordinal, sizeof ordinal, place);
    else
      std::snprintf(ordinal, sizeof ordinal, "%d", int(place));
    std::snprintf(text, sizeof text, GetText(kTextPlace), ordinal);
  }
  N3D_MATERIAL* fading = gHudMaterials.fadingText;
  if (fading) N3D_SetMaterialTransparency(fading, gMessages.placeLineFade);
  HudUseMaterial(fading);
  DrawCentred(text, gHudSpace.height / 2, 100.0f * gMessages.placeLineFade + 40.0f, HudGetFont(HudFont::kMain));

  if (!gMessages.voiceLatch) {
    gMessages.placeLineFade -= 0.1f;
    if (gMessages.placeLineFade < 0.0f) {
      gMessages.placeLineFade = 0.0f;
      gMessages.voiceLatch = true;
      const CarBase* player = gPlayerCar;
      const bool playerOut =
          player && ((player->flags() & kCarWrecked) || player->lapState == kLapStateOutOfTime);
      if (!playerOut && place >= 1 && place <= 21)
        PlayEffectAlways(nullptr, kSoundPlaceVoiceBase + place, 0, 0, 2, 0, nullptr);
    }
  }
  if (IsKeyDown(kKeyCommandEscape) || gRaceTime - gMessages.placeLineStart > 2.0) {
    HudSetVisible(false);
    gSceneCarryOver = 0;
    if (services.beginPostRace) services.beginPostRace();
  }
}
