// The scene layer end to end on the software device: models written by the
// data builder load into object slots with their levels of detail, and mobs
// of them are drawn by the display list's three render passes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/animation.h"
#include "engine/camera.h"
#include "engine/component.h"
#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/mesh_node.h"
#include "engine/viewport.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/display_list.h"
#include "kernel/frame_timing.h"
#include "kernel/mob.h"
#include "kernel/scene_layer.h"
#include "math/quaternion.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "race/car_effects.h"
#include "race/cluster_bomb.h"
#include "engine/particles.h"
#include "physics/rigid_body.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/frame_png.h"
#include "tests/engine/test_view.h"
#include "engine/triangle_set.h"
#include "tools/effect_texture_images.h"
#include "tools/image_writer.h"
#include "tools/model_writer.h"
#include "tools/set_piece_models.h"

namespace {

// A cube of side 2 about the origin, one textured group.
tools::ModelComponent Cube(const std::string& name, const std::string& texture) {
  tools::ModelComponent c;
  c.name = name;
  const float s = 1.0f;
  const float corners[8][3] = {{-s, -s, -s}, {s, -s, -s}, {-s, s, -s}, {s, s, -s},
                               {-s, -s, s},  {s, -s, s},  {-s, s, s},  {s, s, s}};
  for (const auto& p : corners) c.vertices.push_back({p[0], p[1], p[2], p[0], p[1], p[2], 0.5f, 0.5f});
  // Each face wound counter-clockwise seen from outside, with its outward
  // normal (the back-face test uses the file's face normals).
  const uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    const auto& f = faces[i];
    const auto& n = normals[i];
    c.triangles.push_back({{f[0], f[1], f[2]}, {n[0], n[1], n[2]}});
    c.triangles.push_back({{f[0], f[2], f[3]}, {n[0], n[1], n[2]}});
  }
  tools::ModelGroup g;
  g.first = 0;
  g.last = static_cast<uint32_t>(c.triangles.size()) - 1;  // inclusive
  g.texture = texture;
  c.groups.push_back(g);
  return c;
}

class SceneDrawTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(platform::RegistryOpenStore(root_));
    gGameDb.Reset();
    gRaceSelection.textureSwitch = 1;
    std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                               libraries_ + "/Spindle Software.so");
    N3D_SetDeviceLibraryName("Spindle Software");
    InstallSceneLayer();
    FramePacingServices pacing{};
    pacing.FrameSkipSetting = [] { return 2; };  // every frame drawn
    SetFramePacingServices(&pacing);
    FrameTimingStart();
  }
  void TearDown() override {
    MobDestroyAll();
    DisplayListFree();
    DisplayStop();
    gRaceViewport = nullptr;
    SetRenderPassEnabled(1, false);
    SetRenderPassServices(RenderPassServices{});
    N3D_ReleaseAll();
    CloseDisplay();
    SetSceneLayerServices(SceneLayerServices{});
    SetFramePacingServices(nullptr);
    gFirstLodLevel = 0;
    gGameDb.Reset();
    DeviceTest::TearDown();
  }
  void Write(const std::string& part, const std::string& bytes) {
    std::filesystem::path path = root_ + "/" + part;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(tools::WriteImageFile(path.string(), bytes));
    platform::PathsFlushCache();
  }
  // The display open and the race pass drawing a full-screen view of the
  // origin from the eye, as the race does.
  void StartRaceView(const float clear[4], const float eye[3]) {
    ASSERT_TRUE(OpenDisplay());
    SetDisplayDeviceOpen(true);
    ASSERT_TRUE(MobSystemStart());
    ASSERT_TRUE(DisplayListStart());
    ASSERT_TRUE(DisplayStart(640, 480, 16, 0, 0));
    MobSetDisplayCallback(MobTransformRace);
    const float ambient[4] = {1, 1, 1, 1}, target[3] = {0, 0, 0};
    N3D_VIEWPORT* viewport = MakeTestView(clear, ambient, eye, target).viewport;
    ASSERT_NE(viewport, nullptr);
    gRaceViewport = viewport;
    RenderPassServices passes;
    passes.applyCameraEffects = [](N3D_VIEWPORT* v) {
      Mat4Mul(v->viewProjection, v->camera->view, v->camera->projection);
    };
    SetRenderPassServices(passes);
    SetRenderPassEnabled(1, true);
  }
  void WriteModel(const std::string& part, const tools::ModelComponent& c) {
    tools::Model model;
    model.components = {c};
    Write(part, tools::ModelWrite(model));
  }
  // A mob of model 5 ("bg_anims\cube1"), an orange crate, seen by the race
  // view from 10 units off against a dark blue clear colour.
  void CrateInRaceView(Mob** mob) {
    WriteModel("data/models/bg_anims/cube1.qz4", Cube("cube1", "crate"));
    Write("data/textures/crate.bmp", tools::BmpWrite24(tools::Image(4, 4, {220, 60, 20, 255})));
    const float clear[4] = {0, 0, 0.5f, 1}, eye[3] = {-10, 0, 0};
    StartRaceView(clear, eye);
    if (HasFatalFailure()) return;
    *mob = MobCreate(5, nullptr, nullptr);
    ASSERT_NE(*mob, nullptr);
  }
  // Model 21, "car\fast\platinum\carbody", with seven levels.
  void WriteCarBodyLevels() {
    for (int i = 0; i < 7; ++i) {
      std::string game = "data\\models\\car\\fast\\platinum\\carbody\\lod" + std::to_string(i);
      WriteModel("data/models/car/fast/platinum/carbody/lod" + std::to_string(i) + ".qz4",
                 Cube(SlotModelKey(game), "paint"));
    }
  }
};

