/*
 * Carries the start of a race across frames and, in the attract demo, keeps watch until the demo
 * ends. RaceSessionStart readies the player slots, launches the scenery loader and hands its own
 * process to RaceStateMachine, which polls gRacePhase and then creates the camera, cars, sky and
 * HUD once. RaceSpawnCars relies on the player numbers and control codes PrepareRacePlayers set
 * earlier, because they choose each car's control record. The demo controller shares gDemoRace,
 * gDemoClock and gDemoSoundCountdown with the rest of the game and leaves through the installed
 * race exit service.
 */
#include "race/race_start.h"

#include <cstdio>

#include "engine/engine_timer.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/keyboard.h"
#include "kernel/frame_timing.h"
#include "platform/debug_output.h"
#include "race/player_controls.h"
#include "race/race_camera.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/race_scene.h"
#include "race/scene/object_slots.h"
#include "platform/missing_service.h"
#include "race/sky.h"
#include "race/track_scenery.h"
#include "sound/audio_front.h"
#include "sound/chorus.h"
#include "video/fmv.h"

namespace {

// Process types of the race.
constexpr int32_t kStartProcessType = 0;
constexpr int32_t kTaskProcessType = -1;
constexpr int32_t kPickupSpawnerType = 0x20000;
constexpr int32_t kComputerCarType = 0x40000;

// Control records and map kinds of the race start.
constexpr int kKeyboardRecord = 1;
constexpr int kCameraRecord = 9;
constexpr int kMapKindDriving = 1;
constexpr int kMapKindCamera = 9;
// A network slot's control type is its slot number past the first network
// type.
constexpr uint32_t kFirstNetworkControlCode = kControlNetworkSlot0;

// The frame-pacing mode of the loading race: every frame drawn, no waiting.
constexpr int kLoadingPacingMode = 3;

// The demo race: trackside camera, the first second in which
// keys only change the volumes, and the sound counter's stop points.
constexpr int32_t kTracksideCameraMode = 10;
constexpr float kDemoKeyDelay = 1.0f;
constexpr int32_t kDemoSoundStopAt = 2;

// The returned wait ends this frame's run, and the process function is later entered again from
// its top. Locals do not survive that, so progress is kept in globals such as gRacePhase and
// gDemoClock.
uint32_t WaitOneFrame(Process* p) { return ProcessWait(p, PROCESS_TIMER, 0, 1); }

// Neither a null entry nor a full process pool stops the race start: both are logged and the
// caller goes on to its next process.
void CreateProcess(int32_t type, ProcessFunction entry, const char* what) {
  if (!entry) {
    platform::LogMissingServiceOnce(what);
    return;
  }
  if (!ProcessCreate(type, entry))
    platform::DebugPrintf("The race runs without process type 0x%x: the process pool is full\n",
                          static_cast<unsigned>(type));
}

ControlMap DefaultMap(int kind) {
  ControlMap map;
  BuildDefaultControlMap(kind, &map);
  return map;
}

// Leaves the demo race towards the page; the network is left too.
void EndDemoRace(const char* page) {
  // Without the installed service nothing happens and the demo simply runs on.
  if (GetRaceSceneServices().endRaceAndNotify) GetRaceSceneServices().endRaceAndNotify(page, 0, true);
}

}  // namespace

// Must run before RaceSpawnCars, which uses each active slot's player number as its control
// record. Numbers are cleared first so that none is left from an earlier race.
void PrepareRacePlayers() {
  if (TrackRecord* track = gGameDb.GetTrackRecord(gGameDb.GetCurrentTrack()))
    std::snprintf(track->displayName, sizeof track->displayName, "%s", gRaceSelection.GetCircuitName());
  gGameDb.ClearPlayerNumbers();
  if (!gRaceSelection.IsNetworkGame()) {
    gGameDb.ResetAllPlayerSlots();
    // Without localProfileRace no slot is filled here after the reset.
    if (gRaceSelection.localProfileRace) {
      gGameDb.CopyLocalProfileToPlayer(0);
      gGameDb.SetPlayerNumber(0, 1);
    }
    return;
  }
  // In a network race the slot index fixes both values: active slot 2 gets control code
  // kFirstNetworkControlCode + 2 and player number 3, even if slot 1 is empty. Inactive slots get
  // code 0.
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    if (gGameDb.IsPlayerActive(slot)) {
      gGameDb.SetPlayerControlCode(slot, kFirstNetworkControlCode + slot);
      gGameDb.SetPlayerNumber(slot, slot + 1);
    } else {
      gGameDb.SetPlayerControlCode(slot, 0);
    }
  }
}

uint32_t RaceSessionStart(Process* p) {
  RaceFilesLoadStart();
  PrepareRacePlayers();
  // The track's wall video is heard in a player's race; in the attract demo
  // only when the operator wants the demo's sound, as its other sounds.
  FmvSetAudioDisabled(gDemoRace && !gDemoSound ? 1 : 0);
  SetRenderPassEnabled(1, false);
  CreateProcess(kStartProcessType, LoadTrackScene, "the track scenery loader");
  // The same process continues in RaceStateMachine from its next run, so RaceSessionStart is not
  // entered twice.
  ProcessSetFunction(p, RaceStateMachine);
  SetFrameRateMode(kLoadingPacingMode);
  return WaitOneFrame(p);
}

