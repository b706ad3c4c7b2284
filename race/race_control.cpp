#include "race/race_control.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fs/stream.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/data_paths.h"
#include "kernel/frame_timing.h"
#include "kernel/texts.h"
#include "net/net_game.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"
#include "race/car.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_scene.h"
#include "race/racing_line.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "sound/audio_front.h"
#include "sound/chorus.h"
#include "video/fmv.h"

namespace {

// An entry of the race control service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "race control", name);
}

}  // namespace

int32_t gRacePhase = kRacePhaseLoading;
float gPhaseClock = 0.0f;
int32_t gTrackNumber = 0;
int32_t gLapCount = 0;
float gRaceBestLap = FLT_MAX;
float gFirstFinishTime = 0.0f;
float gAiStartTimer = 0.0f;
float gMainLineLength = 0.0f;
int32_t gHumanCarsAdded = 0;
int32_t gHumanCarsFinished = 0;
int32_t gHumanCarsRemoved = 0;
int32_t gIntroFrameCount = 0;
FinishList gFinishList = {};

namespace {

RaceControlServices gServices;

// The three running orders share one count.
CarBase* gRaceOrder[kRunningOrderSize];
CarBase* gTrackOrder[kRunningOrderSize];
CarBase* gEntryList[kRunningOrderSize];
int32_t gOrderCount = 0;
// One latch per countdown cue (3, 2, 1, go).
uint8_t gCountdownCues[4];
// A track video that failed (missing, or damaged) is tried again only after
// this long, so that its file is not opened nor its buffers made every
// frame; the video layer logs each failure once a race.
constexpr float kTrackVideoRetrySeconds = 5.0f;
float gTrackVideoWait = 0.0f;

constexpr float kIntroSeconds = 3.0f;
constexpr float kCountdownSeconds = 6.0f;
constexpr int32_t kIntroPreloadFrame = 15;
constexpr float kAiStartSeconds = 17.0f;
constexpr int32_t kRaceLaps = 2;
constexpr int32_t kCameraTrackside = 10;
constexpr int32_t kCameraIntro = 4;
constexpr int32_t kCameraFinish = 3;
constexpr uint32_t kKeyEscape = 0x1000;
constexpr float kTwoThirds = 0.6666667f;
constexpr float kMinimumLapSeconds = 20.0f;
constexpr int32_t kLostRetryFrames = 8;
constexpr int32_t kLostFramesBeforeRespawn = 127;
constexpr float kRepairPerFrame = 2.0f;
constexpr int32_t kSoundPriorityHighest = 0x7FFFFFFF;
constexpr int32_t kSoundPriorityRace = 70;
constexpr int32_t kSoundRespawn = 35;
constexpr int32_t kSoundFirstLap = 41;
constexpr int32_t kSoundFirstLapRecord = 42;
constexpr int32_t kCountdownSounds[4] = {40, 39, 38, 37};  // by n = 0..3
constexpr int32_t kTextDestroyed = 519;
constexpr int32_t kDemoMusicTrack = 12;

bool IsHuman(const CarBase* car) { return (car->flags() & kCarHuman) != 0; }
bool IsLocalPlayer(const CarBase* car) { return (car->flags() & kCarLocalPlayer) != 0; }
bool HasLostFit(const CarBase* car) { return (car->flags() & kCarLostFit) != 0; }

void ViewCameraMode(int32_t mode) {
  if (Installed(gServices.selectCameraMode, "selectCameraMode")) gServices.selectCameraMode(mode);
}
void AllowCameraSwitch(bool on) {
  if (Installed(gServices.enableCameraSwitch, "enableCameraSwitch")) gServices.enableCameraSwitch(on);
}
void EndLocalPlayerRace() {
  if (Installed(gServices.endRaceForPlayer, "endRaceForPlayer")) gServices.endRaceForPlayer();
}

void PlaySound2D(int32_t sound, int32_t priority, int32_t category) {
  uint32_t handle = 0;
  PlayEffect(&handle, sound, 0, priority, category, 0, nullptr);
}

// The race outside network play: the intro camera in the demo race, else the
// view the player last cycled to.
void TellRaceStart() {
  if (gRaceSelection.IsNetworkGame() && Installed(gServices.netOnRaceStart, "netOnRaceStart")) {
    gServices.netOnRaceStart();
    return;
  }
  ViewCameraMode(gDemoRace ? kCameraIntro : gRaceSelection.cameraView);
}

// Where a car stands in an order, or -1.
int32_t FindInOrder(CarBase* const* order, const CarBase* car) {
  for (int32_t i = 0; i < gOrderCount; ++i) {
    if (order[i] == car) return i;
  }
  return -1;
}

// Takes the car out of an order: the cars after it move up and their index
// field follows; the freed last entry is cleared.
void RemoveFromOrder(CarBase** order, int32_t at, int32_t CarBase::*indexField) {
  for (int32_t i = at; i + 1 < gOrderCount; ++i) {
    order[i] = order[i + 1];
    if (order[i]) order[i]->*indexField = i;
  }
  order[gOrderCount - 1] = nullptr;
}

// One selection-sort pass: each place takes the best of the later cars that
// still fit their line; a car that has lost its fit keeps its place.
template <typename Key>
void SelectionSort(CarBase** order, int32_t CarBase::*indexField, Key key) {
  for (int32_t i = 0; i < gOrderCount; ++i) {
    CarBase* here = order[i];
    if (!here) continue;
    int32_t best = i;
    for (int32_t j = i + 1; j < gOrderCount; ++j) {
      CarBase* other = order[j];
      if (!other || HasLostFit(other) || HasLostFit(order[best])) continue;
      if (key(other) > key(order[best])) best = j;
    }
    if (!HasLostFit(here) && best != i) {
      order[i] = order[best];
      order[best] = here;
    }
    order[i]->*indexField = i;
  }
}

// The nearest non-empty entry of the track order `steps` places away.
CarBase* TrackNeighbour(const CarBase* car, int32_t direction) {
  if (!car || gOrderCount <= 0) return nullptr;
  int32_t i = car->trackOrderIndex;
  for (int32_t step = 0; step < gOrderCount; ++step) {
    i = (i + direction + gOrderCount) % gOrderCount;
    if (gTrackOrder[i]) return gTrackOrder[i];
  }
  return nullptr;
}

void RestartTrackVideo() {
  if (FmvIsPlaying()) return;
  if (FmvTakeFailure()) gTrackVideoWait = kTrackVideoRetrySeconds;
  if (gTrackVideoWait > 0.0f) {
    gTrackVideoWait -= gFrameTime;
    return;
  }
  // The record's name field is not terminated when it is 16 characters long.
  const char* field = gGameDb.GetTrackFmvName(gGameDb.GetCurrentTrack());
  if (!field || !field[0]) return;
  char name[sizeof(TrackInfo{}.fmvName) + 1] = {};
  std::memcpy(name, field, sizeof(TrackInfo{}.fmvName));
  const float scale[16] = {0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1.0f};
  FmvSetSceneMatrix(scale);
  FmvOpenInScene(FmvPath(name));
}

void PlayCountdownCue() {
  if (gPhaseClock <= 2.0f) return;
  float rem = kCountdownSeconds - gPhaseClock;
  int32_t n = int32_t(rem);
  if (n < 0 || n > 3 || (rem - float(n)) * 1.5f >= 1.0f || gCountdownCues[n]) return;
  gCountdownCues[n] = 1;
  PlaySound2D(kCountdownSounds[n], kSoundPriorityHighest, SOUND_CAT_EFFECTS2);
}

// A human car crossed the line on its last lap.
void CarFinished(CarBase* car) {
  gFinishList.Add(car, gPhaseClock, 1);
  if (!IsHuman(car)) return;
  if (Installed(gServices.ledShowIdle, "ledShowIdle")) gServices.ledShowIdle();
  gHumanCarsFinished += 1;
  if (gFirstFinishTime == 0.0f) gFirstFinishTime = gPhaseClock;
  if (gRaceSelection.IsNetworkGame()) return;
  if (gRacePhase != kRacePhaseFinished) {
    SetRacePhase(kRacePhaseFinished);
    EndLocalPlayerRace();
  }
  ViewCameraMode(kCameraFinish);
}

// A completed lap: its time, the lap record and the lap's allowance.
void LapDone(CarBase* car) {
  float t = car->lapTime;
  car->flags() &= ~kCarNewLapRecord;
  if (t < car->bestLap) car->bestLap = t;
  GiveTimeAllowance(car, false);
  if (IsLocalPlayer(car)) {
    bool firstLap = car->lapsCompleted == 0;
    if (t < gRaceSelection.recordTime[0] && car->lapState != kLapStateFinished) {
      gRaceSelection.recordTime[0] = t;
      gRaceBestLap = t;
      car->flags() |= kCarNewLapRecord;
      if (firstLap) PlaySound2D(kSoundFirstLapRecord, kSoundPriorityRace, SOUND_CAT_EFFECTS);
    } else if (firstLap) {
      PlaySound2D(kSoundFirstLap, kSoundPriorityRace, SOUND_CAT_EFFECTS);
    }
  }
  if (car->lapsCompleted >= 0 && car->lapsCompleted < kCarLapTimes) {
    car->lapTimes[car->lapsCompleted] = t;
  }
  car->lapsCompleted += 1;
  if (car->lapsCompleted == gLapCount) car->lapState = kLapStateFinished;
  car->lastLap = t;
  car->lapTime = 0.0f;
}

// The car's line sections: the repair lane's kinds are taken once the car
// has reached their marker.
void UpdateSection(CarBase* car) {
  if (!(car->rail.index >= 0.0f) || !Installed(gServices.getRacingLine, "getRacingLine") ||
      !Installed(gServices.getRacingLineCount, "getRacingLineCount"))
    return;
  const RailSection* sections = gServices.getRacingLine(car->rail.line);
  int32_t count = gServices.getRacingLineCount(car->rail.line);
  if (!sections || count <= 0) return;
  // An index past every section (also one too large for a sample number)
  // counts as the first.
  int32_t s = RailSectionNumber(car->rail.index);
  if (s < 0 || s >= count) s = 0;
  if (s != car->sectionIndex) {
    if (s > 0 && sections[s - 1].kind != car->sectionKind) s -= 1;
    car->sectionIndex = s;
  }
  const RailSection& section = sections[car->sectionIndex];
  if (section.kind == car->sectionKind) return;
  switch (section.kind) {
    case RAIL_SECTION_MAIN:
    case RAIL_SECTION_LANE:
      car->sectionKind = section.kind;
      break;
    case RAIL_SECTION_SHARED:
    case RAIL_SECTION_LANE_END:
      if (car->rail.index >= section.markerValue) car->sectionKind = section.kind;
      break;
    case RAIL_SECTION_LANE_MIDDLE:
      if (car->rail.index >= section.markerValue) {
        car->sectionKind = section.kind;
        car->flags() |= kCarPassedLaneMiddle;
      }
      break;
    default:
      break;
  }
}

// Where along the move from a to b (x and y) it crosses the lap line; false
// unless both crossing parameters lie strictly between 0 and 1.
bool CrossesLapLine(const Vec3& a, const Vec3& b, float* t) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float ex = gLapLineRight.x - gLapLineLeft.x, ey = gLapLineRight.y - gLapLineLeft.y;
  float denom = dx * ey - dy * ex;
  if (denom == 0.0f) return false;
  float wx = gLapLineLeft.x - a.x, wy = gLapLineLeft.y - a.y;
  float along = (wx * ey - wy * ex) / denom;
  float across = (wx * dy - wy * dx) / denom;
  if (!(along > 0.0f && along < 1.0f && across > 0.0f && across < 1.0f)) return false;
  *t = along;
  return true;
}

