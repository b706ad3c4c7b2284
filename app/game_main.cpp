// The game main function: start-up, the scene loop, the frame loop in its
// fixed order, the scene services and the world, and the scene exits.
#include "app/game_main.h"

#include <algorithm>
#include <cstring>

#include "app/coin_thread.h"
#include "app/fpu_control.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/run_options.h"
#include "app/scene_calls.h"
#include "app/video_sound.h"
#include "engine/font.h"
#include "engine/particles.h"
#include "engine/render_stats.h"
#include "frontend/arcade/lamps.h"
#include "frontend/arcade/led_display.h"
#include "frontend/arcade/names.h"
#include "frontend/arcade/registry_files.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/attract/best_lap_page.h"
#include "frontend/attract/credit_start.h"
#include "frontend/attract/daily_reboot.h"
#include "frontend/attract/identity_pages.h"
#include "frontend/operator/operator_pages.h"
#include "frontend/game/loading_pages.h"
#include "frontend/game/lobby_page.h"
#include "frontend/game/pause_page.h"
#include "frontend/game/post_race_pages.h"
#include "frontend/game/post_race_state.h"
#include "frontend/game/scene_exits.h"
#include "frontend/page_table.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_message_box.h"
#include "frontend/ui/ui_resources.h"
#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/input_devices.h"
#include "kernel/data_paths.h"
#include "kernel/display_list.h"
#include "kernel/frame_timing.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "kernel/texts.h"
#include "kernel/type_registry.h"
#include "math/math_error.h"
#include "math/random.h"
#include "net/net_game.h"
#include "physics/collider.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/dialog.h"
#include "platform/home.h"
#include "platform/input.h"
#include "race/ai_brain.h"
#include "race/ai_car.h"
#include "race/car.h"
#include "race/credits_roll.h"
#include "race/hud.h"
#include "race/hud_messages.h"
#include "race/pickups.h"
#include "race/ghost.h"
#include "race/player_controls.h"
#include "race/de_res.h"
#include "race/race_camera.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/race_data_check.h"
#include "race/racing_line.h"
#include "race/race_scene.h"
#include "race/race_test_hook.h"
#include "frontend/attract/car_style_page.h"
#include "race/screen_effects.h"
#include "race/sky.h"
#include "race/track_scenery.h"
#include "race/car_explosion.h"
#include "race/cluster_bomb.h"
#include "race/weapons.h"
#include "race/world_animations.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "race/track_scenery.h"
#include "sound/audio_front.h"
#include "sound/chorus.h"
#include "video/fmv.h"
#include "video/fmv_sound.h"

namespace {

constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
constexpr int32_t kScreenDepth = 16;
constexpr uint32_t kQuitSleepMs = 100;

// The front-end page a race exit names; none (the start page stays) for a
// page the front end does not have.
const UiPage* FindExitPage(const char* name) {
  if (const UiPage* page = FindFrontEndPage(name)) return page;
  platform::DebugPrintf("The race ends towards \"%s\", a page the front end does not have\n", name);
  return nullptr;
}

}  // namespace

