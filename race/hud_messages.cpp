/*
 * Keeps the state behind a race's on-screen texts and draws them, along with the radar and the
 * markers over other players' cars. Outside events such as a network text, a missile lock or a lap
 * record are stored in gMessages; the draw functions read that state, run it down by drawn frames,
 * phase clock or displayed time left, and put the result on screen. HudResetMessages also fetches
 * the ghost paths, without which the radar has no outline. HudDrawRaceMessages records which
 * centre message it chose and HudDrawWrongWay places its line by that, so the first has to run
 * before the second in a frame.
 */
#include "race/hud_messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "engine/font.h"
#include "engine/material.h"
#include "engine/overlay.h"
#include "engine/render_state.h"
#include "engine/viewport.h"
#include "kernel/mob.h"
#include "math/cut_to_int.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/texts.h"
#include "platform/missing_service.h"
#include "race/car.h"
#include "race/hud.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/scene/object_slots.h"
#include "race/screen_effects.h"
#include "sound/audio_front.h"

namespace {

// An entry of the HUD service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "HUD", name);
}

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
// Counted in draws, not seconds: at 60 draws a second the message stays for five seconds.
constexpr int32_t kMessageFrames = 300;
// Characters without the terminator; the buffer is one longer.
constexpr size_t kMessageLength = 99;
constexpr float kMessageLineX = 25.0f;
constexpr float kMessageLineY = 130.0f;
constexpr float kMessageLineHeight = 9.0f;
constexpr float kPlacesListX = 504.0f;
constexpr float kScreenMargin = 5.0f;
constexpr float kMarkerTextHeight = 10.0f;
// Esc on the keyboard record.
constexpr uint32_t kKeyCommandEscape = 0x1000;

struct MessageState {
  char line[kMessageLength + 1] = {};
  int32_t lineFrames = 0;
  // The phase-clock moment at which the alert goes out. Zero means that no alert is up and the
  // next lock may sound.
  float lockWarningTime = 0.0f;
  float countdownMemory = 0.0f;
  // A value of the displayed time left, not of a running clock: the text blinks while the
  // countdown is still above it.
  float timeExtendEnd = 0.0f;
  int32_t lapRecordBanner = 0;
  bool placeLineStarted = false;
  double placeLineStart = 0.0;
  // Falls from 1 to 0 and drives both the transparency and the letter height of the place line.
  float placeLineFade = 1.0f;
  // Set when the fade has ended, so that neither the fade nor the place voice runs a second time.
  bool voiceLatch = false;
  uint8_t wrongWay = 0;
  // Seconds until the next test. It starts at zero, so the first frame with a time above zero
  // tests at once.
  float wrongWayRetest = 0.0f;
  // The radar's outline: the two ghost paths.
  const uint8_t* ghost[2] = {};
  // Numbers of samples, not bytes.
  int32_t ghostCount[2] = {};
} gMessages;

constexpr int kTextWrongWay = 433;

// A marker over another human player's car.
struct Marker {
  // Position and size are in HUD units. Both depths take the projection's inverse depth, so a
  // larger value is nearer.
  float x, y, depth, sortDepth, size;
  float colour[4];
  char text[64];
};
constexpr int kMarkerCount = 30;
// Entries from gMarkersMade onwards are leftovers of earlier draws and must not be read.
Marker gMarkers[kMarkerCount];
int32_t gMarkersMade = 0;
int32_t gCentreMessage = 0;

float Frac(float x) { return x - std::floor(x); }

void DrawCentred(const char* text, float y, float height, N3D_FONT* font) {
  HudText(text, HudCentredX(text, height, font), y, height, font);
}

}  // namespace

void HudResetMessages() {
  gMessages = MessageState{};
  // This has to follow the assignment above, which clears the pointers and counts. The radar reads
  // the samples straight from these pointers, so the paths must stay in memory while the HUD
  // draws.
  for (int line = 0; line < 2; ++line) gMessages.ghostCount[line] = GetGhostPath(line, &gMessages.ghost[line]);
  gMarkersMade = 0;
  gCentreMessage = 0;
}