uint32_t RaceStateMachine(Process* p) {
  // Phase 0 means the loader is still busy. Any phase other than 0 or 1 skips the set-up, and the
  // process still kills itself without creating cars.
  if (gRacePhase == 0) return WaitOneFrame(p);
  if (gRacePhase == 1) {
    const RaceSceneServices& s = GetRaceSceneServices();
    ApplyFrameRateSettings();
    AssignPlayerControl(gDemoRace ? kControlComputer : static_cast<int32_t>(gGameDb.GetLocalControlCode()),
                        kCameraRecord, DefaultMap(kMapKindCamera));
    CreateProcess(kStartProcessType, CameraProcessStart, "the race camera");
    RaceSpawnCars();
    if (gDemoRace) CreateProcess(kTaskProcessType, DemoRaceControlStart, "the demo controller");
    LoadSky();
    CreateProcess(kTaskProcessType, s.hudStart, "the HUD");
  }
  ProcessKill(p);
  return 0;
}

void RaceSpawnCars() {
  const RaceSceneServices& s = GetRaceSceneServices();
  const bool network = gRaceSelection.IsNetworkGame();
  if (gGameDb.ArePickupsOn()) CreateProcess(kPickupSpawnerType, s.pickupSpawner, "the pick-up spawner");

  const ControlMap driving = DefaultMap(kMapKindDriving);
  AssignPlayerControl(kControlKeyboard, kKeyboardRecord, driving);
  if (network)
    AssignPlayerControl(static_cast<int32_t>(gGameDb.GetLocalControlCode()), kNetworkControlRecord, driving);

  // Computer cars take the front grid places and players line up behind them. With 3 computer
  // cars, they get places 0 to 2, and player slot 0 gets place 3 with process type 1. An inactive
  // slot leaves its place empty, since the place comes from the slot index.
  const int32_t computerCars = RaceComputerCarCount();
  for (int i = 0; i < kPlayerSlots; ++i) {
    if (!gGameDb.IsPlayerActive(i)) continue;
    AssignPlayerControl(static_cast<int32_t>(gGameDb.GetPlayerControlCode(i)),
                        static_cast<int>(gGameDb.GetPlayerNumber(i)), driving);
    gGameDb.PlaceOnGrid(computerCars + i, i + 1);
    CreateProcess(i + 1, s.carProcessEntry, "the player car");
  }

  RecordingCommand(0, kRecordLoadRacingLines);
  AssignPlayerControl(kControlKeyboard, kViewSwitchControlRecord, DefaultMap(kMapKindViewSwitch));

  for (int32_t j = 0; j < computerCars; ++j) {
    gGameDb.PlaceOnGrid(j, kComputerCarType + j);
    CreateProcess(kComputerCarType + j, s.aiCarCreate, "the computer car");
  }

  // Playback and recording are for local races only, and the demo's playback wins over
  // gRecordDemo. Both use record 1, the one a player with number 1 drives from.
  if (!network) {
    if (gDemoRace)
      RecordingCommand(kKeyboardRecord, kRecordPlayBack);
    else if (gRecordDemo)
      RecordingCommand(kKeyboardRecord, kRecordStart);
  }
  CreateProcess(kTaskProcessType, RaceTaskStart, "the race task");
}

uint32_t DemoRaceControlStart(Process* p) {
  SelectCameraMode(kTracksideCameraMode);
  gDemoClock = 0.0f;
  ProcessSetFunction(p, DemoRaceControl);
  return WaitOneFrame(p);
}

uint32_t DemoRaceControl(Process* p) {
  // Counting down from 3, the sound group is stopped at 2 and again at 0, where the sound is also
  // switched off. At 0 the block is skipped, so this happens once per countdown.
  if (gDemoSoundCountdown > 0) {
    --gDemoSoundCountdown;
    if (gDemoSoundCountdown == kDemoSoundStopAt || gDemoSoundCountdown == 0) CHORUS_StopGroup(0);
    if (gDemoSoundCountdown == 0) CHORUS_SetEnabled(0);
  }
  // The trackside mode is selected again each frame, which undoes a camera change made meanwhile.
  // The clock advances only while gDemoRace is set.
  if (gDemoRace) {
    SelectCameraMode(kTracksideCameraMode);
    gDemoClock += gFrameTime;
  }
  const bool pastFirstSecond = gDemoClock > kDemoKeyDelay;
  // START needs both the elapsed second and a successful startGameFromDemo. If that returns false,
  // the demo carries on and the other keys are still checked.
  if (IsKeyDown(kKeyCommandStart) && pastFirstSecond) {
    const RaceSceneServices& s = GetRaceSceneServices();
    if (s.startGameFromDemo && s.startGameFromDemo()) {
      if (s.setStartedFromDemo) s.setStartedFromDemo();
      SetEffectVolumes(0);
      EndDemoRace(kCodeScreenPage);
      // The credit START took pays for the game on the code page: no later
      // key or the demo's end may send the race elsewhere.
      return WaitOneFrame(p);
    }
  }
  // At 0.5 s on the clock this key only sets the volumes; at 1.5 s it also leaves for the options
  // page. VIEW works alike.
  if (IsKeyDown(kKeyCommandService)) {
    SetEffectVolumes(0);
    if (pastFirstSecond) EndDemoRace(kOptionsScreenPage);
  }
  if (IsKeyDown(kKeyCommandView)) {
    SetEffectVolumes(0);
    if (pastFirstSecond) EndDemoRace(kBestLapTimeScreenPage);
  }
  if (gRacePhase == 1) N3D_RestartTimer();
  if (gDemoClock > kDemoRaceSeconds) {
    SetEffectVolumes(0);
    EndDemoRace(kBestLapTimeScreenPage);
  }
  return WaitOneFrame(p);
}