void InstallGameServices() {
  SetWindowGameHooks({GameMain, QuitGame});
  // Maths errors of the runtime are reported on the debugger output and in a
  // box without an owner window.
  MathSetErrorService({platform::DebugOutput, [](const char* text, const char* title) {
                         platform::DialogShow(nullptr, title, text, platform::DialogButtons::kOk);
                       }});
  FramePacingServices pacing{};
  pacing.SyncMode = [] { return int(gGameDb.GetFrameRateMode()); };
  pacing.FrameSkipSetting = [] { return int(gGameDb.GetSlowDownMode()); };
  pacing.IsNetworkGame = [] { return gRaceSelection.IsNetworkGame(); };
  pacing.FrontEndPacing = [] { return gRaceSelection.frontEndPacing != 0; };
  pacing.PumpMessages = PumpMessages;
  pacing.SetRenderPassEnabled = SetRenderPassEnabled;
  SetFramePacingServices(&pacing);
  SetFramePacingNoWait(gRunOptions.fast);
  // Recordings and attract copies carry the rate the scene runs at.
  SetGameDbServices(GameDbServices{[] { return int(gSceneFrameRate); }});
  UiSetFrameRunner(RunFrame);
  SetConfigRegistry(ConfigRegistry{RegGetInt, RegGetString});
  GameFileServices files;
  files.revision = [] { return ParseRevision(); };
  files.ghostRead = [](FILE* file, void* buffer, int32_t size, GhostInfo* info) {
    return GhostRead(file, buffer, size, info);
  };
  files.ghostWrite = [](std::string* out, const void* samples, int32_t bytes, const GhostInfo& info) {
    return GhostWrite(out, samples, bytes, info);
  };
  SetGameFileServices(files);
  // The video player's sound goes through the sound library's video buffer.
  FmvSetSoundService(&ChorusVideoSound());
  RaceSceneServices scene;
  scene.carProcessEntry = CarProcessEntry;
  scene.aiCarCreate = AiCarCreate;
  scene.uiProcessStart = UiProcessStart;
  scene.uiLoadResources = [] { UiLoadResources(); };
  scene.uiFreeResources = UiFreeResources;
  scene.uiSetViewport = UiSetViewport;
  scene.uiSetCamera = UiSetCamera;
  scene.startGameFromDemo = StartGameFromDemo;
  scene.setStartedFromDemo = [] { gStartedFromDemo = 1; };
  scene.hudStart = HudStart;
  AddWeaponSceneServices(&scene);
  AddPickupSceneServices(&scene);
  scene.endRaceAndNotify = [](const char* page, int32_t leaveReason, bool leaveNetwork) {
    EndRaceAndNotify(FindExitPage(page), leaveReason, leaveNetwork);
  };
  SetRaceSceneServices(scene);
  // The front end's pages leave for the loading page and end their scene
  // through the game's scene exits.
  SetSceneExitServices(SceneExitServices{GotoLoadingPage, FinishScene, EndRaceAndNotify, RestartRace, SetPaused});
  // A game starts only on race data that every track can be raced on.
  SetRaceDataCheck(RaceDataProblem);
  // The object slots and render passes are the kernel's scene layer; the
  // display device's failure box is the game's error box.
  InstallSceneLayer();
  SetDisplayErrorBox([](const char* text) { ErrorBox("%s", text); });
  RenderPassServices passes;
  passes.applyCameraEffects = ApplyCameraEffects;
  passes.drawSky = [](N3D_VIEWPORT*) { DrawSky(); };
  passes.drawParticles = [](N3D_VIEWPORT* viewport) { N3D_DrawParticles(viewport); };
  passes.drawClusterBomblets = DrawClusterBomblets;
  passes.drawTrackScenery = DrawTrackScenery;
  // The track's lights and the worlds' set pieces come in as the track loads.
  TrackSceneServices scenery;
  scenery.applyTrackLights = ApplyTrackLights;
  scenery.cityEnergyRays = CityEnergyRays;
  scenery.poleShipFlight = PoleShipFlight;
  scenery.poleShipFlightLong = PoleShipFlightLong;
  scenery.poleSpinningDisks = PoleSpinningDisks;
  scenery.moonShipFlight = MoonShipFlight;
  SetTrackSceneServices(scenery);
  passes.drawSortedScenery = DrawSortedScenery;
  passes.uiDraw = UiDraw;
  passes.hudDraw = HudDraw;
  SetRenderPassServices(passes);
  // The HUD's times, places and Destroyer caption come from the front end,
  // and the place line names the car the post-race pages report on.
  HudServices hud;
  hud.font = [](HudFont which) {
    return which == HudFont::kMain ? gFontMain : which == HudFont::kBigNumbers ? gFontBigNumbers : gFontSmall;
  };
  hud.formatRaceTime = FormatRaceTime;
  hud.formatOrdinal = FormatOrdinal;
  hud.destroyerRace = [] { return gDestroyerRace != 0; };
  hud.postRaceCar = SetPostRaceResult;
  hud.beginPostRace = BeginPostRace;
  hud.networkRaceOver = [] { return gRaceSelection.IsNetworkGame() && gNetGame.RaceOver(); };
  SetHudServices(hud);
  // The language's text screen scale reaches the text layer.
  SetTextScreenScaleSetter(N3D_SetTextScreenScale);
  // The object types of slot models are placed and shown by the display
  // list's handlers.
  TypeSetSlotObjectHandlers(
      [](void* view, int32_t mode) { return PlaceSlotObject(static_cast<ObjectView*>(view), mode); },
      [](void* view, int32_t mode) { return ShowSlotObject(static_cast<ObjectView*>(view), mode); });
  // The engine's release sweeps empty the colliders and restart the sweep.
  InstallColliderReleaseSteps();
  // Race control fades the loading page, opens the pause page on Esc, asks
  // the front end for the Destroyer race and the attract cycle, lights the
  // LED display's idle frame when a player finishes, leaves the demo race on
  // Esc and picks the views.
  RaceControlServices raceControl;
  raceControl.uiFadeOutPage = UiFadeOutPage;
  raceControl.openPause = [](int32_t pauseMedia) { OpenPause(pauseMedia != 0); };
  raceControl.isDestroyerRace = [] { return gDestroyerRace != 0; };
  raceControl.attractDemoCounter = [] { return gAttractDemoCounter; };
  raceControl.ledShowIdle = [] { LedShowIdle(true); };
  raceControl.endDemoRace = [] { EndRaceAndNotify(&gLicenseScreenPage, 0, true); };
  raceControl.raceNotGiven = [](const char* reason) {
    GiveBackCreditOfARaceNotGiven(reason);
    EndRaceAndNotify(&gLicenseScreenPage, 0, true);
  };
  raceControl.selectCameraMode = SelectCameraMode;
  raceControl.hudMessage = HudMessage;
  raceControl.enableCameraSwitch = EnableCameraSwitch;
  // It follows the cars along the track's racing lines.
  raceControl.getRacingLine = GetRacingLine;
  raceControl.getRacingLineCount = GetRacingLineCount;
  raceControl.railLocate = RailLocate;
  raceControl.freeRacingLines = FreeRacingLines;
  raceControl.endRaceForPlayer = EndRaceForPlayer;
  raceControl.getCarMaxEnergy = [](CarBase* car) { return GetCarMaxEnergy(car); };
  raceControl.netOnRaceStart = NetOnRaceStart;
  // The computer drivers: respawns of lost cars, the hand-overs and the
  // human leader's lead.
  raceControl.aiForceRespawn = AiForceRespawn;
  raceControl.resetAiHandOvers = ResetHandOverCount;
  raceControl.setLeadGap = SetLeadGap;
  raceControl.isDestroyerRace = [] { return gDestroyerRace != 0; };
  SetRaceControlServices(raceControl);
  NetServices net;
  net.gotoLoadingPage = GotoLoadingPage;
  net.takeLobbyShown = LobbyTakeShown;
  net.setStartPending = [] { gNetStartPending = 1; };
  // A race lost before its green light: the player whose credit is in play
  // races it alone (his credit reached the loading page, which booked it as
  // raced); without one the attract loop comes back.
  net.endRaceAndLeave = [](int32_t leaveCode) {
    if (!gCreditInPlay || gAttractDemo) {
      EndRaceAndNotify(&gLicenseScreenPage, leaveCode, true);
      return;
    }
    platform::DebugOutput("Network: the race of this credit follows as a single-cabinet race\n");
    EndRaceAndNotify(&gLoadingScreenPage, leaveCode, true);
    SetUpSinglePlayerRace();
  };
  net.endRace = EndRace;
  net.hudMessage = HudMessage;
  net.hudClearMessage = HudClearMessage;
  net.selectRaceCamera = [] {
    if (!gDemoRace) SelectCameraMode(gRaceSelection.cameraView);
  };
  net.setRenderPassEnabled = SetRenderPassEnabled;
  net.clearPlayerControlTypes = ClearPlayerControlTypes;
  net.raceStanding = RaceStandingBytes;
  net.raceBeforeGreenLight = [] { return gRacePhase < kRacePhaseGreen; };
  net.raceStartWaitFrame = [] {
    SceneCalls& c = gSceneCalls;
    c.PumpMessages();
    c.SoundUpdate();
    c.DisplayListPass();
    c.FrameWait();
    return gQuitGame != 0;
  };
  NetSetServices(net);
  // The player cars light the cabinet's lamps and send the LED display its
  // race frame.
  CarServices cars;
  cars.lampsOn = LampsOn;
  cars.lampsOff = LampsOff;
  cars.pulseLamp = PulseLamp;
  cars.flashLamp = [](int32_t pattern) { FlashLamp(pattern); };
  cars.airborneLampTick = AirborneLampTick;
  cars.airborneLampReset = AirborneLampReset;
  // The LED race frame carries the HUD's speed and levels.
  cars.ledShowValue = [] { LedShowRaceValues(gHudLed); };
  cars.ledEvent = [](int32_t event) { gLedEvent = event; };
  // Each car's follower keeps its place on the racing line.
  cars.railAttachAtIndex = RailAttachAtIndex;
  cars.railAttach = RailAttach;
  cars.railTrack = RailTrack;
  // The guns, the weapons and looks of the power-ups and the explosion of a
  // wreck; the Destroyer race's kills add time.
  AddWeaponCarServices(&cars);
  // The de-res and re-res of a respawn and every car's shadow.
  AddDeResCarServices(&cars);
  // The pick-ups' repair-zone sparkle, nitro and repair.
  AddPickupCarServices(&cars);
  cars.tintCarTextures = [](int32_t bodySlot, const float colour[4], int32_t style) {
    TintCarTextures(CarPaintGroup(GetSlotEntity(bodySlot)), colour, style);
  };
  cars.aiHandOver = AiHandOver;
  // A linked race over for this cabinet's player shows the HUD again and
  // tells the network layer, whose race-over mark the HUD reads.
  cars.hudShow = [] { HudSetVisible(true); };
  cars.netSetRaceOver = [] { gNetGame.SetRaceOver(); };
  AiCarsStartUp();
  SetCarServices(cars);
  InstallCarLookGenerators();
  SetCarExplosionServices(CarExplosionServices{[] { return gDestroyerRace != 0; }});
  // A script's wait holds the frames; the linked game is served meanwhile,
  // so that the others can find, join and start it.
  platform::InputScriptSetWaitPump(NetServeHeldFrames);
  // An input script's test hook lines (test runs only): the daily reboot
  // taken at the next chance, the marks of the log lines in the home
  // folder's "marks", the computer cars' bonus that the credit's earlier
  // races would have left (each won race +1, each lost one -1), and the
  // race's power-ups.
  platform::InputScriptSetHook([](const std::string& name, int64_t value) {
    if (name == "dailyreboot") {
      DailyRebootForce();
    } else if (name == "marks") {
      platform::InputScriptWriteMarks(value ? platform::HomePath("marks") : "");
    } else if (name == "aibonus") {
      gAiBonus = static_cast<int32_t>(std::clamp<int64_t>(value, -kComputerCarLevelMax, kComputerCarLevelMax));
      platform::DebugPrintf("Front end: the test hook sets the computer cars' bonus to %d\n", gAiBonus);
    } else {
      RaceTestHook(name, value);
    }
  });
}