TEST_F(SceneDrawTest, CarBodiesLoadTheirLevelsFromTheFirstLevelAsked) {
  WriteCarBodyLevels();
  Write("data/models/car/fast/distance.lod", "10 20 30 40 50 60 70 80\r\n");
  ASSERT_TRUE(OpenDisplay());  // the software device: distances scale by 0.4
  SetFirstLodLevel(2);
  int32_t slot = LoadSlotModel(21);
  ASSERT_GE(slot, 0);
  auto* group = static_cast<N3D_LODGROUP*>(GetObjectSlot(slot)->node);
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(GetObjectSlot(slot)->flags & kSlotLevelsLoaded);
  ASSERT_NE(group->levels[2], nullptr);
  EXPECT_EQ(group->levels[0], group->levels[2]) << "skipped levels hold the first level loaded";
  EXPECT_EQ(group->levels[1], group->levels[2]);
  EXPECT_NE(group->levels[3], group->levels[2]);
  EXPECT_EQ(group->thresholds[2], 144u) << "30 x 0.4 = 12, squared";
  EXPECT_EQ(group->thresholds[0], 16u);
  // A second car of the same row shares the geometry but not the component.
  int32_t other = LoadSlotModel(21);
  auto* second = static_cast<N3D_LODGROUP*>(GetObjectSlot(other)->node);
  EXPECT_NE(second->levels[2], group->levels[2]);
  EXPECT_EQ(second->levels[2]->triangleSet, group->levels[2]->triangleSet);
  // Loading again without the file keeps the scaled distances as they are.
  std::filesystem::remove(root_ + "/data/models/car/fast/distance.lod");
  platform::PathsFlushCache();
  int32_t third = LoadSlotModel(21);
  EXPECT_EQ(static_cast<N3D_LODGROUP*>(GetObjectSlot(third)->node)->thresholds[2], 144u);
  FreeObjectSlot(other);
  EXPECT_EQ(GetObjectSlot(other)->node, nullptr);
  EXPECT_NE(group->levels[2]->triangleSet, nullptr) << "the shared geometry stays for the others";
  FreeObjectSlot(other);  // twice: nothing happens
}

// The file's distances are squared into the level group's 32-bit
// thresholds: one whose square would not fit is held to 65535.
TEST_F(SceneDrawTest, LevelDistancesFromTheFileAreHeldToWhatTheirSquareTakes) {
  WriteCarBodyLevels();
  Write("data/models/car/fast/distance.lod", "10 100000 -2147483648 2147483647 50 60 70 80\r\n");
  ASSERT_TRUE(OpenDisplay());  // the software device: distances scale by 0.4
  SetFirstLodLevel(0);
  int32_t slot = LoadSlotModel(21);
  ASSERT_GE(slot, 0);
  auto* group = static_cast<N3D_LODGROUP*>(GetObjectSlot(slot)->node);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->thresholds[0], 16u);
  const uint32_t kHeld = static_cast<uint32_t>(26214.0f * 26214.0f);  // 65535 x 0.4, squared
  for (int i : {1, 2, 3}) EXPECT_EQ(group->thresholds[i], kHeld) << i;
  EXPECT_EQ(group->thresholds[4], 400u);
}