int32_t HudMarkerCount() { return gMarkersMade; }
int32_t HudCentreMessage() { return gCentreMessage; }
bool HudWrongWay() { return gMessages.wrongWay != 0; }

void HudMessage(const char* text) {
  // A null text leaves the message that is showing, and its remaining frames, as they were.
  if (!text) return;
  std::strncpy(gMessages.line, text, kMessageLength);
  // strncpy writes no terminator when the text has 99 characters or more, so it is set by hand.
  gMessages.line[kMessageLength] = '\0';
  gMessages.lineFrames = kMessageFrames;
}

void HudClearMessage() {}

void HudLockWarning() {
  // While an alert stands, further locks neither sound nor lengthen it. HudDrawMissileAlert sets
  // the time back to zero, so a new alert depends on that function being drawn.
  if (gMessages.lockWarningTime != 0.0f) return;
  PlayEffect(nullptr, kSoundLockWarning, 0, 0, 0, 0, nullptr);
  gMessages.lockWarningTime = gPhaseClock + 1.0f;
}

// The count goes down only in draws during the first three seconds of a lap, in
// HudDrawRaceMessages.
void HudSetLapRecordBanner(int32_t frames) { gMessages.lapRecordBanner = frames; }

const char* HudMessageText() { return gMessages.line; }
int32_t HudMessageFrames() { return gMessages.lineFrames; }

// The clock from 2 to 6 s is turned into a remaining time whose whole part picks the digit and
// whose fraction drives size, height and transparency.
void HudDrawCountdown() {
  const float t = gPhaseClock;
  if (t < 2.0f) return;
  const float r = 6.0f - t;
  const int n = int(r);
  // The factor 1.5 leaves a gap between digits. At t = 2.2 the rest is 3.8, so n = 3 and f = 1.2
  // and nothing is drawn; at t = 2.5 f is 0.75 and the 3 appears, shrinking until t = 3.
  const float f = 1.5f * (r - float(n));
  // Past 6 s the rest is negative and f passes the first test, so the sign needs its own test to
  // end the display.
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
  // Cleared before any return, so that a draw without a message does not leave the last id for
  // HudDrawWrongWay and HudCentreMessage.
  gCentreMessage = 0;
  if (!car) return;
  N3D_FONT* mainFont = HudGetFont(HudFont::kMain);
  const float h = gHudSpace.height;
  // Time Extend while time was given this frame and for two seconds after.
  const float countdown = gDisplayedTimeLeft;
  // A countdown above the last draw's value means that time was added. Jumping from 5 to 35 sets
  // the end to 33, so the text blinks until the display has fallen there. The lap test keeps the
  // race's first time, which also rises from zero, from counting as an extension.
  if (countdown > gMessages.countdownMemory && car->lapsCompleted > 0) gMessages.timeExtendEnd = countdown - 2.0f;
  gMessages.countdownMemory = countdown;
  // Dividing by 0.2 and testing the fraction shows the text for a tenth of a second and hides it
  // for the next tenth.
  if (gMessages.timeExtendEnd > 0.0f && gMessages.timeExtendEnd < countdown && Frac(countdown / 0.2f) < 0.5f) {
    HudUseMaterial(gHudMaterials.bonus);
    // Above the Destroyer race's caption, which stands at H - 120.
    DrawCentred(GetText(kTextTimeExtend), h - 150.0f, 20.0f, mainFont);
  }
  if (car->lapsCompleted > gLapCount) return;
  int message = 0;
  // The lap messages stand for the first three seconds of a lap; lapsCompleted above zero keeps
  // them away from the start.
  const bool newLap = car->lapsCompleted > 0 && car->lapsCompleted <= gLapCount && car->lapTime < 3.0f;
  if (newLap) {
    if (gMessages.lapRecordBanner > 0) {
      message = kTextLapRecord;
      // Counted down even when the final-lap or finished text below replaces the banner.
      --gMessages.lapRecordBanner;
    }
    // From here on later tests overwrite earlier ones, so their order is the priority: record,
    // final lap, finished, destroyed. In a race of three laps, two completed give the final-lap
    // text and three the finished text.
    if (car->lapsCompleted == gLapCount - 1) message = kTextFinalLap;
    if (car->lapsCompleted == gLapCount) message = kTextFinished;
  }
  if (car->lapState == kLapStateFinished) message = kTextFinished;
  if (car->flags() & kCarWrecked) message = kTextDestroyed;
  gCentreMessage = message;
  if (!message) return;
  HudUseMaterial(gHudMaterials.bonus);
  DrawCentred(GetText(message), h / 2 + 50.0f, 25.0f, mainFont);
}

