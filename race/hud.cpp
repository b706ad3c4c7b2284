/*
 * Turns the state of the viewed car, the race clock and the race selection into text, bars and
 * icons over the current viewport. HudStart loads the pictures, makes the materials and hands its
 * process to HudUpdate, which keeps gHud.viewed in step with the player's car until the process
 * stops and the resources go. HudDraw works gHudSpace out anew before it draws, and the drawing
 * helpers place things through it, so a position is right just for the draw it was made in. The
 * current material and texture on the device are shared state, so a helper's caller must set them
 * first. Front end functions come through gServices and are tested with Installed before a call.
 */
#include "race/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/device/device_api.h"
#include "engine/drawn_text.h"
#include "engine/font.h"
#include "engine/material.h"
#include "engine/overlay.h"
#include "engine/render_state.h"
#include "engine/texture.h"
#include "engine/viewport.h"
#include "gamedata/credit_lock.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/process.h"
#include "kernel/texts.h"
#include "math/cut_to_int.h"
#include "math/random.h"
#include "platform/missing_service.h"
#include "race/car.h"
#include "race/credits_roll.h"
#include "race/hud_messages.h"
#include "race/race_camera.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/race_scene.h"
#include "race/scene/display_device.h"
#include "sound/audio_front.h"

namespace {

// An entry of the HUD service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "HUD", name);
}

}  // namespace

// The fields are written before the display gauge switch is tested, so they stay up to date with
// the gauges hidden. A draw that ends early, such as one for the demo race or for a car out of
// play, leaves the last values standing.
HudLedValues gHudLed;
// A null text material also tells HudDraw that the HUD process has not started or has stopped.
HudMaterials gHudMaterials;
N3D_TEXTURE* gHudIcons[kHudIconCount] = {};
HudSpace gHudSpace;

