// The game's own set-up installs every service and hook that a folder calls
// in a folder above it, the particle world and the sound's listener among
// them: the program's start-up as main does it
// (InstallGameServices, then WinMain and the start message's GameMain), the
// display's start, and a demo race's scene set-up and race start as the
// scene loop runs them, on the demo data's game folder. Nothing here
// installs a service of its own; the run only asks the attract loop for its
// demo race at once instead of after its pages, and looks at the tables once
// the race has run a second after the green light.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/game_main.h"
#include "app/main_window.h"
#include "app/scene_calls.h"
#include "app/video_sound.h"
#include "app/win_main.h"
#include "engine/device/device_dialog.h"
#include "engine/engine_objects.h"
#include "engine/mesh_reader.h"
#include "engine/model_reader.h"
#include "engine/particles.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/attract/credit_start.h"
#include "frontend/game/scene_exits.h"
#include "frontend/ui/ui_message_box.h"
#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "gamedata/gamedb.h"
#include "input/input_services.h"
#include "kernel/frame_timing.h"
#include "kernel/mob.h"
#include "kernel/scene_layer.h"
#include "kernel/texts.h"
#include "kernel/type_registry.h"
#include "math/math_error.h"
#include "net/net_game.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/input.h"
#include "platform/missing_service.h"
#include "race/car.h"
#include "race/car_explosion.h"
#include "race/hud.h"
#include "race/race_camera.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/race_data_check.h"
#include "race/race_scene.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "race/track_scenery.h"
#include "sound/chorus.h"
#include "tools/attract_recordings.h"
#include "video/fmv.h"
#include "video/fmv_sound.h"

namespace {

namespace fs = std::filesystem;

// The entries of a table of function pointers that are empty, by index.
template <typename Table>
std::vector<size_t> EmptyEntries(const Table& table) {
  using Entry = void (*)();
  static_assert(sizeof(Table) % sizeof(Entry) == 0, "a table of function pointers only");
  std::array<Entry, sizeof(Table) / sizeof(Entry)> entries;
  std::memcpy(entries.data(), &table, sizeof table);
  std::vector<size_t> empty;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i]) empty.push_back(i);
  return empty;
}

// What the game had installed, looked at during its race: each service
// table's empty entries, and each single hook.
struct Installed {
  std::vector<std::pair<std::string, std::vector<size_t>>> tables;
  std::vector<std::pair<std::string, bool>> hooks;
  bool raceRan = false;
};
Installed gSeen;

void LookAtTheServices() {
  auto table = [](const char* name, std::vector<size_t> empty) { gSeen.tables.push_back({name, empty}); };
  auto hook = [](const char* name, bool installed) { gSeen.hooks.push_back({name, installed}); };
  table("math error", EmptyEntries(MathGetErrorService()));
  table("scene layer", EmptyEntries(GetSceneLayerServices()));
  table("frame pacing", EmptyEntries(GetFramePacingServices()));
  table("input", EmptyEntries(GetInputServices()));
  table("engine release", EmptyEntries(N3D_GetReleaseSteps()));
  table("configuration registry", EmptyEntries(GetConfigRegistry()));
  table("game file", EmptyEntries(GetGameFileServices()));
  table("game database", EmptyEntries(GetGameDbServices()));
  table("video sound", EmptyEntries(FmvSound()));
  table("network", EmptyEntries(NetGetServices()));
  table("race scene", EmptyEntries(GetRaceSceneServices()));
  table("render pass", EmptyEntries(GetRenderPassServices()));
  table("track scene", EmptyEntries(GetTrackSceneServices()));
  table("HUD", EmptyEntries(GetHudServices()));
  table("race control", EmptyEntries(GetRaceControlServices()));
  // No use starts a power-up of kind none, mystery (it turns into another
  // kind when picked up) or the unused kind: those starts stay empty.
  std::vector<size_t> car = EmptyEntries(GetCarServices());
  const size_t starts = offsetof(CarServices, powerUpStart) / sizeof(void (*)());
  for (size_t kind : {POWERUP_NONE, POWERUP_MYSTERY, POWERUP_UNUSED})
    car.erase(std::remove(car.begin(), car.end(), starts + kind), car.end());
  table("car", car);
  table("car explosion", EmptyEntries(GetCarExplosionServices()));
  table("car looks", EmptyEntries(GetCarEffectGenerators()));
  table("scene exit", EmptyEntries(GetSceneExitServices()));
  table("window game hook", EmptyEntries(GetWindowGameHooks()));
  ObjectHandler place = nullptr, show = nullptr;
  TypeGetSlotObjectHandlers(&place, &show);
  hook("slot object placing", place != nullptr);
  hook("slot object showing", show != nullptr);
  hook("text screen scale setter", GetTextScreenScaleSetter() != nullptr);
  hook("game switches pass", GetGameSwitchesPass() != nullptr);
  hook("model texture hook", N3D_GetModelTextureHook() != nullptr);
  hook("mesh texture hook", N3D_GetLegacyModelTextureHook() != nullptr);
  hook("no-device handler", N3D_GetNoDeviceHandler() != nullptr);
  hook("display error box", GetDisplayErrorBox() != nullptr);
  hook("message box frame runner", UiGetFrameRunner() != nullptr);
  hook("input script hook", platform::InputScriptGetHook() != nullptr);
  hook("race data check of the credit start", GetRaceDataCheck() == RaceDataProblem);
  // The video plays its sound through the sound library, not the silent
  // stand-in the video player starts with.
  hook("video sound through the sound library", FmvSound().HasDevice == ChorusVideoSound().HasDevice);
  // The race's particles take their parents' places from its rigid bodies
  // and ground, and the sound's listener is the race camera's.
  hook("particle world", N3D_HasParticleWorld());
  hook("listener of the race camera", gRaceCamera.listener && CHORUS_GetListener() == gRaceCamera.listener);
  // The race's mobs are placed by the race's transform.
  hook("race mob transform", MobGetDisplayCallback() == MobTransformRace);
}

