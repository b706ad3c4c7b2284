// The game main function's frame loop on the software device: a mob of a
// model loaded from the game folder is drawn by the loop's display-list
// pass through the three render passes, and is gone once destroyed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/game_main.h"
#include "app/run_options.h"
#include "app/scene_calls.h"
#include "engine/camera.h"
#include "engine/device/device_api.h"
#include "engine/render_stats.h"
#include "engine/viewport.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "race/race_scene.h"
#include "race/scene/object_slots.h"
#include "tests/engine/frame_png.h"
#include "tools/image_writer.h"
#include "tools/model_writer.h"

namespace {

// A cube of side 2 about the origin in one textured group, each face wound
// counter-clockwise from outside with its outward normal.
tools::ModelComponent Cube() {
  tools::ModelComponent c;
  c.name = "cube1";
  const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                               {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
  for (const auto& p : corners) c.vertices.push_back({p[0], p[1], p[2], p[0], p[1], p[2], 0.5f, 0.5f});
  const uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    c.triangles.push_back({{faces[i][0], faces[i][1], faces[i][2]}, {normals[i][0], normals[i][1], normals[i][2]}});
    c.triangles.push_back({{faces[i][0], faces[i][2], faces[i][3]}, {normals[i][0], normals[i][1], normals[i][2]}});
  }
  tools::ModelGroup g;
  g.first = 0;
  g.last = static_cast<uint32_t>(c.triangles.size()) - 1;
  g.texture = "crate";
  c.groups.push_back(g);
  return c;
}

int gFrame = 0;
int gDestroyAtFrame = 0;
Mob* gMob = nullptr;

// The scene's own set-up, then what this test puts in the scene: the race
// view looking along +x at a cube mob ten units ahead, lit white.
void SceneWithACube() {
  GameSceneInit();
  if (!gRaceViewport) {
    // Without the race's viewport set-up the test makes the scene's view.
    N3D_VIEWPORTDESC desc;
    desc.width = 640;
    desc.height = 480;
    const float clear[4] = {0, 0, 0.5f, 1};
    desc.SetClearColour(clear);
    N3D_CreateViewport(&gRaceViewport, &desc);
    N3D_CAMERA templ;
    templ.fov = 60.0f;
    templ.nearClip = 1.0f;
    templ.farClip = 100.0f;
    templ.up[2] = 1.0f;
    N3D_CAMERA* camera = nullptr;
    N3D_CreateCamera(&camera, &templ);
    N3D_SetViewportCamera(gRaceViewport, camera);
  }
  ASSERT_NE(gRaceViewport, nullptr);
  ASSERT_NE(gRaceViewport->camera, nullptr);
  const float white[4] = {1, 1, 1, 1};
  gRaceViewport->light.SetColour(white);
  const float eye[3] = {0, 0, 0}, target[3] = {10, 0, 0};
  gRaceViewport->camera->SetPosition(eye);
  gRaceViewport->camera->LookAt(target);
  SetRenderPassEnabled(1, true);
  // Race objects make their mobs from their processes, once the scene runs.
  ASSERT_NE(ProcessCreate(7, [](Process* p) -> uint32_t {
              gMob = MobCreate(5, nullptr, nullptr);
              if (gMob) gMob->position[0] = 10.0f;
              ProcessKill(p);
              return 0;
            }),
            nullptr);
}

bool CountAndDestroy() {
  ++gFrame;
  if (gFrame == gDestroyAtFrame) MobDestroy(gMob);
  return RunFrameCounted();
}

class FrameLoopDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(!getenv("KEEP"));
    platform::WindowSetBackend(platform::WindowBackend::kHeadless);
    saved_ = platform::GameFolder();
    char pattern[] = "/tmp/tyrovast_frameloop_XXXXXX";
    root_ = mkdtemp(pattern);
    ASSERT_TRUE(platform::SetGameFolder(root_));
    ASSERT_TRUE(platform::RegistryOpenStore(root_));
    const std::string libraries = root_ + "/" + kDeviceLibraryFolderName;
    std::filesystem::create_directories(libraries);
    std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                               libraries + "/Spindle Software.so");
    tools::Model model;
    model.components = {Cube()};
    Write("data/models/bg_anims/cube1.qz4", tools::ModelWrite(model));
    Write("data/textures/crate.bmp", tools::BmpWrite24(tools::Image(4, 4, {220, 60, 20, 255})));
    std::filesystem::create_directories(root_ + "/frames");
    gGameDb.Reset();
    // The race viewport covers the settings' screen; the sky is drawn, so
    // the fog follows the track, which has none.
    gGameDb.SetScreenMode(640, 480, 16);
    gGameDb.settings.detail.viewDistance = 100;
    gGameDb.settings.nearClip = 1.0f;
    gGameDb.settings.detail.drawSky = 1;
    gRaceSelection.textureSwitch = 1;
    gRunOptions.fast = true;  // no frame waits, and no frame skipped for lateness
    InstallGameServices();
    ASSERT_TRUE(N3D_SetDeviceLibraryName("Spindle Software"));
    SceneCalls& c = gSceneCalls;
    c = DefaultSceneCalls();
    // Start-up steps that reach the cabinet's ports, threads and files.
    c.CreditsLoad = [] {};
    c.ImportRegistryFiles = [] {};
    c.LedOpen = [] {};
    c.StartCoinThread = [] { return true; };
    c.StopCoinThread = [] {};
    c.ExportRegistryFile = [] {};
    c.LedClose = [] {};
    c.LoadGameConfig = [] {};
    c.IsSoundOn = [] { return false; };
    c.GameSceneInit = SceneWithACube;
    c.FrameCounted = CountAndDestroy;
    gFrame = 0;
    RunFramesReset();
    N3D_SetFrameDump(1, (root_ + "/frames").c_str());
  }
  void TearDown() override {
    N3D_SetFrameDump(0, nullptr);
    gSceneCalls = DefaultSceneCalls();
    gRunOptions = RunOptions{};
    gRaceViewport = nullptr;
    SetRenderPassEnabled(1, false);
    gGameDb.Reset();
    platform::SetGameFolder(saved_);
    if (!getenv("KEEP")) std::filesystem::remove_all(root_);
    platform::DebugOutputSetQuiet(false);
  }
  void Write(const std::string& part, const std::string& bytes) {
    std::filesystem::path path = root_ + "/" + part;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(tools::WriteImageFile(path.string(), bytes));
    platform::PathsFlushCache();
  }
  // The centre pixel of drawn frame n.
  std::array<uint8_t, 3> Centre(int n) {
    char name[64];
    std::snprintf(name, sizeof name, "/frames/frame_%06d.png", n);
    FramePng frame;
    EXPECT_TRUE(ReadFramePng(root_ + name, &frame)) << name;
    if (frame.rgb.empty()) return {0, 0, 0};
    const uint8_t* p = frame.At(frame.width / 2, frame.height / 2);
    return {p[0], p[1], p[2]};
  }
  std::string saved_;
  std::string root_;
};

TEST_F(FrameLoopDrawTest, TheLoopDrawsAMobOfALoadedModelUntilItIsDestroyed) {
  gRunOptions.frameLimit = 8;
  gDestroyAtFrame = 4;
  ASSERT_EQ(GameMain(), 0);
  ASSERT_NE(gMob, nullptr);
  // The mob is made by the first frame's processes and drawn in that
  // frame; after its destruction (at the end of logic frame 4) the last
  // drawn frame no longer shows it. The pacing may skip drawing frames, so
  // the frames are taken by their dump numbers.
  int drawn = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root_ + "/frames")) drawn += entry.is_regular_file();
  ASSERT_GE(drawn, 2);
  auto shown = Centre(1);
  EXPECT_GT(shown[0], shown[2] + 80) << int(shown[0]) << " " << int(shown[1]) << " " << int(shown[2]);
  auto gone = Centre(drawn);
  EXPECT_LT(gone[0], shown[0] - 80) << int(gone[0]) << " " << int(gone[1]) << " " << int(gone[2]);
}

}  // namespace
