// The game main function's order of calls, with a recording version of every
// call it makes.
#include "app/game_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_options.h"
#include "app/scene_calls.h"
#include "frontend/game/loading_pages.h"
#include "frontend/ui/ui_process.h"
#include "gamedata/race_selection.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "sound/audio_front.h"

namespace {

// Shared record that the tests read after a run. The recording functions append their names here
// as GameMain, WorldStart or RunFrame reach them through gSceneCalls, and a test compares the
// result with lists joined from the constants below. The comparison is exact, so a call added,
// dropped or moved in the game's sequence shows up as a mismatch. SetUp empties it, so a test that
// runs the game twice must call SetUp between the runs.
std::vector<std::string> gLog;
std::string gBankLoaded;
// The results below are globals because the recording lambdas capture nothing. They are read when
// the call is made, so a test can change them after SetUp has installed the table.
bool gSoundOn = true;
bool gFullRate = true;
bool gNetPollResult = true;
bool gOpenDisplayResult = true;
bool gInputStartResult = true;
// Zero means no quit from the frame wait, because gFrames is already at least 1 when the two are
// compared.
int gQuitAtFrame = 1;  // the frame wait of this frame asks for the quit
int gFrames = 0;
// Run from PumpMessages, which comes after the world has started and before the first InputPoll.
// State set here is in place for the whole first frame.
void (*gAtSceneStart)() = nullptr;

void Log(const char* name) { gLog.push_back(name); }

// The field's own name becomes the log entry, so the expected lists must spell the SceneCalls
// fields exactly. Both macros need a local table called c.
#define RECORD(field) c.field = [] { Log(#field); }
// The result expression sits inside the lambda body and is evaluated at each call, after the name
// is logged. A call that reports failure therefore still appears in the log.
#define RECORD_RESULT(field, result) c.field = [] { Log(#field); return result; }

// Builds on the default table, so a field that is not replaced here keeps its real function. Where
// an argument matters, the lambda logs a name with a question mark for an unexpected value, which
// makes the comparison with the expected list fail.
SceneCalls RecordingCalls() {
  SceneCalls c = DefaultSceneCalls();
  RECORD(CreditsLoad);
  RECORD(ImportRegistryFiles);
  RECORD(LedOpen);
  RECORD_RESULT(StartCoinThread, true);
  RECORD(LoadGameConfig);
  // A fixed draw makes the title variant predictable: with 6 drawn, kStartUp expects
  // SetTitleVariant(2).
  c.RandBAlt = []() -> uint32_t { Log("RandBAlt"); return 6; };
  c.SetTitleVariant = [](uint32_t v) { Log(v == 2 ? "SetTitleVariant(2)" : "SetTitleVariant(?)"); };
  RECORD(SetStartupFlag);
  RECORD_RESULT(InitAudioDefaults, 1);
  RECORD_RESULT(OpenDisplay, gOpenDisplayResult);
  RECORD(CloseDisplay);
  RECORD(StopCoinThread);
  RECORD(ExportRegistryFile);
  RECORD(LedClose);
  RECORD(ResetFpuControlSave);
  RECORD(ApplySoundSettings);
  RECORD_RESULT(IsSoundOn, gSoundOn);
  RECORD_RESULT(IsFullRateSound, gFullRate);
  // The log holds only the call and whether the slot was 0. The bank's name goes to gBankLoaded,
  // so one kSoundBank list serves both bank files.
  c.LoadBank = [](const char* name, int32_t slot) -> int32_t {
    Log(slot == 0 ? "LoadBank" : "LoadBank(?)");
    gBankLoaded = name;
    return 0;
  };
  RECORD(NetRaceEnd);
  RECORD(UseRaceMobCallback);
  c.PumpMessages = [] {
    Log("PumpMessages");
    if (gAtSceneStart) gAtSceneStart();
    return 1;
  };
  RECORD(ResetRenderStats);
  RECORD(InputPoll);
  RECORD(UpdatePlayerControls);
  // The two forms of the poll get different entries. The network tests expect the plain one, so a
  // pump-only poll in its place would fail them.
  c.NetPoll = [](bool pumpOnly) { Log(pumpOnly ? "NetPoll(true)" : "NetPoll"); return gNetPollResult; };
  RECORD(NetFrameEnd);
  RECORD(SetFpuControl);
  RECORD(RaceClockTick);
  c.RunProcesses = [](int32_t type) { Log(type == 0 ? "RunProcesses" : "RunProcesses(?)"); };
  RECORD(UpdateCollisions);
  RECORD(UpdateEmitters);
  RECORD(UpdateRaceCamera);
  RECORD(UiRunOnce);
  RECORD(SoundUpdate);
  RECORD(FmvUpdate);
  RECORD_RESULT(DisplayListPass, 1);
  // Stands in for the wait and is the usual way a run ends. QuitGame is called from inside it,
  // which is why kQuitInFrame follows directly after FrameWait in the expected logs.
  c.FrameWait = [] {
    Log("FrameWait");
    if (++gFrames == gQuitAtFrame) QuitGame();
  };
  RECORD_RESULT(FrameCounted, false);
  RECORD(StopMusic);
  RECORD(ClearListener);
  RECORD(FmvClose);
  RECORD(UnloadBanks);
  RECORD(ClearImageOwners);
  RECORD_RESULT(TypePoolStart, true);
  RECORD_RESULT(FileHandlePoolStart, true);
  // Checks the mode 640x480x16 and the flag 1. The fifth argument is left unnamed and is not
  // checked.
  c.DisplayStart = [](int32_t w, int32_t h, int32_t d, int32_t flag, int32_t) {
    Log(w == 640 && h == 480 && d == 16 && flag == 1 ? "DisplayStart" : "DisplayStart(?)");
    return true;
  };
  RECORD_RESULT(InputStart, gInputStartResult);
  RECORD_RESULT(SoundInit, 1);
  RECORD_RESULT(FmvInit, 1);
  RECORD(FmvShutdown);
  RECORD(SoundClose);
  RECORD(InputShutdown);
  RECORD(DisplayStop);
  RECORD(TypePoolFree);
  RECORD(FileHandlePoolFree);
  RECORD(GameSceneEnd);
  c.ProcessSystemStart = [](uint32_t stack) { Log(stack == 0 ? "ProcessSystemStart" : "?"); return true; };
  RECORD_RESULT(FrameTimingStart, true);
  RECORD_RESULT(TypesInitAll, true);
  RECORD_RESULT(DisplayListStart, true);
  RECORD_RESULT(MapRecordSystemStart, true);
  RECORD_RESULT(MobSystemStart, true);
  RECORD(GameSceneInit);
  RECORD(ProcessNotifyStop);
  RECORD(MobDestroyAll);
  RECORD(MapRecordSystemStop);
  RECORD(DisplayListFree);
  RECORD(TypesShutdownAll);
  RECORD(ProcessSystemStop);
  return c;
}

// Expected once for each GameMain, before the first scene. OpenDisplay is last, so when it fails
// this whole list is still logged and only the closing calls follow.
const std::vector<std::string> kStartUp = {
    "CreditsLoad",     "ImportRegistryFiles", "LedOpen",         "LoadGameConfig",
    "StartCoinThread", "RandBAlt",            "SetTitleVariant(2)", "SetStartupFlag",
    "InitAudioDefaults", "OpenDisplay"};
// Expected again for each scene, as are the sound bank, world start and tear-down lists.
const std::vector<std::string> kSystemStart = {
    "ResetFpuControlSave", "ApplySoundSettings", "ClearImageOwners", "TypePoolStart",
    "FileHandlePoolStart", "DisplayStart",       "InputStart",       "SoundInit",
    "FmvInit"};
// With the sound off only the first entry remains, since neither the rate nor a bank is then asked
// for.
const std::vector<std::string> kSoundBank = {"IsSoundOn", "IsFullRateSound", "LoadBank"};
const std::vector<std::string> kWorldStart = {
    "ProcessSystemStart", "FrameTimingStart",     "TypesInitAll", "DisplayListStart",
    "MapRecordSystemStart", "MobSystemStart",     "GameSceneInit", "NetRaceEnd",
    "UseRaceMobCallback", "PumpMessages",         "ResetRenderStats"};
// The first two entries read the input and come before any network poll. NetworkFrames relies on
// that when it splices its own calls in after them, so keep them in front.
const std::vector<std::string> kLogicFrame = {
    "InputPoll",       "UpdatePlayerControls", "SetFpuControl", "RaceClockTick",
    "RunProcesses",    "UpdateCollisions",     "UpdateEmitters", "UpdateRaceCamera",
    "SoundUpdate",     "FmvUpdate",            "DisplayListPass", "FrameWait"};
// UiRunOnce takes the place of the five calls from RaceClockTick to UpdateRaceCamera; the rest of
// the frame is the same.
const std::vector<std::string> kPausedFrame = {
    "InputPoll", "UpdatePlayerControls", "SetFpuControl", "UiRunOnce",
    "SoundUpdate", "FmvUpdate", "DisplayListPass", "FrameWait"};
// A failed NetPoll also drops NetFrameEnd and SetFpuControl, and the test expects no FrameCounted
// after this frame.
const std::vector<std::string> kNoLogicNetworkFrame = {
    "InputPoll", "UpdatePlayerControls", "NetPoll", "SoundUpdate", "FmvUpdate",
    "DisplayListPass", "FrameWait"};
// QuitGame clears the listener as it asks for the quit.
const std::vector<std::string> kQuitInFrame = {"ClearListener"};
// The entries up to ProcessSystemStop undo the world and the scene's sound and video. The seven
// from FmvShutdown on stop the services, and they are also what is expected when a service fails
// to start.
const std::vector<std::string> kTearDown = {
    "StopMusic",       "ClearListener",     "FmvClose",        "UnloadBanks",
    "ProcessNotifyStop", "MobDestroyAll",   "MapRecordSystemStop", "DisplayListFree",
    "TypesShutdownAll", "ProcessSystemStop", "FmvShutdown",    "SoundClose",
    "InputShutdown",   "DisplayStop",       "TypePoolFree",    "FileHandlePoolFree",
    "GameSceneEnd"};
// The backup is made once the coin thread has stopped: it leaves the backup
// equal to the registry whichever way the game ends.
const std::vector<std::string> kGameEnd = {"CloseDisplay", "StopCoinThread", "ExportRegistryFile", "LedClose"};

// Puts the lists end to end in the order given, so an expected log reads as the phases of a run.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class GameMainTest : public ::testing::Test {
 protected:
  // Tests also call this in their middle to begin a second run without a TearDown between, so it
  // has to reset whatever a run changes. It leaves gRunOptions.frameLimit alone; TearDown clears
  // that.
  void SetUp() override {
    // The platform gets a pointer to a member of this fixture, so TearDown must take it out again
    // before the member is destroyed.
    platform::ClockInstall(&clock_);
    platform::DebugOutputSetQuiet(true);
    gSceneCalls = RecordingCalls();
    gLog.clear();
    gBankLoaded.clear();
    gSoundOn = true;
    gFullRate = true;
    gNetPollResult = true;
    gOpenDisplayResult = true;
    gInputStartResult = true;
    gQuitAtFrame = 1;
    gFrames = 0;
    gAtSceneStart = nullptr;
    ResetFlags();
  }
  void TearDown() override {
    gSceneCalls = DefaultSceneCalls();
    gRunOptions.frameLimit = 0;
    ResetFlags();
    platform::ClockInstall(nullptr);
    platform::DebugOutputSetQuiet(false);
  }
  // GameMain returns with gQuitGame and gQuitPending still set, so without this reset one run's
  // quit would carry over into the next test.
  static void ResetFlags() {
    gRaceFinished = gQuitGame = gQuitPending = gSceneCarryOver = gPauseMenuOpen = gPaused = 0;
    gRaceSelection.SetNetworkGame(false);
    gAudioPaused = 0;
  }
  platform::ManualClock clock_;
};