// Every 8th lost frame the car is looked for on the lane and the main line
// in turn; after 128 lost frames a computer car is put back.
void RetryLostFit(CarBase* car) {
  RailTracker& rail = car->rail;
  if (!HasLostFit(car)) {
    rail.lostFrames = 0;
    return;
  }
  int32_t n = rail.lostFrames;
  if (n >= 0 && n % kLostRetryFrames == 0 && !(car->flags() & kCarRespawning) &&
      Installed(gServices.railLocate, "railLocate")) {
    int32_t line = (n / kLostRetryFrames) % 2 == 0 ? 1 : 0;
    float index = 0.0f;
    if (gServices.railLocate(line, car->body.centre, &index)) {
      rail.line = line;
      rail.count = GetGhostPath(line, &rail.samples);
      rail.index = index;
    }
  }
  rail.lostFrames += 1;
  if (rail.lostFrames > kLostFramesBeforeRespawn && Installed(gServices.aiForceRespawn, "aiForceRespawn")) {
    gServices.aiForceRespawn(car);
  }
}

void UpdateRepairZone(CarBase* car) {
  const RailTracker& rail = car->rail;
  bool inside = rail.line == 1 && rail.index > gRepairZoneStart && rail.index < gRepairZoneEnd &&
                !HasLostFit(car);
  if (!inside) {
    car->flags() &= ~kCarInRepairZone;
    return;
  }
  car->flags() |= kCarInRepairZone;
  if ((gFrameCounter & 1) == 0 || !Installed(gServices.getCarMaxEnergy, "getCarMaxEnergy")) return;
  float maximum = float(gServices.getCarMaxEnergy(car));
  if (car->energy < maximum) car->energy = std::fmin(car->energy + kRepairPerFrame, maximum);
}