SceneCalls DefaultSceneCalls() {
  SceneCalls c{};
  c.CreditsLoad = CreditsLoad;
  c.ImportRegistryFiles = [] { ImportRegistryFiles(); };
  c.LedOpen = LedOpen;
  c.StartCoinThread = StartCoinThread;
  // The load after the import is the start-up's: counters the registry
  // held out of range are logged on the ledger as the cabinet keeps them.
  c.LoadGameConfig = [] {
    LoadGameConfig();
    TakeStoredCreditsIntoTheLedger();
  };
  c.RandBAlt = RandBAlt;
  c.SetTitleVariant = SetTitleVariant;
  c.SetStartupFlag = [] { gGameDb.SetStartupFlag(true); };
  c.InitAudioDefaults = InitAudioDefaults;
  c.OpenDisplay = OpenDisplay;
  c.CloseDisplay = [] { CloseDisplay(); };
  c.StopCoinThread = StopCoinThread;
  c.ExportRegistryFile = [] {
    if (!ExportRegistryFile()) platform::DebugOutput("GameMain: the registry export file was not rewritten\n");
  };
  c.LedClose = LedClose;
  c.ResetFpuControlSave = ResetFpuControlSave;
  c.ApplySoundSettings = ApplySoundSettings;
  c.IsSoundOn = IsSoundOn;
  c.IsFullRateSound = IsFullRateSound;
  c.SoundPath = SoundPath;
  c.LoadBank = CHORUS_LoadBank;
  c.NetRaceEnd = NetRaceEnd;
  c.UseRaceMobCallback = [] { MobSetDisplayCallback(MobTransformRace); };
  c.PumpMessages = PumpMessages;
  c.ResetRenderStats = N3D_ResetRenderStats;
  c.InputPoll = InputPoll;
  c.UpdatePlayerControls = UpdatePlayerControls;
  c.NetPoll = NetPoll;
  c.NetFrameEnd = NetFrameEnd;
  c.SetFpuControl = ResetFpuControl;
  c.RaceClockTick = RaceClockTick;
  c.RunProcesses = RunProcesses;
  c.UpdateCollisions = UpdateCollisions;
  c.UpdateEmitters = [] { N3D_UpdateEmitters(gFrameTime); };
  c.UpdateRaceCamera = UpdateRaceCamera;
  c.UiRunOnce = UiRunOnce;
  c.SoundUpdate = CHORUS_Update;
  c.FmvUpdate = FmvUpdate;
  c.DisplayListPass = DisplayListPass;
  c.FrameWait = FrameWait;
  c.FrameCounted = RunFrameCounted;
  c.StopMusic = StopMusic;
  c.ClearListener = [] { CHORUS_SetListener(nullptr); };
  c.FmvClose = FmvClose;
  c.UnloadBanks = CHORUS_UnloadBanks;
  c.ClearImageOwners = ClearImageOwners;
  c.TypePoolStart = TypePoolStart;
  c.FileHandlePoolStart = FileHandlePoolStart;
  c.DisplayStart = DisplayStart;
  c.InputStart = InputStart;
  c.SoundInit = CHORUS_Init;
  c.FmvInit = FmvInit;
  c.FmvShutdown = FmvShutdown;
  c.SoundClose = CHORUS_Close;
  c.InputShutdown = InputShutdown;
  c.DisplayStop = DisplayStop;
  c.TypePoolFree = TypePoolFree;
  c.FileHandlePoolFree = FileHandlePoolFree;
  c.GameSceneEnd = GameSceneEnd;
  c.ProcessSystemStart = ProcessSystemStart;
  c.FrameTimingStart = [] { return FrameTimingStart() != 0; };
  c.TypesInitAll = TypesInitAll;
  c.DisplayListStart = DisplayListStart;
  c.MapRecordSystemStart = MapRecordSystemStart;
  c.MobSystemStart = MobSystemStart;
  c.GameSceneInit = GameSceneInit;
  c.ProcessNotifyStop = ProcessNotifyStop;
  c.MobDestroyAll = MobDestroyAll;
  c.MapRecordSystemStop = MapRecordSystemStop;
  c.DisplayListFree = DisplayListFree;
  c.TypesShutdownAll = TypesShutdownAll;
  c.ProcessSystemStop = ProcessSystemStop;
  return c;
}