// A quit asked for during a frame ends that scene after the frame, runs the
// whole tear-down and returns 0 without another scene.
TEST_F(GameMainTest, OneFrameThenQuitRunsEverythingInOrder) {
  EXPECT_EQ(GameMain(), 0);
  // ClearListener is expected twice: once from QuitGame inside the frame and once from the
  // tear-down. The frame is still counted after the quit has been asked for.
  EXPECT_EQ(gLog, Join({kStartUp, kSystemStart, kSoundBank, kWorldStart, kLogicFrame,
                        kQuitInFrame, {"FrameCounted"}, kTearDown, kGameEnd}));
  EXPECT_EQ(gBankLoaded, "data\\sounds\\qz_sound.slv");
  EXPECT_EQ(gQuitGame, 1);
  EXPECT_EQ(gQuitPending, 1);
}

TEST_F(GameMainTest, PausedFrameRunsOnlyTheUiBetweenInputAndSound) {
  gAtSceneStart = [] { SetPaused(true); };
  EXPECT_EQ(GameMain(), 0);
  EXPECT_EQ(gLog, Join({kStartUp, kSystemStart, kSoundBank, kWorldStart, kPausedFrame,
                        kQuitInFrame, {"FrameCounted"}, kTearDown, kGameEnd}));
}