// Race distance: laps x main-line length + the place on the lap. The place
// is the sample index, or the index a lap back or a lap on, whichever puts
// the car nearest its race distance of the last frame: the distance never
// jumps. A car behind the start of its lap (on the grid behind the line, or
// backing away from it after the green light, however far) reads behind
// the start, and one past the line's first sample short of its lap line
// reads at the end of its lap. The lap progress follows the place, kept
// from jumping back, only while the car is on its lap.
void UpdateRaceDistance(CarBase* car) {
  float n = gMainLineLength;
  float s = car->rail.index;
  if (car->rail.line == 1) s = gLaneToMainSlope * car->rail.index + gLaneToMainOffset;
  if (n > 0.0f) {
    const float lapStart = float(car->lapsCompleted) * n;
    const float nearest = std::round((car->raceDistance - lapStart - s) / n);
    const float shift = std::isfinite(nearest) ? std::clamp(nearest, -1.0f, 1.0f) : 0.0f;
    if (shift == 0.0f) {
      float p = s / n;
      if (car->lapProgress < p && car->lapProgress - p > -0.5f) car->lapProgress = p;
    }
    s += shift * n;
  }
  car->raceDistance = float(car->lapsCompleted) * n + s;
}

// The time table entry at base, or 0 past the table's end (the record
// tracks and the last class have no entry of the next track).
int32_t TimeTableAt(int32_t base) {
  constexpr int32_t kEntries = kTimeTableClasses * kTimeTablePairs * 2;
  if (base < 0 || base >= kEntries) {
    platform::DebugPrintf("Race control: time table entry %d outside the table\n", base);
    return 0;
  }
  const int32_t* table = &gRaceSelection.timeTables[0][0][0];
  return table[base];
}

}  // namespace