SceneCalls gSceneCalls = DefaultSceneCalls();

namespace {

bool gWorldStarted = false;

// One turn of the frame loop: input and controls, the network step, the
// logic (or only the UI while paused), then sound, video, drawing and the
// wait for the frame deadline, which run whatever the logic did.
void RunLogicFrame() {
  SceneCalls& c = gSceneCalls;
  c.InputPoll();
  c.UpdatePlayerControls();
  bool runLogic = true;
  if (gRaceSelection.IsNetworkGame()) {
    runLogic = c.NetPoll(false);
    if (runLogic) c.NetFrameEnd();
  }
  if (runLogic) {
    c.SetFpuControl();
    if (!gPaused) {
      c.RaceClockTick();
      c.RunProcesses(0);
      c.UpdateCollisions();
      c.UpdateEmitters();
      c.UpdateRaceCamera();
    } else {
      c.UiRunOnce();
    }
  }
  c.SoundUpdate();
  c.FmvUpdate();
  c.DisplayListPass();
  c.FrameWait();
  // The run modes' frame limit ends the game the way the operator would. A
  // paused frame counts; a frame the network held for the other cabinets
  // does not, as how many there are depends on their timing.
  if (runLogic && c.FrameCounted()) QuitGame();
}

// One scene; false when its world could not start (the frame loop needs
// the process, display-list and mobile-object pools), after stopping the
// scene services again.
bool RunScene() {
  SceneCalls& c = gSceneCalls;
  if (c.IsSoundOn()) {
    c.LoadBank(c.SoundPath(c.IsFullRateSound() ? "qz_sound.slv" : "qz_snd11.slv"), 0);
  }
  if (!WorldStart(nullptr)) {
    platform::DebugOutput("GameMain: the world of the scene did not start\n");
    c.UnloadBanks();
    SystemShutdown();
    return false;
  }
  c.NetRaceEnd();
  c.UseRaceMobCallback();
  c.PumpMessages();
  c.ResetRenderStats();
  gRaceFinished = 0;
  do {
    if (gQuitGame) break;
    RunLogicFrame();
  } while (!gRaceFinished);
  c.StopMusic();
  c.ClearListener();
  c.FmvClose();
  c.UnloadBanks();
  WorldStop();
  SystemShutdown();
  return true;
}

// The game cannot go on: the services of the whole game stop.
int EndGameOnFailure() {
  SceneCalls& c = gSceneCalls;
  c.CloseDisplay();
  c.StopCoinThread();
  c.ExportRegistryFile();
  c.LedClose();
  return 1;
}

}  // namespace

