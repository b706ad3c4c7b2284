// Every call the game main function makes into the rest of the game, in one
// table. The scene loop calls only through it, in the documented order, so
// that a test can put a recording version of any call in its place and see
// the exact sequence. DefaultSceneCalls gives the game's own functions.
#pragma once

#include <cstdint>

struct SceneCalls {
  // Game start-up, once.
  void (*CreditsLoad)();
  void (*ImportRegistryFiles)();
  void (*LedOpen)();
  bool (*StartCoinThread)();
  void (*LoadGameConfig)();
  uint32_t (*RandBAlt)();
  void (*SetTitleVariant)(uint32_t variant);
  void (*SetStartupFlag)();  // the game database's start-up byte := 1
  int32_t (*InitAudioDefaults)();
  bool (*OpenDisplay)();
  // Game end.
  void (*CloseDisplay)();
  void (*StopCoinThread)();
  // The backup of the arcade key made equal to the key, once no coin can
  // change it: every way the game ends (a quit, SIGTERM, Ctrl-C, the daily
  // restart, a failure) leaves the two alike.
  void (*ExportRegistryFile)();
  void (*LedClose)();
  // Scene start.
  void (*ResetFpuControlSave)();
  void (*ApplySoundSettings)();
  bool (*IsSoundOn)();
  bool (*IsFullRateSound)();
  const char* (*SoundPath)(const char* name);
  int32_t (*LoadBank)(const char* fileName, int32_t slot);
  void (*NetRaceEnd)();
  void (*UseRaceMobCallback)();  // MobTransformRace for new mobs
  int (*PumpMessages)();
  void (*ResetRenderStats)();
  // The frame.
  void (*InputPoll)();
  void (*UpdatePlayerControls)();
  bool (*NetPoll)(bool pumpOnly);
  void (*NetFrameEnd)();
  void (*SetFpuControl)();  // all exceptions masked, round to nearest
  void (*RaceClockTick)();
  void (*RunProcesses)(int32_t type);
  void (*UpdateCollisions)();
  void (*UpdateEmitters)();  // N3D_UpdateEmitters with the race clock's frame time
  void (*UpdateRaceCamera)();
  void (*UiRunOnce)();
  void (*SoundUpdate)();  // CHORUS_Update
  void (*FmvUpdate)();
  int (*DisplayListPass)();
  void (*FrameWait)();
  // Counts a logic frame for the run modes; true when the frame limit is reached.
  bool (*FrameCounted)();
  // Scene tear-down.
  void (*StopMusic)();
  void (*ClearListener)();  // CHORUS_SetListener (none)
  void (*FmvClose)();
  void (*UnloadBanks)();
  // SystemStart and SystemShutdown.
  void (*ClearImageOwners)();
  bool (*TypePoolStart)();
  bool (*FileHandlePoolStart)();
  bool (*DisplayStart)(int32_t width, int32_t height, int32_t depth, int32_t flag,
                       int32_t unused);
  bool (*InputStart)();
  int32_t (*SoundInit)();  // CHORUS_Init
  int (*FmvInit)();
  void (*FmvShutdown)();
  void (*SoundClose)();  // CHORUS_Close
  void (*InputShutdown)();
  void (*DisplayStop)();
  void (*TypePoolFree)();
  void (*FileHandlePoolFree)();
  void (*GameSceneEnd)();
  // WorldStart and WorldStop.
  bool (*ProcessSystemStart)(uint32_t defaultStack);
  bool (*FrameTimingStart)();
  bool (*TypesInitAll)();
  bool (*DisplayListStart)();
  bool (*MapRecordSystemStart)();
  bool (*MobSystemStart)();
  void (*GameSceneInit)();
  void (*ProcessNotifyStop)();
  void (*MobDestroyAll)();
  void (*MapRecordSystemStop)();
  void (*DisplayListFree)();
  void (*TypesShutdownAll)();
  void (*ProcessSystemStop)();
};

// The calls the game main function makes; tests replace entries.
extern SceneCalls gSceneCalls;
SceneCalls DefaultSceneCalls();