void SetRaceControlServices(const RaceControlServices& services) { gServices = services; }
const RaceControlServices& GetRaceControlServices() { return gServices; }

FinishEntry* FinishList::GetEntry(int32_t i) {
  return i >= 0 && i < kFinishListEntries ? &entries[i] : nullptr;
}

int32_t FinishList::IndexOf(const CarBase* car) const {
  if (!car) return -1;
  for (int32_t i = 0; i < kFinishListEntries; ++i) {
    const CarBase* listed = entries[i].car;
    if (listed && (listed == car || listed->entrantNumber == car->entrantNumber)) return i;
  }
  return -1;
}

void FinishList::Add(CarBase* car, float time, uint8_t finished) {
  if (!car || IndexOf(car) >= 0) return;
  // The front stops where the removed cars' places begin.
  if (filled < 0 || filled >= kFinishListEntries || entries[filled].car) {
    platform::DebugPrintf("Race control: finish list full, car not placed\n");
    return;
  }
  entries[filled].car = car;
  entries[filled].finished = finished;
  filled += 1;
  car->finishTime = time;
}

namespace {

unsigned gRefusalsAtLoad = 0;
bool gRaceNotGiven = false;

// The files of a paid race that the system refused to open since its load
// began: the race is not given (the front end told once).
bool RaceFilesRefused() {
  const DiskOpenRefusals now = DiskOpenRefusalsSoFar();
  if (gDemoRace || now.count == gRefusalsAtLoad) return false;
  if (!gRaceNotGiven) {
    gRaceNotGiven = true;
    if (Installed(gServices.raceNotGiven, "raceNotGiven")) gServices.raceNotGiven(std::strerror(now.error));
  }
  return true;
}

}  // namespace

void RaceFilesLoadStart() {
  gRefusalsAtLoad = DiskOpenRefusalsSoFar().count;
  gRaceNotGiven = false;
}

void SetRacePhase(int32_t phase) {
  if (phase == kRacePhaseFinished) {
    gRacePhase = kRacePhaseFinished;
    AllowCameraSwitch(false);
    ViewCameraMode(kCameraTrackside);
    gNetGame.OnRaceFinished();
    for (int32_t i = 0; i < gOrderCount; ++i) {
      CarBase* car = gRaceOrder[i];
      if (car && gFinishList.IndexOf(car) < 0) gFinishList.Add(car, gPhaseClock, 0);
    }
    return;
  }
  switch (gRacePhase) {
    case kRacePhaseLoading:
      if (phase != kRacePhaseIntro) return;
      if (Installed(gServices.uiFadeOutPage, "uiFadeOutPage")) gServices.uiFadeOutPage();
      if (!gDemoRace) {
        PlayMusicTrack(gRaceSelection.GetTrackNumber() + 1);
      } else if (gDemoSound == 1) {
        SetEffectVolumes(1);
        int32_t counter =
            Installed(gServices.attractDemoCounter, "attractDemoCounter") ? gServices.attractDemoCounter() : 0;
        if (counter % 3 == 1) PlayMusicTrack(kDemoMusicTrack);
      } else {
        CHORUS_SetEnabled(0);
      }
      gRaceTime = 0.0;
      gRacePhase = kRacePhaseIntro;
      gIntroFrameCount = 0;
      return;
    case kRacePhaseIntro:
      if (phase == kRacePhaseCountdown) {
        if (RaceFilesRefused()) return;
        platform::DebugOutput(gDemoRace ? "Race: the countdown of the attract demo\n" : "Race: the countdown\n");
        AllowCameraSwitch(true);
        gRacePhase = kRacePhaseCountdown;
        uint32_t track = gGameDb.GetCurrentTrack();
        gTrackNumber = int32_t(track);
        gLapCount = kRaceLaps;
        gRaceBestLap = gGameDb.GetTrackLapRecord(track);
        gGameDb.SetTrackPathLength(track, uint32_t(GetRailSampleCount(0)));
      }
      TellRaceStart();
      return;
    case kRacePhaseCountdown:
      if (phase != kRacePhaseGreen) return;
      gRaceTime = 0.0;
      gRacePhase = kRacePhaseGreen;
      platform::DebugOutput("Race: green light\n");
      return;
    case kRacePhaseGreen:
      if (phase == kRacePhaseRacing) gRacePhase = kRacePhaseRacing;
      return;
    case kRacePhaseRacing:
      if (phase == kRacePhaseLastLap) gRacePhase = kRacePhaseLastLap;
      return;
    default:
      return;
  }
}