namespace {

// Declared ahead because DrawDemoOverlay converts its fade rectangle itself, before the
// definitions further down.
float DeviceX(float x, float scale);
float DeviceY(float y, float scale);

// Message text ids.
constexpr int kTextInsertCoins = 42;
constexpr int kTextTime = 419;
// This text is itself the printf format of the lap label and takes one int, so a translation must
// keep that one conversion.
constexpr int kTextLapNumber = 420;
constexpr int kTextLast = 421;
constexpr int kTextLap = 428;
constexpr int kTextGear = 429;
constexpr int kTextEnergy = 430;
constexpr int kTextWeapon = 431;
constexpr int kTextRecord = 434;
constexpr int kTextPosition = 427;
constexpr int kTextPressStart = 531;
constexpr int kTextCredit = 532;
constexpr int kTextCredits = 533;
constexpr int kTextFreePlay = 534;
constexpr int kTextTrack = 561;
// The timer's beep below 10 s.
constexpr int32_t kSoundTimerBeep = 36;

// Radians per second to revolutions per minute.
constexpr float kRadiansToRpm = 9.549296f;
constexpr float kKilometresPerMile = 1.609344f;
constexpr float kBarHeight = 11.322f;
// The lean over the height, 6.327 / 11.322, is the same slope as the 19 / 34 of the revolution
// bars, so both kinds of bar slant alike.
constexpr float kBarLean = 6.327f;

const float kWhite[4] = {1, 1, 1, 1};
const float kBlack[4] = {0, 0, 0, 1};

HudServices gServices;

// What the HUD keeps between draws. It owns the two pictures, which ReleasePictures gives back;
// the viewed car belongs to the race.
struct HudState {
  CarBase* viewed = nullptr;
  // In HudDraw this gates just the place line of a car out of play; the running gauges do not test
  // it.
  uint8_t visible = 0;
  N3D_TEXTURE* logo = nullptr;
  N3D_TEXTURE* sponsor = nullptr;
  // The whole second that last beeped; -1 matches no second of a running timer, so the first one
  // due will sound.
  int32_t lastBeepSecond = -1;
  // Grows by 0.02 a demo draw and blinks with a period of 0.5, which makes a cycle of 25 draws.
  float blinkPhase = 0.0f;
  float demoFade = 0.0f;
} gHud;

// Indexed by power-up kind, so the order must follow the kinds. A null name leaves a null icon,
// which DrawIcon skips.
const char* const kIconNames[kHudIconCount] = {nullptr,        nullptr,      "HUD\\guided",  "HUD\\seeker",
                                               "HUD\\torpedo", "HUD\\antimat", "HUD\\shield", "HUD\\stealth",
                                               "HUD\\cluster", "HUD\\fix",   nullptr,        "HUD\\nitro"};

// Taking the floor keeps the result in 0 up to 1 for negative input too: -0.25 gives 0.75. The
// blinking parts show while the fraction of time over period is below one half.
float Frac(float x) { return x - std::floor(x); }

// A HUD material: a colour, a transparency, textured or taking the vertex
// colours.
N3D_MATERIAL* MakeMaterial(const float colour[4], float transparency, bool textured) {
  N3D_MATERIAL templ = {};
  std::memcpy(templ.diffuse, colour, sizeof templ.diffuse);
  templ.second[0] = templ.second[1] = templ.second[2] = templ.second[3] = 1.0f;
  templ.transparency = transparency;
  templ.shadingMode = textured ? 9 : 3;
  if (transparency > 0.0f) templ.flags |= kMaterialTranslucent;
  N3D_MATERIAL* material = nullptr;
  N3D_CreateMaterial(&material, &templ, false);
  return material;
}

// The list must name each member of HudMaterials; one added there and not here would leak when the
// HUD starts again. Nulling the pointers lets this run twice without a double release.
void ReleaseMaterials() {
  for (N3D_MATERIAL** m : {&gHudMaterials.text, &gHudMaterials.secondText, &gHudMaterials.fadingText,
                           &gHudMaterials.warning, &gHudMaterials.bonus, &gHudMaterials.amber,
                           &gHudMaterials.logo, &gHudMaterials.shape, &gHudMaterials.revolutionBars,
                           &gHudMaterials.black}) {
    if (*m) N3D_ReleaseMaterial(*m, true);
    *m = nullptr;
  }
}

void ReleasePictures() {
  for (N3D_TEXTURE** t : {&gHud.logo, &gHud.sponsor}) {
    if (*t) N3D_ReleaseTexture(*t);
    *t = nullptr;
  }
  // The loop variable is a reference so that the array entries themselves become null.
  for (N3D_TEXTURE*& icon : gHudIcons) {
    if (icon) N3D_ReleaseTexture(icon);
    icon = nullptr;
  }
}

// Releasing first lets HudStart run for race after race without leaking the earlier set.
void MakeMaterials() {
  ReleaseMaterials();
  // The software device draws the translucent ones opaque.
  const float see = gSoftwareDevice ? 0.0f : 0.25f;
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, amber[4] = {1, 0.643f, 0, 1};
  gHudMaterials.text = MakeMaterial(kWhite, 0.0f, true);
  gHudMaterials.secondText = MakeMaterial(kWhite, 0.0f, true);
  gHudMaterials.fadingText = MakeMaterial(kWhite, 0.0f, true);
  gHudMaterials.warning = MakeMaterial(red, see, true);
  gHudMaterials.bonus = MakeMaterial(green, see, true);
  gHudMaterials.amber = MakeMaterial(amber, 0.0f, true);
  gHudMaterials.logo = MakeMaterial(kWhite, 0.6f, true);
  gHudMaterials.shape = MakeMaterial(kWhite, 0.0f, false);
  gHudMaterials.revolutionBars = MakeMaterial(kWhite, 0.0f, false);
  // The black material stands apart because DrawDemoOverlay rewrites its transparency during the
  // fade.
  gHudMaterials.black = MakeMaterial(kBlack, 0.0f, false);
}

// The time text of a lap or record: 0 shows as "--:--.--".
void TimeText(char* out, size_t size, float seconds) {
  if (seconds == 0.0f || !Installed(gServices.formatRaceTime, "formatRaceTime")) {
    std::snprintf(out, size, "--:--.--");
    return;
  }
  gServices.formatRaceTime(out, size, seconds);
}

// The frame period of the game's rate.
float FramePeriod() { return gGameDb.GetFrameRateMode() == 2 ? 1.0f / 60.0f : 1.0f / 30.0f; }

// The blink and the fade advance once a call, so their pace follows the number of draws and not
// the clock.
void DrawDemoOverlay() {
  N3D_FONT* mainFont = HudGetFont(HudFont::kMain);
  gHud.blinkPhase += 0.02f;
  const bool on = Frac(gHud.blinkPhase / 0.5f) < 0.5f;
  if (gHud.logo) {
    HudUseMaterial(gHudMaterials.logo);
    if (gDeviceApi.SetCurrentTexture) gDeviceApi.SetCurrentTexture(gHud.logo);
    HudTexturedRect(5.0f, 15.0f, 5.0f + float(gHud.logo->width), 15.0f + float(gHud.logo->height), gHud.logo);
  }
  HudUseMaterial(gHudMaterials.text);
  const int32_t credits = CreditsNow();
  if (on) {
    // Free play wins over the credit count; otherwise no credits asks for coins, and one or more
    // asks for the start button.
    const int prompt = gFreePlay ? kTextFreePlay : credits == 0 ? kTextInsertCoins : kTextPressStart;
    HudText(GetText(prompt), 120.0f, 125.0f, 40.0f, mainFont);
  }
  HudText(GetText(credits < 2 ? kTextCredit : kTextCredits), 500.0f, 5.0f, 20.0f, mainFont);
  char count[16];
  // Pads to two digits: 7 shows as "07" and 12 as "12".
  std::snprintf(count, sizeof count, credits < 10 ? "0%d" : "%d", int(credits));
  HudText(count, 540.0f, 30.0f, 40.0f, HudGetFont(HudFont::kBigNumbers));
  CreditsDraw();
  if (gDemoClock >= 73.0f) {
    // The fade climbs by about a thirtieth a draw, so it is full after some thirty draws, and then
    // stays at 1 until HudResetDemoFade.
    gHud.demoFade = std::min(1.0f, gHud.demoFade + 0.033333f);
    if (gHudMaterials.black) {
      // Transparency runs against the fade: at a fade of 0.25 the black is still 0.75 transparent.
      N3D_SetMaterialTransparency(gHudMaterials.black, 1.0f - gHud.demoFade);
      HudUseMaterial(gHudMaterials.black);
      if (gDeviceApi.RenderRectColor)
        gDeviceApi.RenderRectColor(DeviceX(0.0f, gHudSpace.sx), DeviceY(0.0f, gHudSpace.sx),
                                   DeviceX(642.0f, gHudSpace.sx), DeviceY(480.0f, gHudSpace.sx), kBlack);
    }
  }
}

void DrawSpeed(float speed) {
  if (!gDisplayGauges) return;
  char text[16];
  std::snprintf(text, sizeof text, "%3d", CutToInt(speed));
  // The speed arrives in the displayed unit, so the limit is 350 km/h or 350 mph depending on
  // gUnits. Above it the figure changes between red and white with a period of 0.333.
  const bool warn = speed > 350.0f && Frac(gPhaseClock / 0.333f) < 0.5f;
  HudUseMaterial(warn ? gHudMaterials.warning : gHudMaterials.text);
  HudText(text, 20.0f, 11.0f, 28.0f, HudGetFont(HudFont::kBigNumbers));
  // Set again so that the unit stays white while the figure blinks.
  HudUseMaterial(gHudMaterials.text);
  HudText(gUnits ? "mph" : "km/h", 100.0f, 27.0f, 16.0f, HudGetFont(HudFont::kMain));
}

// Draws one slanted bar for each full 500 revolutions; 3700 gives 7 bars. HudDraw limits its
// argument to 9999, which makes 19 bars at the most.
void DrawRevolutionBars(float rpm) {
  if (!gDisplayGauges) return;
  HudUseMaterial(gHudMaterials.revolutionBars);
  const float orange[4] = {1, 0.659f, 0, 1}, red[4] = {1, 0, 0, 1};
  const int bars = int(rpm / 500.0f);
  const float softwareDrop = gSoftwareDevice ? 1.0f / gHudSpace.sy : 0.0f;
  for (int i = 0; i < bars; ++i) {
    const float r = 500.0f * float(i + 1);
    // The first 11 bars, up to 5500, are orange and those from the twelfth on are red.
    const float* colour = r <= 5500.0f ? orange : red;
    // a and b are the heights of a bar's top and bottom in steps of 34 up and 19 right. Bars below
    // 4000 run from 0 to 1. The one at 4000 runs from 0 to 1.75 and joins the two levels, its top
    // at y 22.5 and its bottom at 82. From 4500 on they run from 0.75 to 1.75, as high as the
    // first ones but raised.
    const float a = r >= 4000.0f ? 1.75f : 1.0f, b = r >= 4500.0f ? 0.75f : 0.0f;
    const float topY = 82.0f - 34.0f * a, topX = 20.0f + 18.0f * float(i) + 19.0f * a;
    const float bottomY = 82.0f - 34.0f * b + softwareDrop, bottomX = 20.0f + 18.0f * float(i) + 19.0f * b;
    // Two triangles sharing a diagonal make a bar 15 wide; the pitch of 18 leaves a gap of 3.
    HudTriangle(topX, topY, topX + 15.0f, topY, bottomX, bottomY, colour, colour, colour);
    HudTriangle(topX + 15.0f, topY, bottomX + 15.0f, bottomY, bottomX, bottomY, colour, colour, colour);
  }
}

void DrawGear(const CarBase* car) {
  // The car holds a pointer to its gear; without a car or a gear it reads 0, shown as "N".
  int32_t gear = car && car->gear ? *car->gear : 0;
  // The clamp keeps gear + 1 within the seven letters, from 0 for reverse to 6 for fifth.
  gear = std::clamp(gear, -1, 5);
  static const char* const kLetters[] = {"R", "N", "1", "2", "3", "4", "5"};
  N3D_FONT* mainFont = HudGetFont(HudFont::kMain);
  HudUseMaterial(gHudMaterials.text);
  // The gear is shown with the gauges hidden too, but then moves into the top left corner that the
  // speed leaves free.
  if (gDisplayGauges) {
    HudText(GetText(kTextGear), 177.0f, 60.0f, 16.0f, mainFont);
    HudText(kLetters[gear + 1], 237.0f, 60.0f, 28.0f, mainFont);
  } else {
    HudText(GetText(kTextGear), 17.0f, 10.0f, 10.0f, mainFont);
    HudText(kLetters[gear + 1], 77.0f, 10.0f, 28.0f, mainFont);
  }
}

void DrawIcon(N3D_TEXTURE* icon, N3D_MATERIAL* material, float x, float y, float size) {
  if (!icon) return;
  HudUseMaterial(material);
  // HudTexturedRect draws with the device's current texture and takes its argument just for the
  // proportions, so the icon must be made current here.
  if (gDeviceApi.SetCurrentTexture) gDeviceApi.SetCurrentTexture(icon);
  HudTexturedRect(x, y, x + size, y + size, icon);
}

void DrawPowerUps(const CarBase* car) {
  const int32_t held = car->pendingPowerUp;
  // The clamp folds the ends together: a held kind of 1 or lower gives 10, kind 5 gives 14, and
  // kind 10 or higher gives 19.
  gHudLed.heldPowerUp = std::clamp(held + 9, 10, 19);
  const float w = gHudSpace.width, h = gHudSpace.height;
  if (held >= 0 && held < kHudIconCount) DrawIcon(gHudIcons[held], gHudMaterials.text, w / 2 - 95.0f, h - 70.0f, 64.0f);
  const int32_t running = car->activePowerUp;
  // The range test comes first because the kind indexes the icon array. The icon is steady while
  // the timer is above 120, blinks with a period of 0.2 from there down, and is gone at 0.
  if (running >= 0 && running < kHudIconCount &&
      (car->powerUpTimer > 120.0f || Frac(gPhaseClock / 0.2f) < 0.5f) && car->powerUpTimer > 0.0f)
    DrawIcon(gHudIcons[running], gHudMaterials.bonus, w / 2 + 65.0f, h - 62.0f, 48.0f);
}

void DrawEnergyBar(const CarBase* car) {
  const int32_t maximum = GetCarMaxEnergy(car);
  // A maximum of 0 or less counts as an empty bar, which avoids the division.
  const float f = maximum > 0 ? std::clamp(car->energy / float(maximum), 0.0f, 1.0f) : 0.0f;
  gHudLed.energy = f;
  if (!gDisplayGauges) return;
  HudUseMaterial(gHudMaterials.shape);
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 0.8f, 0, 1};
  // The red to green run is stretched over the filled part, so its tip is green at any level. The
  // black bar starts where this one ends: at f = 0.25 they are 42.5 and 127.5 long. At 0 or 1 one
  // of them has no length and HudBar skips it.
  HudBar(10.0f, 100.0f, 170.0f * f, red, green, 0);
  HudBar(10.0f + 170.0f * f, 100.0f, 170.0f * (1.0f - f), kBlack, kBlack, 0);
  HudUseMaterial(gHudMaterials.text);
  HudText(GetText(kTextEnergy), 15.0f, 103.0f, 16.0f, HudGetFont(HudFont::kMain));
}