TEST_F(GameMainTest, NetworkFrames) {
  gAtSceneStart = [] { gRaceSelection.SetNetworkGame(true); };
  gNetPollResult = false;
  EXPECT_EQ(GameMain(), 0);
  // No logic, but sound, video, drawing and the wait go on.
  EXPECT_EQ(gLog, Join({kStartUp, kSystemStart, kSoundBank, kWorldStart, kNoLogicNetworkFrame,
                        kQuitInFrame, kTearDown, kGameEnd}));
  EXPECT_FALSE(gRaceSelection.IsNetworkGame());  // the quit left the network game

  // Starts over with an empty log and gNetPollResult back at true, so this second run has its
  // logic.
  SetUp();
  gAtSceneStart = [] { gRaceSelection.SetNetworkGame(true); };
  EXPECT_EQ(GameMain(), 0);
  std::vector<std::string> frame = {"InputPoll", "UpdatePlayerControls", "NetPoll",
                                    "NetFrameEnd"};
  // Skips InputPoll and UpdatePlayerControls, which the frame already has before NetPoll. The 4
  // entries above and the remaining 10 make a network frame of 14 calls.
  frame.insert(frame.end(), kLogicFrame.begin() + 2, kLogicFrame.end());
  EXPECT_EQ(gLog, Join({kStartUp, kSystemStart, kSoundBank, kWorldStart, frame, kQuitInFrame,
                        {"FrameCounted"}, kTearDown, kGameEnd}));
}