void EndRace() {
  if (gRacePhase == kRacePhaseFinished) return;
  SetRacePhase(kRacePhaseFinished);
  EndLocalPlayerRace();
}

uint32_t RaceTaskStart(Process* p) {
  gPhaseClock = 0.0f;
  gTrackVideoWait = 0.0f;
  gFirstFinishTime = 0.0f;
  gAiStartTimer = kAiStartSeconds;
  if (Installed(gServices.resetAiHandOvers, "resetAiHandOvers")) gServices.resetAiHandOvers();
  gMainLineLength = float(GetRailSampleCount(0));
  for (int i = 0; i < kRunningOrderSize; ++i) {
    gRaceOrder[i] = nullptr;
    gTrackOrder[i] = nullptr;
    gEntryList[i] = nullptr;
  }
  gOrderCount = 0;
  gHumanCarsAdded = 0;
  gHumanCarsFinished = 0;
  gHumanCarsRemoved = 0;
  gFinishList = FinishList{};
  gFinishList.carsInRace = CountRaceCars();
  gFinishList.backIndex = gFinishList.carsInRace - 1;
  for (uint8_t& cue : gCountdownCues) cue = 0;
  ProcessSetFunction(p, RaceTask);
  return ProcessWait(p, PROCESS_TIMER, 0, 1);
}

uint32_t RaceTask(Process* p) {
  if (p->wakeBits & PROCESS_STOPPING) {
    gOrderCount = 0;
    gHumanCarsAdded = 0;
    gHumanCarsFinished = 0;
    gHumanCarsRemoved = 0;
    return 0;
  }
  if (gRacePhase == kRacePhaseCountdown) PlayCountdownCue();
  switch (gRacePhase) {
    case kRacePhaseIntro:
      if (gIntroFrameCount == kIntroPreloadFrame) {
        PreloadAllTextures();
        SetRenderPassEnabled(1, true);
      }
      gIntroFrameCount += 1;
      if (!gDemoRace) {
        ViewCameraMode(kCameraIntro);
      } else {
        ViewCameraMode(kCameraTrackside);
        AllowCameraSwitch(false);
      }
      gPhaseClock += gFrameTime;
      if (gPhaseClock >= kIntroSeconds) {
        SetRacePhase(kRacePhaseCountdown);
        gPhaseClock = 0.0f;
        gFrameCounter = 0;
        ApplyFrameRateSettings();
        SetRenderPassEnabled(2, false);
      }
      break;
    case kRacePhaseCountdown:
      RestartTrackVideo();
      gPhaseClock += gFrameTime;
      if (gPhaseClock >= kCountdownSeconds) {
        SetRacePhase(kRacePhaseGreen);
        gPhaseClock = 0.0f;
        ApplyFrameRateSettings();
      }
      break;
    case kRacePhaseGreen:
    case kRacePhaseRacing:
    case kRacePhaseLastLap:
      RestartTrackVideo();
      gPhaseClock += gFrameTime;
      gAiStartTimer = std::fmax(gAiStartTimer - gFrameTime, 0.0f);
      break;
    case kRacePhaseFinished:
      SetRenderPassEnabled(2, true);
      break;
    default:
      break;
  }
  if (gRacePhase >= kRacePhaseIntro && gRacePhase <= kRacePhaseFinished) SortRunningOrder();
  if (IsKeyDown(kKeyEscape) && !gPauseMenuOpen) {
    // Once the viewed car's race is over its finish display shows, and Esc
    // there leads on to the results: a race that is over is not paused.
    const CarBase* viewed = GetPlayerCar();
    if (gDemoRace) {
      if (Installed(gServices.endDemoRace, "endDemoRace")) gServices.endDemoRace();
    } else if (gSceneCarryOver && gRacePhase != kRacePhaseIntro && !(viewed && IsCarOutOfPlay(viewed))) {
      if (Installed(gServices.openPause, "openPause")) gServices.openPause(1);
    }
  }
  if (Installed(gServices.setLeadGap, "setLeadGap")) gServices.setLeadGap();
  return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
}