void DrawGunBar(const CarBase* car) {
  const float g = std::clamp(car->gunEnergy / 100.0f, 0.0f, 1.0f);
  gHudLed.gunEnergy = g;
  if (!gDisplayGauges) return;
  const float x0 = gHudSpace.width - 190.0f;
  const float low[4] = {0.02f, 0.02f, 0.98f, 0.7f}, high[4] = {0.02f, 0.98f, 0.98f, 0.7f};
  float end[4];
  // The end colour is taken at g along the full scale, so a part-filled bar shows just the lower
  // part of a fixed gradient: at g = 0.5 the green component ends at 0.5. The energy bar, in
  // contrast, squeezes its whole gradient into the filled part.
  for (int c = 0; c < 4; ++c) end[c] = low[c] + g * (high[c] - low[c]);
  const float empty[4] = {0.02f, 0.02f, 0.02f, 0.7f}, charge[4] = {0.8f, 0.8f, 0.8f, 0.5f};
  HudUseMaterial(gHudMaterials.shape);
  HudBar(x0, 20.0f, 170.0f * g, low, end, 1);
  HudBar(x0 + 170.0f * g, 20.0f, 170.0f * (1.0f - g), empty, empty, 1);
  // The charge lies over the gun energy on the same 170 units, so it must be drawn after it; a
  // charge of 60 is 102 units long.
  HudBar(x0, 20.0f, 170.0f * std::clamp(car->charge, 0.0f, 100.0f) / 100.0f, charge, charge, 1);
  HudUseMaterial(gHudMaterials.text);
  HudText(GetText(kTextWeapon), x0 + 10.0f, 20.0f, 16.0f, HudGetFont(HudFont::kMain));
}