void HudDrawMissileAlert() {
  // Zero also passes this test, so the function simply returns when no alert was raised.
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
  // The line stands above the middle of the screen, where the countdown's
  // digits and the centre messages never reach, and a text too wide for
  // the screen (the line holds 99 characters) is made smaller to keep to it.
  N3D_FONT* font = HudGetFont(HudFont::kMain);
  const float height =
      HudFitHeight(gMessages.line, kMessageLineX, gHudSpace.width - kMessageLineX, kMessageLineHeight, font);
  HudText(gMessages.line, kMessageLineX, kMessageLineY, height, font);
  // The frame is used up by drawing; while the line is not drawn, its time stands still.
  --gMessages.lineFrames;
}

// Until the HUD is hidden, each draw reports the result to the post-race service again, draws the
// text and then steps the fade and the exit test.
void HudDrawPlaceLine(CarBase* car) {
  if (!car) return;
  const HudServices& services = GetHudServices();
  const bool wrecked = (car->flags() & kCarWrecked) != 0;
  const bool tooSlow = car->lapState == kLapStateOutOfTime;
  // Places count from one, list positions from zero.
  const int32_t place = gFinishList.IndexOf(car) + 1;
  if (!gMessages.placeLineStarted) {
    // The start is stamped on the first draw alone; stamping it again would keep the two seconds
    // below from ever running out.
    gMessages.placeLineStarted = true;
    gMessages.placeLineStart = gRaceTime;
  }
  if (Installed(services.postRaceCar, "postRaceCar")) services.postRaceCar(car, wrecked, tooSlow, place);

  char text[64];
  if (wrecked) {
    std::snprintf(text, sizeof text, "%s", GetText(kTextDestroyed));
  } else if (tooSlow) {
    std::snprintf(text, sizeof text, "%s", GetText(kTextTooSlow));
  } else {
    char ordinal[16];
    if (Installed(services.formatOrdinal, "formatOrdinal"))
      services.formatOrdinal(ordinal, sizeof ordinal, place);
    else
      std::snprintf(ordinal, sizeof ordinal, "%d", int(place));
    // The text from the database is itself the format string: it must hold exactly one %s, which
    // takes the ordinal.
    std::snprintf(text, sizeof text, GetText(kTextPlace), ordinal);
  }
  N3D_MATERIAL* fading = gHudMaterials.fadingText;
  if (fading) N3D_SetMaterialTransparency(fading, gMessages.placeLineFade);
  HudUseMaterial(fading);
  // The letters shrink from 140 to 40 units as the fade falls from 1 to 0.
  DrawCentred(text, gHudSpace.height / 2, 100.0f * gMessages.placeLineFade + 40.0f, HudGetFont(HudFont::kMain));

  if (!gMessages.voiceLatch) {
    // A fixed step per draw, so the fade takes about ten draws whatever the frame rate.
    gMessages.placeLineFade -= 0.1f;
    if (gMessages.placeLineFade < 0.0f) {
      gMessages.placeLineFade = 0.0f;
      gMessages.voiceLatch = true;
      // The voice is for a real finish only. Third place plays effect 45, and the range test keeps
      // the number within effects 43 to 63.
      if (!wrecked && !tooSlow && place >= 1 && place <= 21)
        PlayEffectAlways(nullptr, kSoundPlaceVoiceBase + place, 0, 0, 2, 0, nullptr);
    }
  }
  // A pause opened in the frame the race ended keeps the display up until
  // the race goes on: the results never start under a paused race.
  if (gPaused) return;
  // The race clock is compared, not the number of draws. Leaving hides the HUD even when the
  // service that begins the post-race pages is not installed.
  if (IsKeyDown(kKeyCommandEscape) || gRaceTime - gMessages.placeLineStart > 2.0) {
    HudSetVisible(false);
    gSceneCarryOver = 0;
    if (Installed(services.beginPostRace, "beginPostRace")) services.beginPostRace();
  }
}