TEST_F(SceneDrawTest, FreeingAChildSlotLeavesTheComponentItSharesWithOthers) {
  WriteModel("data/models/bg_anims/cube1.qz4", Cube("cube1", "crate"));
  ASSERT_TRUE(OpenDisplay());
  const int32_t parent = LoadSlotModel(5);
  // Rows without levels take the pool's component by name: both children
  // draw the same one.
  const int32_t a = LoadSlotChildModel(5, parent);
  const int32_t b = LoadSlotChildModel(5, parent);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  N3D_COMPONENT* shared = static_cast<N3D_MESHNODE*>(GetObjectSlot(b)->node)->component;
  ASSERT_NE(shared, nullptr);
  FreeObjectSlot(a);
  EXPECT_EQ(GetObjectSlot(a)->node, nullptr);
  N3D_COMPONENT* found = nullptr;
  ASSERT_TRUE(N3D_FindComponent(&found, "cube1", 0, 2559));
  EXPECT_EQ(found, shared);
  EXPECT_NE(shared->triangleSet, nullptr);
  FreeObjectSlot(b);
  FreeObjectSlot(parent);
}

// The pick-up pod (model 10, no levels) draws an instance copy of its model:
// freeing the slot deletes the copy and leaves the loaded model, so pods
// coming and going leave the component pool as it was.
TEST_F(SceneDrawTest, FreeingAPodSlotDeletesItsInstanceCopy) {
  WriteModel("data/models/bg_anims/powerup.qz4", Cube("powerup", "crate"));
  ASSERT_TRUE(OpenDisplay());
  FreeObjectSlot(LoadSlotModel(10));  // the model itself stays loaded
  const int components = gComponentPool.Used();
  for (int i = 0; i < 5; ++i) {
    const int32_t slot = LoadSlotModel(10);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(gComponentPool.Used(), components + 1) << "the slot's own copy";
    FreeObjectSlot(slot);
  }
  EXPECT_EQ(gComponentPool.Used(), components);
  N3D_COMPONENT* model = nullptr;
  EXPECT_TRUE(N3D_FindComponent(&model, "powerup", 0, 2559));
}

TEST_F(SceneDrawTest, AMobOfALoadedModelIsDrawnThroughTheThreePasses) {
  Mob* mob = nullptr;
  ASSERT_NO_FATAL_FAILURE(CrateInRaceView(&mob));
  ASSERT_GE(mob->slot, 0);
  EXPECT_GT(mob->radius, 0.0f);
  ASSERT_EQ(DisplayListPass(), 1);
  const std::string path = root_ + "/mob.png";
  gDeviceApi.DumpFrame(path.c_str());
  FramePng frame;
  ASSERT_TRUE(ReadFramePng(path, &frame));
  const uint8_t* centre = frame.At(320, 240);
  EXPECT_GT(centre[0], centre[2] + 80) << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
  const uint8_t* corner = frame.At(10, 10);
  EXPECT_GT(corner[2], corner[0] + 60) << "the clear colour around it";

  // Destroyed, the mob's model is no longer drawn.
  MobDestroy(mob);
  ASSERT_EQ(DisplayListPass(), 1);
  gDeviceApi.DumpFrame(path.c_str());
  ASSERT_TRUE(ReadFramePng(path, &frame));
  centre = frame.At(320, 240);
  EXPECT_GT(centre[2], centre[0] + 60);
}