// The timer's material by the time left, with the beep each second at 10 s
// and below.
N3D_MATERIAL* TimerMaterial(const CarBase* car, float t, bool* shown) {
  *shown = true;
  // A negative lap count takes plain white, with neither blink nor beep, whatever the time left.
  if (car->lapsCompleted < 0) return gHudMaterials.secondText;
  // The blink is taken from the time left itself, so it stands still when the timer does. At 19.9
  // the fraction is 0.75 and the digits are hidden; at 19.7 it is 0.25 and they show.
  if (t <= 20.0f) *shown = Frac(t / 0.4f) < 0.5f;
  if (t > 20.0f) return gHudMaterials.bonus;
  if (t > 10.0f) return gHudMaterials.amber;
  const int32_t second = CutToInt(t);
  // This runs on each panel draw, so the second is remembered to sound one beep for it and not one
  // a draw.
  if (second != gHud.lastBeepSecond) {
    gHud.lastBeepSecond = second;
    PlayEffect(nullptr, kSoundTimerBeep, 0, 0, 0, 0, nullptr);
  }
  return gHudMaterials.warning;
}

// Heights are measured up from h and the right-hand parts back from w, so the panel keeps to the
// bottom edge and its corners in a larger HUD space.
void DrawRacePanel(CarBase* car) {
  const float w = gHudSpace.width, h = gHudSpace.height;
  N3D_FONT* mainFont = HudGetFont(HudFont::kMain);
  N3D_FONT* big = HudGetFont(HudFont::kBigNumbers);
  char text[64], time[32];

  // The timer.
  const float t = gDisplayedTimeLeft;
  const int32_t minutes = std::max(0, CutToInt(t / 60.0f));
  // A time of 83.6 splits into 1 and 23; the lower limits show a time below zero as 0 and 00.
  const int32_t seconds = std::max(0, CutToInt(t - 60.0f * float(minutes)));
  HudUseMaterial(gHudMaterials.text);
  HudText(GetText(kTextTime), w - 160.0f, h - 25.0f, 16.0f, mainFont);
  bool shown = true;
  N3D_MATERIAL* timer = TimerMaterial(car, t, &shown);
  if (shown) {
    HudUseMaterial(timer);
    // Minutes of three digits and more (each allowance of the time table
    // may give up to ten hours) end before the colon instead of running
    // under it and the seconds.
    std::snprintf(text, sizeof text, "%d", int(minutes));
    // A text up to 22 units wide keeps the fixed start at w - 180. A wider one, say 40, starts at
    // w - 198 and so ends at w - 158, just left of the colon.
    HudText(text, std::min(w - 180.0f, w - 158.0f - N3D_TextWidth2D(text, 28.0f, big)), h - 60.0f, 28.0f, big);
    HudText(":", w - 156.0f, h - 50.0f, 10.0f, mainFont);
    std::snprintf(text, sizeof text, "%02d", int(seconds));
    HudText(text, w - 150.0f, h - 60.0f, 28.0f, big);
  }

  // Lap times and records.
  const int32_t lapNumber = car->lapsCompleted + 1;
  HudUseMaterial(gHudMaterials.amber);
  std::snprintf(text, sizeof text, GetText(kTextLapNumber), int(std::max(1, lapNumber)));
  HudText(text, 10.0f, h - 92.0f, 14.0f, mainFont);
  float lapTime = car->lapTime;
  // The lap time moves in whole frames, so a random part of up to half a frame, about 0.0165 s at
  // 30 frames a second, is taken off to make the last digits run. It changes just the shown copy,
  // and is left out when the lap is over or the pause menu is open so that the figures stand
  // still.
  if (car->lapState != kLapStateFinished && car->lapState != kLapStateOutOfTime && !gPauseMenuOpen)
    lapTime = std::max(0.0f, lapTime - float(RandB() % 100) * FramePeriod() * 0.01f * 0.5f);
  if (lapNumber <= 0)
    std::snprintf(time, sizeof time, "--:--.--");
  else
    TimeText(time, sizeof time, lapTime);
  HudTextScaled(time, 70.0f, h - 92.0f, 14.0f, mainFont, 1.0f);
  HudUseMaterial(gHudMaterials.text);
  HudText(GetText(kTextLast), 10.0f, h - 78.0f, 14.0f, mainFont);
  TimeText(time, sizeof time, car->lastLap);
  HudTextScaled(time, 70.0f, h - 78.0f, 14.0f, mainFont, 1.0f);
  HudUseMaterial(gHudMaterials.amber);
  // The order must match recordTime and recordName: entry 0 is the lap record and entry 1 the
  // track record.
  const int recordTexts[2] = {kTextLap, kTextTrack};
  for (int r = 0; r < 2; ++r) {
    const float y = h - (r == 0 ? 53.0f : 38.0f);
    HudText(GetText(recordTexts[r]), 10.0f, y, 12.0f, mainFont);
    TimeText(time, sizeof time, gRaceSelection.recordTime[r]);
    HudTextScaled(time, 70.0f, y, 12.0f, mainFont, 1.0f);
    // One byte longer than the stored name and zeroed, so a name that fills its whole field still
    // ends in a null.
    char holder[sizeof gRaceSelection.recordName[r] + 1] = {};
    std::memcpy(holder, gRaceSelection.recordName[r], sizeof gRaceSelection.recordName[r]);
    HudTextScaled(holder, 160.0f, y, 12.0f, mainFont, 1.0f);
  }
  HudUseMaterial(gHudMaterials.text);
  HudText(GetText(kTextRecord), 10.0f, h - 25.0f, 16.0f, mainFont);

  // Place and laps.
  HudText(GetText(kTextPosition), w / 2 - 40.0f, h - 25.0f, 16.0f, mainFont);
  std::snprintf(text, sizeof text, "%2d", int(GetRacePositionNumber(car)));
  HudText(text, w / 2 - 30.0f, h - 60.0f, 28.0f, big);
  std::snprintf(text, sizeof text, "/%d", int(GetRunningOrderCount()));
  HudText(text, w / 2 + 20.0f, h - 43.0f, 16.0f, mainFont);
  HudText(GetText(kTextLap), w - 60.0f, h - 25.0f, 16.0f, mainFont);
  // Held between 1 and the lap count: before the first lap is counted it shows 1, and after the
  // last of three laps it shows 3 and not 4.
  std::snprintf(text, sizeof text, "%1d", int(std::max(1, std::min(car->lapsCompleted + 1, gLapCount))));
  HudText(text, w - 70.0f, h - 60.0f, 28.0f, big);
  std::snprintf(text, sizeof text, "/%d", int(gLapCount));
  HudText(text, w - 40.0f, h - 43.0f, 16.0f, mainFont);
  std::snprintf(text, sizeof text, "%lld", ShownPoints(gPlayerScore));
  HudText(text, 8.0f, h - 150.0f, 30.0f, mainFont);

  // A new lap record shows its banner for three seconds.
  if (car->flags() & kCarNewLapRecord) {
    // Cleared as soon as it is seen, so a record starts its banner once and later draws do not
    // restart it.
    car->flags() &= ~kCarNewLapRecord;
    // The length is passed as a number of frames: 180 at 60 frames a second and 90 at 30.
    HudSetLapRecordBanner(int32_t(3 * (gGameDb.GetFrameRateMode() == 2 ? 60 : 30)));
  }
}

}  // namespace