// The test runs every 1.5 s and its result is kept between tests, so the warning does not flicker
// when a car is near the limits.
void HudDrawWrongWay(const CarBase* car) {
  if (!car) return;
  gMessages.wrongWayRetest -= gFrameTime;
  if (gMessages.wrongWayRetest < 0.0f) {
    gMessages.wrongWayRetest = 1.5f;
    const RailTracker& tracker = car->rail;
    const int32_t i = CutToInt(tracker.index, -1);
    // Cleared first, so a car without a line or with an index outside it gets no warning.
    gMessages.wrongWay = 0;
    if (tracker.samples && i >= 0 && i < tracker.count) {
      RailSample sample;
      // The samples are held as raw bytes; copying one out avoids reading it through a pointer
      // that may not be aligned.
      std::memcpy(&sample, tracker.samples + size_t(i) * sizeof(RailSample), sizeof sample);
      Mat3 line;
      QuatToMatrix3(line, sample.orientation);
      const Vec3 along{line.m[0], line.m[1], line.m[2]};
      const Vec3 forward{car->body.matrix.m[0], car->body.matrix.m[1], car->body.matrix.m[2]};
      const Vec3& v = car->body.velocity;
      const float facing = along.x * forward.x + along.y * forward.y + along.z * forward.z;
      const float moving = along.x * v.x + along.y * v.y + along.z * v.z;
      // Both directions have length one, so facing is a cosine and -0.5 means turned more than 120
      // degrees away. The second test spares a car that stands still after a spin, whose moving is
      // 0.
      gMessages.wrongWay = facing < -0.5f && moving < -0.5f;
    }
  }
  // The pause menu hides the text but leaves the result for HudWrongWay.
  if (!gMessages.wrongWay || gPauseMenuOpen) return;
  HudUseMaterial(gHudMaterials.text);
  // The warning takes the centre message's place; while a lap's message
  // stands there, it goes above the missile alert's line instead of over it.
  const float y = gHudSpace.height / 2 + (gCentreMessage ? 0.0f : 50.0f);
  DrawCentred(GetText(kTextWrongWay), y, 25.0f, HudGetFont(HudFont::kMain));
}

namespace {

// The overlay pen works in a 640 x 480 screen scaled to the viewport, its y
// up the screen; this takes HUD coordinates to it. False for no viewport.
bool ToPen(float x, float y, float* penX, float* penY) {
  const float vw = gHudSpace.width * gHudSpace.sx, vh = gHudSpace.height * gHudSpace.sy;
  // Also keeps the divisions below from dividing by zero.
  if (vw <= 0.0f || vh <= 0.0f) return false;
  *penX = x * gHudSpace.sx * 640.0f / vw;
  *penY = (vh - y * gHudSpace.sy) * 480.0f / vh;
  return true;
}

// The radar's view of the world around the viewed car.
struct RadarFrame {
  // cx, cy is the radar's centre in HUD units, px, py the viewed car in the world and fx, fy its
  // level heading, which must have length one or the scale is wrong.
  float cx, cy, px, py, fx, fy;
  void Place(float qx, float qy, float* x, float* y) const {
    // The offset is turned by the heading and scaled by 60 / 1000, so a car 500 world units away
    // stands 30 HUD units from the centre.
    const float dx = qx - px, dy = qy - py;
    *x = cx + 60.0f * (dx * fy - dy * fx) / 1000.0f;
    *y = cy + 60.0f * (dx * fx + dy * fy) / 1000.0f;
  }
};

}  // namespace