void UpdateCarProgress(CarBase* car) {
  if (!car) return;
  UpdateSection(car);
  const Vec3 centre = car->body.centre;
  float t = 0.0f;
  if (car->lapProgress > kTwoThirds && gRacePhase > kRacePhaseCountdown &&
      car->lapState != kLapStateFinished && car->lapState != kLapStateOutOfTime &&
      CrossesLapLine(car->previousCentre, centre, &t)) {
    car->lapTime -= gFrameTime * t;
    LapCompleted(car);
    car->lapProgress = 0.0f;
    car->lapTime += gFrameTime * t;
  }
  car->previousCentre = centre;
  if (IsHuman(car)) {
    car->timeLeft -= gFrameTime;
    if (car->timeLeft <= kOutOfTime && car->lapsCompleted >= 0 && car->lapState != kLapStateOutOfTime) {
      car->lapState = kLapStateOutOfTime;
      if (IsLocalPlayer(car))
        platform::DebugPrintf("Race: the player's car is out of time after %.2f s of racing\n", gRaceTime);
    }
  }
  if (car->lapState == kLapStateBeforeStart) {
    car->lapProgress = 1.0f;
    if (gRacePhase == kRacePhaseGreen) LapCompleted(car);
  } else if (car->lapState >= 1 && car->lapState <= kCarLapTimes) {
    car->lapTime += gFrameTime;
  }
  // The HUD shows the time left after this frame's crossing: at the green
  // light that is the start allowance, not the time counted down through the
  // intro and countdown, which would show a red 0:00 and its beep for a frame.
  if (IsHuman(car) && IsLocalPlayer(car)) gDisplayedTimeLeft = car->timeLeft;
  if (IsHuman(car) && (car->flags() & kCarRespawning)) {
    PlaySound2D(kSoundRespawn, kSoundPriorityRace, SOUND_CAT_EFFECTS);
  }
  RetryLostFit(car);
  UpdateRepairZone(car);
  UpdateRaceDistance(car);
}

void LapCompleted(CarBase* car) {
  if (car->lapsCompleted >= 0 && car->lapTime < kMinimumLapSeconds) return;
  car->pickupLatch = 0;
  if (gRacePhase < kRacePhaseGreen || gRacePhase > kRacePhaseFinished) return;
  if (car->lapsCompleted == -1) {
    car->lapState = 1;
    car->lapsCompleted = 0;
    car->lapTimes[0] = 0.0f;
    car->lapTimes[1] = 0.0f;
    car->lapTime = 0.0f;
    car->bestLap = FLT_MAX;
    car->lastLap = 0.0f;
    car->lapProgress = 0.0f;
    GiveTimeAllowance(car, true);
  } else if (car->lapsCompleted >= 0 && car->lapsCompleted <= 5) {
    car->lapState = car->lapsCompleted + 2;
    LapDone(car);
  }
  if (IsHuman(car))
    platform::DebugPrintf("Race: a player's car begins lap %d after %.2f s of racing\n", car->lapsCompleted + 1,
                          gRaceTime);
  if (gRacePhase == kRacePhaseGreen && car->lapsCompleted >= 1) SetRacePhase(kRacePhaseRacing);
  if (gRacePhase == kRacePhaseRacing && car->lapsCompleted >= gLapCount - 1) {
    SetRacePhase(kRacePhaseLastLap);
  }
  if (gRacePhase == kRacePhaseLastLap && car->lapsCompleted >= gLapCount) CarFinished(car);
  car->flags() &= ~kCarPassedLaneMiddle;
  if (car->lapsCompleted >= 1 && gRaceOrder[0] == car) LogRunningOrder(car->lapsCompleted);
}

void LogRunningOrder(int32_t laps) {
  // One line for a maintainer: each place's entrant, its laps done and its
  // race distance in samples; computer cars are marked "c", humans "h".
  std::string line = "Race order after lap " + std::to_string(laps) + ":";
  for (int32_t i = 0; i < gOrderCount; ++i) {
    const CarBase* c = gRaceOrder[i];
    if (!c) continue;
    char entry[48];
    std::snprintf(entry, sizeof entry, " %d.%c%u/%d/%.0f", i + 1, IsHuman(c) ? 'h' : 'c', c->entrantNumber,
                  c->lapsCompleted, static_cast<double>(c->raceDistance));
    line += entry;
  }
  line += "\n";
  platform::DebugOutput(line.c_str());
}

int32_t TimeTableClassOffset(const CarBase* car) {
  if (!car || !car->record) return 0;
  switch (car->record->bodyModel) {
    case 22: case 29: case 40: case 51:
      return 24;
    case 23: case 30: case 41: case 52:
      return 48;
    case 57:
      return 72;
    default:
      return 0;
  }
}

int64_t TimeAllowanceSeconds(int32_t tableSeconds, int32_t carriedSeconds, int32_t difficulty, bool destroyer) {
  // The table comes from the game folder and the carried seconds from the
  // database or the host: held to ten hours either way, so that no damaged
  // value overflows here or where the time left is counted in whole seconds.
  constexpr int64_t kLongestAllowance = 36000;
  const int64_t seconds =
      destroyer ? int64_t{tableSeconds} : int64_t{tableSeconds} + carriedSeconds - int64_t{difficulty} + 5;
  return std::clamp(seconds, -kLongestAllowance, kLongestAllowance);
}