// Replaces the whole table; to change one entry, start from a copy of GetHudServices, or the
// others fall back to null.
void SetHudServices(const HudServices& services) { gServices = services; }
const HudServices& GetHudServices() { return gServices; }

// Small viewports shrink the HUD and large ones give it more room: 320 x 240 keeps a space of 640
// x 480 at scale 0.5, while 1024 x 768 gets a space of that size at scale 1. The corner keeps its
// defaults here; HudDraw fills it in from the viewport.
HudSpace HudSpaceFor(int viewportWidth, int viewportHeight) {
  HudSpace space;
  space.width = float(std::max(viewportWidth, 640));
  space.height = float(std::max(viewportHeight, 480));
  space.sx = float(viewportWidth) / space.width;
  space.sy = float(viewportHeight) / space.height;
  return space;
}

N3D_FONT* HudGetFont(HudFont which) { return Installed(gServices.font, "font") ? gServices.font(which) : nullptr; }

void HudUseMaterial(N3D_MATERIAL* material) {
  // A null material leaves the previous one current.
  if (material && gDeviceApi.SetCurrentMaterial) gDeviceApi.SetCurrentMaterial(material);
}

namespace {

// HUD space runs downwards from the viewport's top-left corner; the
// device's screen runs upwards from the display's bottom-left corner.
float DeviceX(float x, float scale) { return gHudSpace.left + x * scale; }
// With top at 480 and a scale of 0.5, HUD y 15 becomes device y 472.5.
float DeviceY(float y, float scale) { return gHudSpace.top - y * scale; }

// Each glyph of a HUD text is drawn as a device rectangle and counted
// where it lies.
void DrawHudGlyph(void* data, N3D_FONT* font, float x0, float y0, float x1, float y1, float tu0, float tv0, float tu1,
                  float tv1) {
  // The data pointer is the note that DrawHudText passes through the font. The corners are already
  // device coordinates, since the pen was set in them, and must not be scaled again.
  if (!font) return;
  auto* note = static_cast<N3D_DRAWNTEXT*>(data);
  ++note->placed;
  ++note->drawn;
  N3D_GrowTextExtent(note, x0, y0, x1, y1);
  N3D_DrawGlyphRect(nullptr, font, x0, y0, x1, y1, tu0, tv0, tu1, tv1);
}

// A text whose top edge is at HUD y: its baseline pen lies one text height
// lower.
void DrawHudText(const char* text, float x, float y, float height, N3D_FONT* font, const float* scale) {
  if (!text || !font) return;
  N3D_TEXTSTATE state = {};
  state.penX = DeviceX(x, gHudSpace.sx);
  // The height is added because HUD y runs down: y 10 with height 20, at scale 1 and top 480, puts
  // the pen at device y 450.
  state.penY = DeviceY(y + height, gHudSpace.sy);
  // Side limits far beyond any screen, so that they do not bound the text.
  state.left = -99999.0f;
  state.right = 99999.0f;
  N3D_SetTextSize(&state.size, gHudSpace.sy * height);
  // Must follow N3D_SetTextSize, which fills in the same size record; HudText passes no scale and
  // keeps what was set there.
  if (scale) state.size.screenScaleY = *scale;
  N3D_DRAWNTEXT note = {};
  note.text = text;
  note.font = font;
  note.height = gHudSpace.sy * height;
  // The extent has to be emptied before the first glyph grows it, and the note is handed on after
  // the last one.
  N3D_EmptyTextExtent(&note);
  if (font->loaded && gDeviceApi.SetCurrentTexture) gDeviceApi.SetCurrentTexture(font->GetTexture());
  font->DrawText(text, &state, &note, DrawHudGlyph);
  N3D_NoteDrawnText(note);
}

}  // namespace