int GameMain() {
  SceneCalls& c = gSceneCalls;
  c.CreditsLoad();
  c.ImportRegistryFiles();
  c.LedOpen();
  // The configuration is read again first: the window's creation read the
  // coin counters before the registry-export file brought them back, and
  // the coin thread must count only on the restored ones.
  c.LoadGameConfig();
  // Without the coin thread no coin is counted: the game ends before it
  // takes a credit (the thread says why).
  if (!c.StartCoinThread()) {
    c.ExportRegistryFile();
    c.LedClose();
    return 1;
  }
  c.SetTitleVariant(c.RandBAlt() & 3);
  c.SetStartupFlag();
  c.InitAudioDefaults();
  if (!c.OpenDisplay()) {
    // The coin thread and the LED port are closed here too: the game is over.
    c.StopCoinThread();
    c.ExportRegistryFile();
    c.LedClose();
    return 1;
  }
  for (;;) {
    if (gQuitGame) {
      c.CloseDisplay();
      c.StopCoinThread();
      c.ExportRegistryFile();
      c.LedClose();
      platform::DebugPrintf("GameMain: quit after %lld frames\n",
                            static_cast<long long>(RunFramesDone()));
      platform::ClockSleepMs(kQuitSleepMs);
      return 0;
    }
    c.ResetFpuControlSave();
    gPaused = 0;
    c.ApplySoundSettings();
    if (!SystemStart()) {
      // The services that did start are stopped again.
      SystemShutdown();
      return EndGameOnFailure();
    }
    if (!RunScene()) return EndGameOnFailure();
  }
}