void GiveTimeAllowance(CarBase* car, bool start) {
  if (!IsHuman(car)) return;
  int32_t base = TimeTableClassOffset(car) + 2 * gTrackNumber + car->lapsCompleted;
  // A lap's allowance is given only while the car still has time.
  if (start || car->timeLeft != 0.0f) {
    int32_t value = TimeTableAt(start ? base : base + 1);
    bool destroyer = Installed(gServices.isDestroyerRace, "isDestroyerRace") && gServices.isDestroyerRace();
    const float allowance = float(TimeAllowanceSeconds(value, car->carriedSeconds, gDifficulty, destroyer));
    car->lastAllowance = allowance;
    car->timeLeft = start ? allowance : car->timeLeft + allowance;
  }
  car->carriedSeconds = 0;
}

static_assert(kRaceStandingBytes <= kNetRaceStandingBytes);

size_t RaceStandingBytes(uint8_t* out, size_t capacity) {
  // In one order on every cabinet, whatever the order each entered the cars
  // in (each its own first): by entrant, then by the record itself, since a
  // dropped player's car and the computer car that drives it on share the
  // entrant number.
  using Record = std::array<uint8_t, 16>;
  Record records[kRunningOrderSize];
  size_t count = 0;
  for (CarBase* car : gEntryList) {
    if (!car) continue;
    Record& r = records[count++];
    std::memcpy(r.data(), &car->entrantNumber, 4);
    std::memcpy(r.data() + 4, &car->lapsCompleted, 4);
    std::memcpy(r.data() + 8, &car->lapState, 4);
    std::memcpy(r.data() + 12, &car->timeLeft, 4);
  }
  std::sort(records, records + count, [](const Record& a, const Record& b) {
    uint32_t ea, eb;
    std::memcpy(&ea, a.data(), 4);
    std::memcpy(&eb, b.data(), 4);
    return ea != eb ? ea < eb : a < b;
  });
  size_t used = 0;
  for (size_t i = 0; i < count && used + 16 <= capacity; ++i, used += 16) std::memcpy(out + used, records[i].data(), 16);
  return used;
}

void AddToRunningOrder(CarBase* car) {
  if (!car) return;
  if (gOrderCount >= kRunningOrderSize) {
    platform::DebugPrintf("Race control: running order full, car not added\n");
    return;
  }
  car->racePosition = gOrderCount;
  car->trackOrderIndex = gOrderCount;
  if (IsHuman(car)) gHumanCarsAdded += 1;
  gRaceOrder[gOrderCount] = car;
  gTrackOrder[gOrderCount] = car;
  gEntryList[gOrderCount] = car;
  gOrderCount += 1;
}

void RemoveFromRunningOrder(CarBase* car) {
  int32_t inRace = FindInOrder(gRaceOrder, car);
  if (!car || inRace < 0) return;
  RemoveFromOrder(gRaceOrder, inRace, &CarBase::racePosition);
  int32_t onTrack = FindInOrder(gTrackOrder, car);
  if (onTrack >= 0) RemoveFromOrder(gTrackOrder, onTrack, &CarBase::trackOrderIndex);
  gOrderCount -= 1;
  if (gFinishList.IndexOf(car) < 0) {
    int32_t back = gFinishList.backIndex;
    if (back >= gFinishList.filled && back < kFinishListEntries && !gFinishList.entries[back].car) {
      gFinishList.entries[back].car = car;
      gFinishList.entries[back].finished = 0;
      gFinishList.backIndex = back - 1;
      car->finishTime = 0.0f;
    } else {
      platform::DebugPrintf("Race control: no finish place left for a removed car\n");
    }
  }
  if (!IsHuman(car)) return;
  gHumanCarsRemoved += 1;
  if (gRaceSelection.IsNetworkGame() && !IsLocalPlayer(car) && (car->flags() & kCarWrecked) &&
      car->playerSlot && Installed(gServices.hudMessage, "hudMessage")) {
    char text[96];
    std::snprintf(text, sizeof(text), GetText(kTextDestroyed), car->playerSlot->name);
    gServices.hudMessage(text);
  }
  if (gHumanCarsRemoved >= gHumanCarsAdded) EndRace();
  if (IsLocalPlayer(car)) EndLocalPlayerRace();
}

void SortRunningOrder() {
  if (gOrderCount <= 0 || !gRaceOrder[0]) return;
  SelectionSort(gRaceOrder, &CarBase::racePosition, [](const CarBase* c) { return c->raceDistance; });
  SelectionSort(gTrackOrder, &CarBase::trackOrderIndex, [](const CarBase* c) { return c->rail.index; });
}

CarBase* GetRaceLeader() { return gRaceOrder[0]; }

CarBase* GetCarAtRacePosition(int32_t i) {
  return i >= 0 && i < kRunningOrderSize ? gRaceOrder[i] : nullptr;
}

CarBase* GetCarAhead(const CarBase* car) {
  if (!car || gOrderCount <= 0) return nullptr;
  int32_t i = car->racePosition;
  if (i < 0 || i >= gOrderCount) return nullptr;
  return i == 0 ? gRaceOrder[gOrderCount - 1] : gRaceOrder[i - 1];
}