void HudTextScaled(const char* text, float x, float y, float height, N3D_FONT* font, float scale) {
  DrawHudText(text, x, y, height, font, &scale);
}

void HudText(const char* text, float x, float y, float height, N3D_FONT* font) {
  DrawHudText(text, x, y, height, font, nullptr);
}

float HudCentredX(const char* text, float height, N3D_FONT* font) {
  // A text wider than the HUD space gives a negative x and overhangs both sides equally.
  return (gHudSpace.width - N3D_TextWidth2D(text, height, font)) / 2.0f;
}

// Relies on the width growing in proportion to the height: a text 200 wide at height 20 with room
// for 150 gets height 15. Without room the height is 0, and a text of no width keeps its height,
// which avoids the division.
float HudFitHeight(const char* text, float x, float right, float height, N3D_FONT* font) {
  const float wide = N3D_TextWidth2D(text, height, font);
  return wide > right - x && wide > 0.0f ? height * std::max(0.0f, right - x) / wide : height;
}

void HudTriangle(float x0, float y0, float x1, float y1, float x2, float y2, const float* c0,
                 const float* c1, const float* c2) {
  if (!gDeviceApi.RenderTriangleColor2D) return;
  const float s = gHudSpace.sx;
  gDeviceApi.RenderTriangleColor2D(DeviceX(x0, s), DeviceY(y0, s), DeviceX(x1, s), DeviceY(y1, s), DeviceX(x2, s),
                                   DeviceY(y2, s), c0, c1, c2, 0, 0, 0);
}