// A slot model's group plays its keyframe animation through the frames the
// display list draws: each frame's walk over the groups ticks it once, so a
// turn of the model's part through two frames shows in the third frame drawn.
TEST_F(SceneDrawTest, AGroupsAnimationTicksOnceInEveryFrameDrawn) {
  Mob* mob = nullptr;
  ASSERT_NO_FATAL_FAILURE(CrateInRaceView(&mob));
  auto* group = static_cast<N3D_LODGROUP*>(GetObjectSlot(mob->slot)->node);
  ASSERT_TRUE(group && (group->flags & kEntityKindLodGroup));
  auto* part = static_cast<N3D_MESHNODE*>(group->link.firstChild);
  ASSERT_TRUE(part && (part->flags & kEntityKindMeshNode));

  // Its part turns through 45 degrees about the up axis in its second
  // frame, then holds.
  N3D_ANIMROTATIONKEY turns[2] = {{0, {1, 0, 0, 0}}, {1, {}}};
  QuatRotationZ(turns[1].value, 0.7853982f);
  N3D_ANIMTRACK track = {nullptr, turns, nullptr, kAnimHold, 0, 0, 2, 2, 0, 0};
  N3D_ANIMTRACKITEM item = {&track, nullptr};
  N3D_NAMEDANIMATION turn = {"turn", kAnimHold, kAnimSubSteps, &item, 1, nullptr};
  gNamedAnimations = &turn;
  ASSERT_TRUE(N3D_QueueAnimation(group, &group->animation, "turn"));

  const std::string path = root_ + "/turn.png";
  std::vector<int> widths;  // the cube's width across the middle row, frame by frame
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(DisplayListPass(), 1);
    gDeviceApi.DumpFrame(path.c_str());
    FramePng shot;
    ASSERT_TRUE(ReadFramePng(path, &shot));
    int width = 0;
    for (int x = 0; x < shot.width; ++x) width += shot.At(x, 240)[0] > shot.At(x, 240)[2] + 80;
    widths.push_back(width);
  }
  gNamedAnimations = nullptr;
  EXPECT_EQ(group->animation.frame, 2) << "one tick a frame";
  EXPECT_NEAR(part->orientation.w, turns[1].value.w, 1e-5f);
  EXPECT_NEAR(part->orientation.z, turns[1].value.z, 1e-5f);
  // Turned by 45 degrees, the cube shows an edge: wider by about the root of
  // two.
  EXPECT_EQ(widths[0], widths[1]);
  EXPECT_GT(widths[2], widths[0] * 5 / 4) << widths[0] << " then " << widths[2];
}

TEST_F(SceneDrawTest, ACarShadowDarkensTheGroundUnderIt) {
  // The shadow texture keyed on green for the software device: a dark patch.
  Write("data/textures/shadow_ck.bmp", tools::BmpWrite24(tools::Image(4, 4, {0, 0, 0, 255})));
  const float clear[4] = {0.9f, 0.9f, 0.9f, 1}, eye[3] = {-6, 0, 5};
  StartRaceView(clear, eye);
  if (HasFatalFailure()) return;

  Mob* shadow = MobCreate(12, nullptr, nullptr);
  ASSERT_NE(shadow, nullptr);
  ASSERT_EQ(DisplayListPass(), 1);
  const std::string path = root_ + "/shadow.png";
  gDeviceApi.DumpFrame(path.c_str());
  FramePng frame;
  ASSERT_TRUE(ReadFramePng(path, &frame));
  const uint8_t* centre = frame.At(320, 240);
  const uint8_t* corner = frame.At(10, 10);
  EXPECT_LT(centre[0] + 60, corner[0]) << int(centre[0]) << " under the shadow, " << int(corner[0]) << " beside it";
}

// The demo data's bomblet, fully bright and lit all round as the bomblet
// drawing of the race pass lights it, glows over the frame behind it: its
// material adds to the frame (a modulating one drew it black).
TEST_F(SceneDrawTest, ABrightBombletOfTheDemoDataGlowsOverTheFrameBehindIt) {
  WriteModel("data/models/cBomb.qz4", tools::BombletModel());
  std::string problem;
  ASSERT_TRUE(tools::WriteEffectTextures(root_, &problem)) << problem;
  platform::PathsFlushCache();
  const float clear[4] = {0.3f, 0.3f, 0.4f, 1}, eye[3] = {-1.2f, 0, 0.4f};
  StartRaceView(clear, eye);
  if (HasFatalFailure()) return;
  PrepareBombletMesh();
  ASSERT_NE(GetBombletMesh(), nullptr);
  ASSERT_NE(GetBombletMesh()->triangleSet, nullptr);
  RenderPassServices passes;
  passes.applyCameraEffects = [](N3D_VIEWPORT* v) {
    Mat4Mul(v->viewProjection, v->camera->view, v->camera->projection);
  };
  passes.drawClusterBomblets = [](N3D_VIEWPORT*) {
    N3D_COMPONENT* mesh = GetBombletMesh();
    N3D_TRIANGLESET* set = mesh->triangleSet;
    for (uint32_t i = 0; i < set->vertexCount; ++i) set->vertices[i].nx = set->vertices[i].ny = set->vertices[i].nz = 1.0f;
    Mat4 m;
    Mat4Identity(m);
    N3D_DrawComponent(mesh, &m, 0x10000);
  };
  SetRenderPassServices(passes);
  ASSERT_EQ(DisplayListPass(), 1);
  const std::string path = root_ + "/bomblet.png";
  gDeviceApi.DumpFrame(path.c_str());
  FramePng frame;
  ASSERT_TRUE(ReadFramePng(path, &frame));
  const uint8_t* corner = frame.At(10, 10);
  int brighter = 0, darker = 0;
  for (int y = 140; y < 340; y += 4)
    for (int x = 220; x < 420; x += 4) {
      const uint8_t* p = frame.At(x, y);
      const int sum = p[0] + p[1] + p[2], behind = corner[0] + corner[1] + corner[2];
      if (sum > behind + 60) ++brighter;
      if (sum + 60 < behind) ++darker;
    }
  EXPECT_GT(brighter, 40) << "the bomblet does not glow";
  EXPECT_EQ(darker, 0) << "the bomblet darkens the frame behind it";
}