void HudCarMarkers(const CarBase* car) {
  gMarkersMade = 0;
  if (!car || !car->bodyMob) return;
  const Mob* mob = car->bodyMob;
  RadarFrame radar;
  radar.cx = gHudSpace.width - 100.0f;
  radar.cy = 120.0f;
  radar.px = mob->position[0];
  radar.py = mob->position[1];
  Mat3 m;
  QuatToMatrix3(m, Quat{mob->orientation[0], mob->orientation[1], mob->orientation[2], mob->orientation[3]});
  // The heading is flattened to the ground plane and brought back to length one; a car pointing
  // straight up or down has none and takes (0, 1) instead.
  const float length = std::sqrt(m.m[0] * m.m[0] + m.m[1] * m.m[1]);
  radar.fx = length > 0.0f ? m.m[0] / length : 0.0f;
  radar.fy = length > 0.0f ? m.m[1] / length : 1.0f;

  // The outline of the track: every 50th sample of each ghost path.
  HudUseMaterial(gHudMaterials.shape);
  const float outline[4] = {1, 1, 1, 0.7f};
  for (int line = 0; line < 2; ++line) {
    for (int32_t i = 0; i < gMessages.ghostCount[line]; i += 50) {
      RailSample sample;
      std::memcpy(&sample, gMessages.ghost[line] + size_t(i) * sizeof(RailSample), sizeof sample);
      float x, y;
      radar.Place(sample.position.x, sample.position.y, &x, &y);
      float penX, penY;
      if (!ToPen(x, y, &penX, &penY)) continue;
      // The first sample places the pen and the others draw from it. ToPen depends on the viewport
      // alone, so it fails for all samples or for none, and a line never lacks its start.
      if (i == 0)
        N3D_MoveTo2D(penX, penY);
      else
        N3D_LineTo2D(penX, penY, outline);
    }
  }

  // The dots: the leader, the local car and the other humans over the rest.
  const float sx = gHudSpace.sx;
  float camera[3];
  GetCameraPosition(camera);
  const int32_t count = GetRunningOrderCount();
  // Pass 0 draws the ordinary cars and pass 1 the leader and the human players, so that the latter
  // lie on top where dots overlap.
  for (int pass = 0; pass < 2; ++pass) {
    // Indexed by place from one, hence the extra element. Both arrays start empty in each pass and
    // are filled in the second alone, so the list is drawn once.
    int32_t places[kGridEntrants + 1] = {};
    const CarBase* placed[kGridEntrants + 1] = {};
    for (int32_t i = 0; i < count; ++i) {
      const CarBase* other = GetCarAtRacePosition(i);
      if (!other || (other->flags() & (kCarWrecked | kCarHandedOver))) continue;
      const bool top = i == 0 || (other->flags() & (kCarLocalPlayer | kCarOtherHuman));
      if (int(top) != pass || !other->bodyMob) continue;
      float colour[4] = {1, 1, 1, 0.4f};
      if (i == 0) colour[0] = 1, colour[1] = 0, colour[2] = 0, colour[3] = 0.75f;
      // Paint comes after the leader's red, so a leading human keeps his own colour; the local car
      // then blinks black over either.
      if (other->flags() & (kCarLocalPlayer | kCarOtherHuman)) std::memcpy(colour, other->paint, sizeof colour);
      if ((other->flags() & kCarLocalPlayer) && Frac(gPhaseClock / 0.4f) < 0.5f)
        colour[0] = colour[1] = colour[2] = 0, colour[3] = 1;
      float x, y;
      radar.Place(other->bodyMob->position[0], other->bodyMob->position[1], &x, &y);
      HudUseMaterial(gHudMaterials.shape);
      if (i == 0) {
        // A larger black triangle beneath gives the leader's dot a rim.
        const float black[4] = {0, 0, 0, 1};
        HudTriangle(x - 3, y - 3, x, y + 3, x + 3, y - 3, black, black, black);
      }
      HudTriangle(x - 2, y - 2, x, y + 2, x + 2, y - 2, colour, colour, colour);

      // Another human player's car: its place for the list and its marker.
      if (pass != 1 || !(other->flags() & kCarOtherHuman) || (other->flags() & 0x100)) continue;
      const int32_t place = other->racePosition + 1;
      if (place >= 1 && place <= kGridEntrants) {
        // Entered before the projection is tried, so a car out of view still appears in the list.
        places[place] = place;
        placed[place] = other;
      }
      float px, py, inverseDepth;
      if (!gRaceViewport || gMarkersMade >= kMarkerCount ||
          !N3D_ProjectPoint(gRaceViewport, other->bodyMob->position, &px, &py, &inverseDepth))
        continue;
      const float dx = other->bodyMob->position[0] - camera[0], dy = other->bodyMob->position[1] - camera[1],
                  dz = other->bodyMob->position[2] - camera[2];
      const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
      // A car this close gets no marker; the limit also keeps the division below away from zero.
      if (distance <= 5.0f) continue;
      Marker& marker = gMarkers[gMarkersMade++];
      // Size falls with distance: in a HUD 640 units wide, a car 32 units away gets 10.
      marker.size = 0.5f * gHudSpace.width / distance;
      marker.x = px / sx;
      // The projection's y runs up the screen; HUD y runs down it.
      marker.y = (gHudSpace.top - py) / gHudSpace.sy + 3.0f * marker.size;
      marker.depth = marker.sortDepth = inverseDepth;
      std::memcpy(marker.colour, other->paint, sizeof marker.colour);
      marker.colour[3] = 0.75f;
      const char* name = other->playerSlot ? other->playerSlot->name : "";
      // The first character of the name is not shown. The test for an empty name keeps the read
      // from starting past the terminator.
      std::snprintf(marker.text, sizeof marker.text, "%s", name[0] ? name + 1 : "");
    }
    // The list of the other human players by place.
    int k = 0;
    for (int place = 1; place <= kGridEntrants; ++place) {
      if (!places[place] || !placed[place]) continue;
      // Rows are counted apart from places, so places 2 and 7 stand on neighbouring lines.
      ++k;
      const char* name = placed[place]->playerSlot ? placed[place]->playerSlot->name : "";
      char text[80];
      std::snprintf(text, sizeof text, "%d %s", place, name[0] ? name + 1 : "");
      // A place whose name is too long for the room beside the radar is made
      // smaller to end by the screen's edge.
      N3D_FONT* font = HudGetFont(HudFont::kMain);
      const float height = HudFitHeight(text, kPlacesListX, gHudSpace.width - kScreenMargin, 12.0f, font);
      HudText(text, kPlacesListX, 200.0f + 16.0f * float(k), height, font);
    }
  }

  // The markers, the farthest first.
  int order[kMarkerCount];
  std::iota(order, order + gMarkersMade, 0);
  // The smallest inverse depth is the farthest car, so nearer markers are painted over it.
  std::sort(order, order + gMarkersMade,
            [](int a, int b) { return gMarkers[a].sortDepth < gMarkers[b].sortDepth; });
  for (int n = 0; n < gMarkersMade; ++n) {
    const Marker& marker = gMarkers[order[n]];
    N3D_SetOverlayDepth(marker.depth, 0);
    HudUseMaterial(gHudMaterials.shape);
    const float s = marker.size;
    HudTriangle(marker.x - s, marker.y + s, marker.x + s, marker.y + s, marker.x, marker.y - s, marker.colour,
                marker.colour, marker.colour);
    HudUseMaterial(gHudMaterials.secondText);
    // The name stands under its car's triangle; for a car at the screen's
    // right or bottom edge it is moved in to be read whole.
    N3D_FONT* font = HudGetFont(HudFont::kSmall);
    const float wide = N3D_TextWidth2D(marker.text, kMarkerTextHeight, font);
    // With a HUD 640 wide and a name 80 wide, a marker at 600 has its name moved to 560. The outer
    // maximum makes a name wider than the screen start at the left edge.
    const float x = std::max(0.0f, std::min(std::trunc(marker.x), std::floor(gHudSpace.width - wide)));
    const float y = std::max(0.0f, std::min(std::trunc(marker.y + 10.0f), gHudSpace.height - kMarkerTextHeight));
    HudText(marker.text, x, y, kMarkerTextHeight, font);
  }
  // Puts the overlay depth back, or what is drawn next would take the last marker's.
  N3D_SetOverlayDepth(1.0f, 0);
}