CarBase* GetCarBehind(const CarBase* car) {
  if (!car || gOrderCount <= 0) return nullptr;
  int32_t i = car->racePosition;
  if (i < 0 || i >= gOrderCount) return nullptr;
  return i == gOrderCount - 1 ? gRaceOrder[0] : gRaceOrder[i + 1];
}

CarBase* GetCarAheadOnTrack(const CarBase* car) { return TrackNeighbour(car, -1); }
CarBase* GetCarBehindOnTrack(const CarBase* car) { return TrackNeighbour(car, 1); }

CarBase* GetNextHumanOnTrack(const CarBase* car, bool forward) {
  if (!car || gOrderCount <= 0) return nullptr;
  int32_t direction = forward ? 1 : -1;
  int32_t i = car->trackOrderIndex;
  for (int32_t step = 0; step < gOrderCount; ++step) {
    i = ((i + direction) % gOrderCount + gOrderCount) % gOrderCount;
    CarBase* other = gTrackOrder[i];
    if (other && IsHuman(other)) return other;
  }
  return nullptr;
}

CarBase* FindCarByCollider(const Collider* collider) {
  if (!collider) return nullptr;
  for (int32_t i = 0; i < gOrderCount; ++i) {
    if (gRaceOrder[i] && gRaceOrder[i]->collider == collider) return gRaceOrder[i];
  }
  return nullptr;
}

CarBase* FindCarAtPosition(int32_t n) {
  for (int32_t i = 0; i < kFinishListEntries; ++i) {
    if (gEntryList[i] && gEntryList[i]->racePosition == n) return gEntryList[i];
  }
  return nullptr;
}

int32_t GetRacePositionNumber(const CarBase* car) { return car->racePosition + 1; }
int32_t GetRunningOrderCount() { return gOrderCount; }
CarBase* GetPlayerCar() { return gPlayerCar; }

namespace {

// The local player's car, or the computer driver's record it was handed
// over to when it left play: the record loses the player's flag but drives
// on with the player car's process.
bool IsLocalPlayersCar(const CarBase* car) {
  if (IsLocalPlayer(car)) return true;
  const Car* handedOver = CarOfProcess(car->process);
  return handedOver && handedOver != car && IsLocalPlayer(handedOver);
}

}  // namespace

CarBase* GetLocalPlayerCar() {
  if (gPlayerCar && IsLocalPlayersCar(gPlayerCar)) return gPlayerCar;
  for (int32_t i = 0; i < gOrderCount; ++i)
    if (CarBase* car = gRaceOrder[i]; car && IsLocalPlayersCar(car)) return car;
  return nullptr;
}

CarBase* GetResultCar() {
  CarBase* own = GetLocalPlayerCar();
  return own ? own : gPlayerCar;
}

void SetPlayerCar(CarBase* car) {
  if (car && (car->flags() & kCarWrecked)) return;
  if (gPlayerCar && gPlayerCar->bodyMob) HideGameObject(gPlayerCar->bodyMob, false);
  gPendingPlayerCar = car;
}

float GetGapToLeader(const CarBase* car) {
  CarBase* leader = gRaceOrder[0];
  if (!leader || !car || leader == car || !IsHuman(leader)) return 0.0f;
  return leader->raceDistance - car->raceDistance;
}

float GetHumanLead() {
  CarBase* leader = gRaceOrder[0];
  if (!leader || !IsHuman(leader)) return 0.0f;
  for (int32_t i = 1; i < gOrderCount; ++i) {
    if (gRaceOrder[i] && !IsHuman(gRaceOrder[i])) return leader->raceDistance - gRaceOrder[i]->raceDistance;
  }
  return 2.0f * std::trunc(gMainLineLength);
}

const RailSection* GetRailSectionAt(int32_t line, float index) {
  if (!Installed(gServices.getRacingLine, "getRacingLine") ||
      !Installed(gServices.getRacingLineCount, "getRacingLineCount"))
    return nullptr;
  const RailSection* sections = gServices.getRacingLine(line);
  int32_t count = gServices.getRacingLineCount(line);
  int32_t samples = GetRailSampleCount(line);
  if (!sections || count <= 0) return nullptr;
  if (index >= float(samples)) index -= float(samples);
  const int32_t s = RailSectionNumber(index);
  return s >= 0 && s < count ? &sections[s] : nullptr;
}

namespace {
int32_t gLostPutBacks = 0;
int32_t gWreckStrikes = 0;
}  // namespace

void CountLostPutBack() { ++gLostPutBacks; }
void CountWreckStrike() { ++gWreckStrikes; }

void LogRaceFaults() {
  if (gRacePhase >= kRacePhaseGreen)
    platform::DebugPrintf("Race: %d computer cars put back for a lost racing line, %d strikes from wrecks\n",
                          gLostPutBacks, gWreckStrikes);
  gLostPutBacks = gWreckStrikes = 0;
}