// The car under a skid strip runs along x at 6 units a second over flat
// ground at height 0.
float gSkidCarX;
void SkidCarCentre(const RigidBody*, float out[3]) {
  out[0] = gSkidCarX;
  out[1] = out[2] = 0.0f;
}
void SkidCarPointVelocity(const RigidBody*, const float*, float out[3]) {
  out[0] = 6.0f;
  out[1] = out[2] = 0.0f;
}
float FlatGround(const float*, float normal[3]) {
  normal[0] = normal[1] = 0.0f;
  normal[2] = 1.0f;
  return 0.0f;
}

// A skid strip of the demo data, two seconds long so that it holds marks of
// every age, leaves a faint tyre mark on the modulating software device: it
// darkens the track where the wheel ran and nowhere draws black (on a black
// ground, or with its colour fading to black, it drew a black band).
TEST_F(SceneDrawTest, ASkidStripOfTheDemoDataLeavesAFaintMarkOnTheTrack) {
  std::string problem;
  ASSERT_TRUE(tools::WriteEffectTextures(root_, &problem)) << problem;
  platform::PathsFlushCache();
  const float clear[4] = {0.5f, 0.5f, 0.5f, 1}, eye[3] = {0, -0.5f, 9};
  StartRaceView(clear, eye);
  if (HasFatalFailure()) return;
  RenderPassServices passes;
  passes.applyCameraEffects = [](N3D_VIEWPORT* v) {
    Mat4Mul(v->viewProjection, v->camera->view, v->camera->projection);
  };
  passes.drawParticles = [](N3D_VIEWPORT* v) { N3D_DrawParticles(v); };
  SetRenderPassServices(passes);
  N3D_EnableParticles();
  N3D_PARTICLEWORLD world = {};
  world.bodyCentre = SkidCarCentre;
  world.bodyPointVelocity = SkidCarPointVelocity;
  world.groundHeightNormalAt = FlatGround;
  N3D_SetParticleWorld(&world);
  RigidBody body = {};
  const float mount[3] = {0, 0, 0};
  N3D_EMITTER* strip = CreateSkidStripEmitter(&body, mount, 0.6f);
  ASSERT_NE(strip, nullptr);
  N3D_StartEmitter(strip);
  gSkidCarX = -6.0f;
  for (int frame = 0; frame < 60; ++frame) {
    N3D_UpdateEmitters(1.0f / 30);
    gSkidCarX += 6.0f / 30;
  }
  ASSERT_EQ(DisplayListPass(), 1);
  N3D_SetParticleWorld(nullptr);
  N3D_DisableParticles();
  const std::string path = root_ + "/skid.png";
  gDeviceApi.DumpFrame(path.c_str());
  FramePng frame;
  ASSERT_TRUE(ReadFramePng(path, &frame));
  const uint8_t* corner = frame.At(10, 10);
  const int track = corner[0] + corner[1] + corner[2];
  int marked = 0, black = 0;
  for (int y = 0; y < 480; y += 2)
    for (int x = 0; x < 640; x += 2) {
      const uint8_t* p = frame.At(x, y);
      const int sum = p[0] + p[1] + p[2];
      if (sum + 30 < track) ++marked;
      if (sum < track / 3) ++black;
    }
  EXPECT_GT(marked, 100) << "no mark on the track";
  EXPECT_EQ(black, 0) << "the strip draws black";
}

}  // namespace