bool RunFrame(bool (*stop)()) {
  if (stop && stop()) return true;
  SceneCalls& c = gSceneCalls;
  c.InputPoll();
  c.UpdatePlayerControls();
  c.UiRunOnce();
  c.SoundUpdate();
  c.FmvUpdate();
  c.DisplayListPass();
  c.FrameWait();
  // A modal loop's frames count towards the run modes' frame limit too: at
  // the limit the game quits, which ends the loop.
  if (c.FrameCounted()) QuitGame();
  return false;
}

void SetPaused(bool on) { gPaused = on ? 1 : 0; }

void GotoLoadingPage() {
  gRaceFinished = 0;
  gPauseMenuOpen = 0;
  gSceneCarryOver = 0;
  UiGotoPage(&gLoadingScreenPage);
}

void FinishScene(const UiPage* next) {
  gRaceFinished = 1;
  gSceneCarryOver = 1;
  gPauseMenuOpen = 0;
  if (next) SetStartPage(*next);
}

void EndRaceAndNotify(const UiPage* next, int32_t leaveReason, bool leaveNetwork) {
  gRaceFinished = 1;
  gPauseMenuOpen = 0;
  gSceneCarryOver = 0;
  ResumeAudio();
  if (!gQuitPending && next) SetStartPage(*next);
  if (gRaceSelection.IsNetworkGame()) {
    if (leaveNetwork) {
      NetLeave(leaveReason);
      gRaceSelection.SetNetworkGame(false);
    } else if (gNetGame.IsHost()) {
      gNetGame.ResetForRace();
    }
  }
  gSceneCalls.ClearListener();
}