// The run: at the first frame the attract loop is asked for its demo race
// (the demo-splash page's end with every splash shown); a second after the
// race's green light the services are looked at and the game is asked to
// quit. A run that never gets there stops after a bound.
constexpr int kRaceFramesLookedAt = 60;
constexpr int kFrameBound = 6000;
int gFrames = 0;
int gGreenFrames = 0;
bool gDemoAsked = false;
bool gQuitAsked = false;

bool Checkpoint() {
  ++gFrames;
  if (!gDemoAsked) {
    gDemoAsked = true;
    gAttractNextPage = &gDemosplashScreenPage;
    gSplashIndex = 6;  // the last splash: the demo race follows
    gDemosplashScreenPage.hidden();
  }
  if (gDemoRace && gRacePhase >= kRacePhaseGreen && ++gGreenFrames == kRaceFramesLookedAt) {
    gSeen.raceRan = true;
    LookAtTheServices();
  }
  if (!gQuitAsked && (gSeen.raceRan || gFrames >= kFrameBound)) {
    gQuitAsked = true;
    QuitGame();
  }
  return DefaultSceneCalls().FrameCounted();
}

class GameSetUpTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tyrovast_setup_XXXXXX";
    root_ = mkdtemp(pattern);
    game_ = root_ / "game";
    home_ = root_ / "home";
    fs::create_directories(home_);
    // The game writes its database and attract copies into its folder.
    fs::copy(TYROVAST_GAME_DIR, game_, fs::copy_options::recursive);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    // As the data builder's demo races run the game.
    ASSERT_TRUE(tools::EnterHeadlessGame(game_, home_));
    platform::DebugOutputSetQuiet(!getenv("KEEP"));
    platform::ResetMissingServiceLog();
  }
  void TearDown() override {
    platform::DebugOutputSetFile("");
    if (!cwd_.empty()) {
      EXPECT_EQ(chdir(cwd_.c_str()), 0);
    }
    std::error_code error;
    if (!getenv("KEEP")) fs::remove_all(root_, error);
    platform::DebugOutputSetQuiet(false);
  }
  fs::path root_, game_, home_;
  std::string cwd_;
};

TEST_F(GameSetUpTest, TheGameInstallsEveryServiceAndADemoRaceTakesNoFallBack) {
  // What main does before WinMain, then WinMain itself.
  InstallGameServices();
  gSceneCalls.FrameCounted = Checkpoint;
  ProgramInstance instance{platform::ExecutablePath()};
  EXPECT_EQ(WinMain(instance, nullptr, "", 1), 0);
  ASSERT_TRUE(gSeen.raceRan) << "the demo race did not reach " << kRaceFramesLookedAt
                             << " frames after its green light in " << gFrames << " frames";

  for (const auto& [name, empty] : gSeen.tables) {
    std::string entries;
    for (size_t i : empty) entries += " " + std::to_string(i);
    EXPECT_TRUE(empty.empty()) << "the " << name << " table has empty entries (by index):" << entries;
  }
  for (const auto& [name, installed] : gSeen.hooks) {
    EXPECT_TRUE(installed) << name << " is not installed";
  }
  // Nothing the start-up, the front end's pages or the race called was
  // missing.
  std::string missing;
  for (const std::string& what : platform::MissingServicesLogged()) missing += "\n  " + what;
  EXPECT_TRUE(missing.empty()) << "the run took the fall-back of:" << missing;
}

// Left empty, as before the game installs anything, each fall-back taken
// says so once in the log, however often it is taken, wherever the table
// lives.
TEST_F(GameSetUpTest, AnEmptyServiceIsLoggedOnceWhereverItIsCalled) {
  SetSceneExitServices({});
  SetHudServices({});
  SetFramePacingServices(nullptr);
  FmvSetSoundService(nullptr);
  N3D_SetModelTextureHook(nullptr);
  for (int i = 0; i < 3; ++i) {
    SceneGotoLoadingPage();
    EXPECT_EQ(HudGetFont(HudFont::kMain), nullptr);
    EXPECT_EQ(GetFramePacingServices().PumpMessages(), 1);
    EXPECT_FALSE(FmvSound().HasDevice());
    EXPECT_EQ(N3D_FindModelTexture("paint", "car\\body"), nullptr);
  }
  platform::DebugOutputSetFile("");
  std::ifstream in(home_ / "tyrovast.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find(" is not installed") != std::string::npos) lines.push_back(line);
  const std::vector<std::string> expected = {
      "the scene exit service gotoLoadingPage is not installed; the game goes on without it",
      "the HUD service font is not installed; the game goes on without it",
      "the frame pacing service PumpMessages is not installed; the game goes on without it",
      "the video sound service HasDevice is not installed; the game goes on without it",
      "the engine service model texture hook is not installed; the game goes on without it",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
