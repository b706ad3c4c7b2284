// A front-end scene for page tests: a fresh registry home, the process
// scheduler, the keyboard, the UI process opening a chosen start page, and
// frames run as the game runs them (input poll, processes, overlay pass).
// The scene exits are recorded instead of ending a scene.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../temp_folder.h"
#include "engine/engine_objects.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/attract/best_lap_page.h"
#include "frontend/attract/credit_start.h"
#include "frontend/attract/daily_reboot.h"
#include "frontend/game/loading_pages.h"
#include "frontend/game/post_race_state.h"
#include "frontend/game/scene_exits.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "gamedata/race_selection.h"
#include "input/input_devices.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "kernel/frame_timing.h"
#include "kernel/process.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/power.h"
#include "platform/registry.h"
#include "race/player_controls.h"
#include "race/scene/object_slots.h"

// The home and game folders the game had, put back when this goes: a page
// test that lets a page write (the database, the export file) points them
// at a folder of its own.
class KeptFolders {
 public:
  KeptFolders() : home_(platform::HomeFolder()), game_(platform::GameFolder()) {}
  ~KeptFolders() {
    platform::SetHomeFolder(home_);
    platform::SetGameFolder(game_);
  }
  KeptFolders(const KeptFolders&) = delete;
  KeptFolders& operator=(const KeptFolders&) = delete;

 private:
  std::string home_, game_;
};

class PageTest : public ::testing::Test {
 protected:
  static inline int loadingRequests = 0;
  static inline std::vector<std::string> finishedScenes;

  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    home_ = std::make_unique<TempFolder>();  // an empty registry for every case
    ASSERT_TRUE(platform::RegistryOpenStore(home_->path()));
    clock_.Set(5'000'000);
    platform::ClockInstall(&clock_);
    platform::JoystickSetSource(platform::JoystickSource::kScripted);
    platform::JoystickScriptClear();
    platform::KeyResetAll();
    ASSERT_TRUE(InputStart());
    ASSERT_TRUE(ProcessSystemStart(0));
    gSceneFrameRate = 30;
    loadingRequests = 0;
    finishedScenes.clear();
    SetSceneExitServices(SceneExitServices{
        [] { ++loadingRequests; },
        [](const UiPage* next) {
          finishedScenes.push_back(next ? next->name : "");
          if (next) SetStartPage(*next);
        }});
    ResetGlobals();
    // The pages run without a game folder: its race data counts as usable.
    SetRaceDataCheck([](int32_t) { return std::string(); });
  }
  void TearDown() override {
    SetRaceDataCheck(nullptr);
    ProcessSystemStop();
    UiFreeResources();  // the scene end: the page's widgets go before their fonts
    // The scene end's engine release: the viewports pages made (the title
    // car's, the previews') go with it.
    N3D_ReleaseAll();
    InputShutdown();
    platform::JoystickScriptClear();
    platform::KeyResetAll();
    SetSceneExitServices({});
    ResetGlobals();
    gStartPage = gLicenseScreenPage;
    platform::ClockInstall(nullptr);
    platform::PowerClearRequest();
    platform::DebugOutputSetQuiet(false);
  }
  static void ResetGlobals() {
    UiLoadResources();
    SetRenderPassEnabled(1, true);
    SetRenderPassEnabled(2, false);
    gCredits = 0;
    gFreePlay = 0;
    gCreditInPlay = 0;
    gGameStarted = 0;
    gDemoSound = 0;
    gAttractDemo = 0;
    gAttractNextPage = nullptr;
    gSplashIndex = 0;
    gYeldTime = 5;
    gSplashTime = gSplashTime2 = gSplashTime3 = 0;
    gDemoCircuitStep = gDemoLengthStep = 0;
    gLicenseShows = 0;
    gFirstShownTick = 0;
    gQuitGame = gQuitPending = 0;
    gRacesThisCredit = 0;
    gDestroyerRace = 0;
    gAiBonus = 0;
    gRecordDemo = 0;
    gRaceSelection.noBonus = 0;
    gRaceSelection.gameMode = kGameModeSingle;
    gRaceSelection.circuit = 0;
    gRaceSelection.length = 1;
    gViewKeyBlocked = 0;
    gRecordTable = 0;
  }

  // Opens the page as the scene's start page.
  static void StartScene(const UiPage& page) {
    gStartPage = page;
    ASSERT_NE(ProcessCreate(0, UiProcessStart), nullptr);
  }
  static const char* PageName() { return gCurrentPage ? gCurrentPage->name : ""; }
  static void Frame() {
    InputPoll();
    UpdatePlayerControls();
    RunProcesses(0);
    UiDraw(false);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Frames until the page of that name is current (true), at most max.
  static bool FramesUntilPage(const char* name, int max, int* used = nullptr) {
    for (int i = 1; i <= max; ++i) {
      Frame();
      if (std::string(PageName()) == name && gCurrentPage != nullptr) {
        if (used) *used = i;
        return true;
      }
    }
    return false;
  }
  // The cabinet's wheel as joystick 0 (four buttons), the input started
  // again so that it is listed.
  static void AddCabinetWheel() {
    InputShutdown();
    platform::JoystickInfo wheel;
    wheel.type = platform::JoystickType::kWheel;
    wheel.buttons = 4;
    platform::JoystickScriptAdd(wheel);
    ASSERT_TRUE(InputStart());
  }
  // One press of the key, seen by the next frame's poll.
  static void Press(int key) { platform::KeyPress(key); }

  std::unique_ptr<TempFolder> home_;
  platform::ManualClock clock_;
};