void HudTexturedRect(float x0, float y0, float x1, float y1, const N3D_TEXTURE* texture) {
  // The size test also guards the division by the longer side below.
  if (!gDeviceApi.RenderRect || !texture || !texture->width || !texture->height) return;
  const float longer = float(std::max(texture->width, texture->height));
  // Texture coordinates reach 256 along the longer side and less along the other: a 128 x 64
  // picture uses 256 by 128.
  const float u = 256.0f * float(texture->width) / longer, v = 256.0f * float(texture->height) / longer;
  const float s = gHudSpace.sx;
  gDeviceApi.RenderRect(DeviceX(x0, s), DeviceY(y0, s), DeviceX(x1, s), DeviceY(y1, s), 0.0f, 0.0f, u, v);
}

void HudBar(float x, float y, float length, const float* startColour, const float* endColour, int lean) {
  // Lets callers draw the filled and the empty part of a gauge without testing for either being
  // absent.
  if (length <= 0.0f) return;
  const float topShift = lean == 0 ? kBarLean : 0.0f, bottomShift = lean == 0 ? 0.0f : kBarLean;
  // Corners on whole pixels.
  const float bl = std::trunc(x + bottomShift), br = std::trunc(x + bottomShift + length);
  // Two bars that meet at one x round to the same corners there, so they join without a gap.
  const float tl = std::trunc(x + topShift), tr = std::trunc(x + topShift + length);
  const float by = std::trunc(y), ty = std::trunc(y - kBarHeight);
  // On the software device the bottom edge lies one pixel lower, so that the
  // bar keeps its bottom row; the second triangle's bottom corner moves with
  // it, so the two share their diagonal and no seam of background shows.
  const float bottom = by + (gSoftwareDevice ? 1.0f : 0.0f);
  HudTriangle(bl, bottom, tl, ty, br, bottom, startColour, startColour, endColour);
  // Left corners take the start colour and right corners the end colour in both triangles, so the
  // gradient runs along the bar.
  HudTriangle(tl, ty, tr, ty, br, bottom, startColour, endColour, endColour);
}

void HudSetVisible(bool on) { gHud.visible = on ? 1 : 0; }
bool HudIsVisible() { return gHud.visible != 0; }
CarBase* HudViewedCar() { return gHud.viewed; }

float GetViewedCarRpm() {
  const CarBase* car = gHud.viewed;
  // The engine speed is read through a pointer that may be null. It is in radians per second: 100
  // gives about 955 revolutions per minute.
  if (!car || !car->engineSpeed) return 0.0f;
  return *car->engineSpeed * kRadiansToRpm;
}