void RestartRace() {
  ResumeAudio();
  gSceneCalls.ClearListener();
  GotoLoadingPage();
}

void QuitGame() {
  gRaceFinished = 1;
  gQuitGame = 1;
  gQuitPending = 1;
  gPauseMenuOpen = 0;
  gSceneCarryOver = 0;
  ResumeAudio();
  if (gRaceSelection.IsNetworkGame()) {
    NetLeave(0);
    gRaceSelection.SetNetworkGame(false);
  }
  gSceneCalls.ClearListener();
}

bool SystemStart() {
  SceneCalls& c = gSceneCalls;
  c.ClearImageOwners();
  if (!c.TypePoolStart()) return false;
  if (!c.FileHandlePoolStart()) return false;
  if (!c.DisplayStart(kScreenWidth, kScreenHeight, kScreenDepth, 1, 0)) return false;
  if (!c.InputStart()) return false;
  if (!c.SoundInit()) return false;
  return c.FmvInit() > 0;
}

void SystemShutdown() {
  SceneCalls& c = gSceneCalls;
  c.FmvShutdown();
  c.SoundClose();
  c.InputShutdown();
  c.DisplayStop();
  c.TypePoolFree();
  c.FileHandlePoolFree();
  c.GameSceneEnd();
}

bool WorldStart(const void* worldImage) {
  if (gWorldStarted || GetWorldImage()) return false;
  SceneCalls& c = gSceneCalls;
  SetWorldImage(worldImage);
  gWorldStarted = true;
  if (!c.ProcessSystemStart(0) || !c.FrameTimingStart() || !c.TypesInitAll() ||
      !c.DisplayListStart() || !c.MapRecordSystemStart() || !c.MobSystemStart()) {
    SetWorldImage(nullptr);
    gWorldStarted = false;
    return false;
  }
  c.GameSceneInit();
  return true;
}

void WorldStop() {
  SceneCalls& c = gSceneCalls;
  c.ProcessNotifyStop();
  c.MobDestroyAll();
  c.MapRecordSystemStop();
  c.DisplayListFree();
  c.TypesShutdownAll();
  c.ProcessSystemStop();
  SetWorldImage(nullptr);
  gWorldStarted = false;
}