TEST_F(GameMainTest, SoundBankChoice) {
  gFullRate = false;
  EXPECT_EQ(GameMain(), 0);
  EXPECT_EQ(gBankLoaded, "data\\sounds\\qz_snd11.slv");

  SetUp();
  gSoundOn = false;
  EXPECT_EQ(GameMain(), 0);
  EXPECT_EQ(gBankLoaded, "");
  // Only the front of the log is compared: 10 + 9 + 1 + 11 = 31 entries. ProcessSystemStart coming
  // straight after IsSoundOn shows that no bank was loaded.
  EXPECT_EQ(Join({kStartUp, kSystemStart, {"IsSoundOn"}, kWorldStart}),
            std::vector<std::string>(gLog.begin(), gLog.begin() + kStartUp.size() +
                                                       kSystemStart.size() + 1 +
                                                       kWorldStart.size()));
}

// The frame limit of the run modes quits the game after that many frames:
// every frame that ran its logic, or paused its UI, and every frame of a
// modal loop, which the quit ends; a frame the network held does not count.
TEST_F(GameMainTest, FrameLimitCountsEveryFrameTheGameRuns) {
  struct Case {
    const char* what;
    void (*atSceneStart)();
    bool netPoll;
    int64_t counted;
    int frames;  // run; a quit comes at frame 50 anyway
  } cases[] = {
      {"logic frames", nullptr, true, 5, 5},
      {"paused frames", [] { SetPaused(true); }, true, 5, 5},
      {"frames the network held", [] { gRaceSelection.SetNetworkGame(true); }, false, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before the settings below, because it reinstalls the recording table and puts
    // gQuitAtFrame back to 1.
    SetUp();
    gAtSceneStart = c.atSceneStart;
    gNetPollResult = c.netPoll;
    // Ends the network case, where the limit is not reached: nothing is counted, so 50 waits pass
    // with a count of 0. The other two cases stop at the limit of 5, well before this.
    gQuitAtFrame = 50;
    gSceneCalls.FrameCounted = RunFrameCounted;
    gRunOptions.frameLimit = 5;
    RunFramesReset();
    EXPECT_EQ(GameMain(), 0);
    EXPECT_EQ(RunFramesDone(), c.counted);
    EXPECT_EQ(gFrames, c.frames);
  }
  // A message box that nobody answers: its loop of RunFrame ends at the
  // limit.
  SetUp();
  // With no quit from the frame wait, only the frame limit can set gQuitGame. The bound of 100 in
  // the loop keeps a broken limit from hanging the test.
  gQuitAtFrame = 0;
  gSceneCalls.FrameCounted = RunFrameCounted;
  gRunOptions.frameLimit = 5;
  RunFramesReset();
  while (!gQuitGame && gFrames < 100) RunFrame(nullptr);
  EXPECT_EQ(gFrames, 5);
  EXPECT_EQ(gQuitGame, 1);
}

// Scenes follow each other until the quit; each ends when a scene exit
// marks it finished.
TEST_F(GameMainTest, FinishedSceneStartsTheNextScene) {
  gQuitAtFrame = 3;
  // Frame 1 finishes the first scene; frames 2 and 3 belong to the second, and frame 3 quits. That
  // gives two scene starts and two tear-downs.
  gSceneCalls.FrameWait = [] {
    Log("FrameWait");
    ++gFrames;
    if (gFrames == 1) FinishScene(&gLoadingScreenPage);
    if (gFrames == gQuitAtFrame) QuitGame();
  };
  EXPECT_EQ(GameMain(), 0);
  int sceneStarts = 0, tearDowns = 0;
  for (const std::string& s : gLog) {
    // SoundInit and GameSceneEnd each appear once in a scene's lists, so counting them counts
    // scenes.
    sceneStarts += s == "SoundInit";
    tearDowns += s == "GameSceneEnd";
  }
  EXPECT_EQ(sceneStarts, 2);
  EXPECT_EQ(tearDowns, 2);
  EXPECT_STREQ(gStartPage.name, "Loading Screen");
}

TEST_F(GameMainTest, FailuresEndTheGameWithOne) {
  // CloseDisplay is not expected, because the display did not open; the coin thread, backup and
  // LED steps still run.
  gOpenDisplayResult = false;
  EXPECT_EQ(GameMain(), 1);
  EXPECT_EQ(gLog, Join({kStartUp, {"StopCoinThread", "ExportRegistryFile", "LedClose"}}));

  // A scene service that does not start: the ones started are stopped.
  SetUp();
  // InputStart comes before SoundInit and FmvInit, so those two are not logged. The stop list is
  // nevertheless expected whole, so FmvShutdown and SoundClose get called without their start.
  gInputStartResult = false;
  EXPECT_EQ(GameMain(), 1);
  EXPECT_EQ(gLog, Join({kStartUp,
                        {"ResetFpuControlSave", "ApplySoundSettings", "ClearImageOwners",
                         "TypePoolStart", "FileHandlePoolStart", "DisplayStart", "InputStart",
                         "FmvShutdown", "SoundClose", "InputShutdown", "DisplayStop",
                         "TypePoolFree", "FileHandlePoolFree", "GameSceneEnd"},
                        kGameEnd}));

  // A world that does not start ends the game instead of running frames
  // without pools.
  SetUp();
  gSceneCalls.MobSystemStart = [] { return false; };
  EXPECT_EQ(GameMain(), 1);
  // InputPoll opens each kind of frame, so its absence shows that no frame ran. The last entry
  // then shows that the game's closing steps were still completed.
  for (const std::string& s : gLog) EXPECT_NE(s, "InputPoll");
  EXPECT_EQ(gLog.back(), "LedClose");
}

TEST_F(GameMainTest, WorldStartsOnceUntilItStops) {
  EXPECT_TRUE(WorldStart(nullptr));
  // Refused because a world is already running; WorldStop has to come before another start.
  EXPECT_FALSE(WorldStart(nullptr));
  WorldStop();
  EXPECT_TRUE(WorldStart(nullptr));
  WorldStop();
  gSceneCalls.MobSystemStart = [] { return false; };
  EXPECT_FALSE(WorldStart(nullptr));
  gSceneCalls.MobSystemStart = [] { return true; };
  EXPECT_TRUE(WorldStart(nullptr));  // a failed start leaves no world behind
  WorldStop();
}

TEST_F(GameMainTest, RunFrame) {
  gQuitAtFrame = 0;
  // A condition that already holds returns true without running a frame, hence the empty log. A
  // false or null condition runs one frame and returns false.
  EXPECT_TRUE(RunFrame([] { return true; }));
  EXPECT_TRUE(gLog.empty());
  EXPECT_FALSE(RunFrame([] { return false; }));
  EXPECT_FALSE(RunFrame(nullptr));
  // The frame of a modal loop runs the UI but no race steps and, outside a network game, no
  // NetPoll.
  const std::vector<std::string> frame = {"InputPoll", "UpdatePlayerControls", "UiRunOnce",
                                          "SoundUpdate", "FmvUpdate", "DisplayListPass",
                                          "FrameWait", "FrameCounted"};
  EXPECT_EQ(gLog, Join({frame, frame}));
}

TEST_F(GameMainTest, SceneExitFlags) {
  struct Flags {
    uint8_t finished, quit, pending, carryOver, pauseMenu;
  };
  struct Case {
    const char* name;
    void (*exit)();
    Flags after;
  } cases[] = {
      {"FinishScene", [] { FinishScene(&gLoadingScreenPage); }, {1, 0, 0, 1, 0}},
      {"EndRaceAndNotify", [] { EndRaceAndNotify(&gLoadingScreenPage, 0, false); },
       {1, 0, 0, 0, 0}},
      {"GotoLoadingPage", GotoLoadingPage, {0, 0, 0, 0, 0}},
      {"RestartRace", RestartRace, {0, 0, 0, 0, 0}},
      {"QuitGame", QuitGame, {1, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    ResetFlags();
    // Each flag starts at the opposite of its expected value, so an exit that fails to write it is
    // caught. For FinishScene both start at 0 and must become 1; for RestartRace both start at 1
    // and must become 0.
    gRaceFinished = c.after.finished ? 0 : 1;
    gSceneCarryOver = c.after.carryOver ? 0 : 1;
    gPauseMenuOpen = 1;
    gAudioPaused = 1;
    c.exit();
    EXPECT_EQ(gRaceFinished, c.after.finished) << c.name;
    EXPECT_EQ(gQuitGame, c.after.quit) << c.name;
    EXPECT_EQ(gQuitPending, c.after.pending) << c.name;
    EXPECT_EQ(gSceneCarryOver, c.after.carryOver) << c.name;
    EXPECT_EQ(gPauseMenuOpen, c.after.pauseMenu) << c.name;
  }
  // Ending and quitting resume paused audio and clear the listener.
  gLog.clear();
  gAudioPaused = 1;
  QuitGame();
  EXPECT_EQ(gAudioPaused, 0);
  EXPECT_EQ(gLog, std::vector<std::string>{"ClearListener"});
}

TEST_F(GameMainTest, EndRaceNamesTheNextPageUnlessAQuitIsPending) {
  static UiPage first = {nullptr, nullptr, nullptr, nullptr, nullptr, "First"};
  static UiPage second = {nullptr, nullptr, nullptr, nullptr, nullptr, "Second"};
  EndRaceAndNotify(&first, 0, false);
  EXPECT_STREQ(gStartPage.name, "First");
  // Set by hand to stand for a quit already under way: the second page must then not replace the
  // first as the start page.
  gQuitPending = 1;
  EndRaceAndNotify(&second, 0, false);
  EXPECT_STREQ(gStartPage.name, "First");
  // Leaving the network game clears the race selection's network flag.
  gRaceSelection.SetNetworkGame(true);
  // A null page is accepted here, and the network game is left even though gQuitPending is still 1
  // from above.
  EndRaceAndNotify(nullptr, 7, true);
  EXPECT_FALSE(gRaceSelection.IsNetworkGame());
  gRaceSelection.SetNetworkGame(true);
  EndRaceAndNotify(nullptr, 0, false);
  EXPECT_TRUE(gRaceSelection.IsNetworkGame());
}

}  // namespace