uint32_t HudStart(Process* p) {
  gHud.viewed = nullptr;
  gHud.lastBeepSecond = -1;
  HudResetMessages();
  // Lets go of pictures from an earlier start before the pointers are overwritten below.
  ReleasePictures();
  gHud.logo = LoadGameTexture("UserInterface\\logos\\bc_logo", nullptr);
  gHud.sponsor = LoadGameTexture("UserInterface\\logos\\sponsor_global", nullptr);
  for (int kind = 0; kind < kHudIconCount; ++kind)
    gHudIcons[kind] = kIconNames[kind] ? LoadGameTexture(kIconNames[kind], nullptr) : nullptr;
  MakeMaterials();
  gHud.visible = 1;
  // From its next wake the process runs HudUpdate, so what is above happens once a start.
  ProcessSetFunction(p, HudUpdate);
  return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
}

uint32_t HudUpdate(Process* p) {
  if (p->wakeBits & PROCESS_STOPPING) {
    // The pictures go at world stop; without its materials HudDraw draws
    // nothing more.
    ReleasePictures();
    ReleaseMaterials();
    // Dropped so that HudDraw and HudViewedCar do not hold on to a car after the process has
    // stopped.
    gHud.viewed = nullptr;
    return 0;
  }
  CarBase* car = GetPlayerCar();
  if (car != gHud.viewed) gHud.viewed = car;
  return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
}

void HudDraw() {
  N3D_SetOverlayDepth(1.0f, 0);
  CarBase* car = gHud.viewed;
  // The render pass can call this before the process has started or after it has stopped, so both
  // the car and the materials are tested.
  if (!car || !gHudMaterials.text) return;
  const N3D_VIEWPORT* viewport = gCurrentViewport;
  // Must come before the first helper call, since they read gHudSpace. Without a viewport the
  // defaults of 640 x 480 at scale 1 serve.
  gHudSpace = viewport ? HudSpaceFor(viewport->width, viewport->height) : HudSpace{};
  if (viewport) {
    gHudSpace.left = float(viewport->x);
    // The device's y runs upwards, so the viewport's upper edge is its y plus its height.
    gHudSpace.top = float(viewport->y + viewport->height);
  }
  const bool out = IsCarOutOfPlay(car);

  // The demo race shows its own overlay in place of the gauges, with the place line added when the
  // car is out of play.
  if (gDemoRace) {
    DrawDemoOverlay();
    if (out && gHud.visible) HudDrawPlaceLine(GetResultCar());
    return;
  }
  // The view may watch another car once the player's race is over: the
  // finish display and the results it hands over are his own car's.
  if (out) {
    if (gHud.visible) HudDrawPlaceLine(GetResultCar());
    return;
  }
  if (Installed(gServices.networkRaceOver, "networkRaceOver") && gServices.networkRaceOver()) return;

  Vec3 velocity{};
  GetCameraVelocity(&velocity);
  // The speed is that of the camera and not of the car; the factor turns metres per second into
  // km/h, so 50 gives 180.
  float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z) * 3.6f;
  if (gUnits) speed /= kKilometresPerMile;
  gHudLed.speed = speed;
  DrawSpeed(speed);

  const float rpm = std::clamp(GetViewedCarRpm(), 0.0f, 9999.0f);
  // Scaled so that 7000 revolutions reach the limit of 200: 0 gives 1, 3500 gives 100, and more
  // than 7000 stays at 200.
  gHudLed.revolutions = std::min(200, 1 + int32_t(rpm * 199.0f / 7000.0f));
  DrawRevolutionBars(rpm);

  DrawGear(car);
  // The panel and the race messages belong to phases 3 to 6 and stop once more laps are completed
  // than the race has.
  if (gRacePhase >= 3 && gRacePhase <= 6 && car->lapsCompleted <= gLapCount) {
    DrawRacePanel(car);
    HudDrawRaceMessages(car);
  }
  const bool countdown = gRacePhase == 2;
  if (countdown) HudDrawCountdown();
  HudDrawMissileAlert();
  HudDrawWrongWay(car);
  DrawPowerUps(car);
  DrawEnergyBar(car);
  DrawGunBar(car);
  HudCarMarkers(car);
  HudDrawMessageLine();

  // The Destroyer race's caption waits for the countdown's end: the figures
  // start large and would stand over it.
  if (!countdown && Installed(gServices.destroyerRace, "destroyerRace") && gServices.destroyerRace()) {
    N3D_FONT* mainFont = HudGetFont(HudFont::kMain);
    HudUseMaterial(gHudMaterials.text);
    HudText("Destroyer", 350.0f, gHudSpace.height - 120.0f, 30.0f, mainFont);
    HudText("track", 470.0f, gHudSpace.height - 150.0f, 30.0f, mainFont);
  }
}

void HudResetDemoFade() { gHud.demoFade = 0.0f; }
