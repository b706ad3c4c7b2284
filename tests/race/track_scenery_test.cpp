// The track scenery loader on files written by the data builder in a game
// folder of its own: the list read ten lines a frame, the collision data,
// the objects' treatments by texture name, the animation processes, the
// per-world set pieces, and the scenery drawn opaque first and translucent
// far to near.
#include "race/track_scenery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/material.h"
#include "engine/mesh_node.h"
#include "engine/particles.h"
#include "engine/sprites.h"
#include "engine/texture.h"
#include "engine/viewport.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/display_list.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "kernel/scene_layer.h"
#include "physics/ground_grid.h"
#include "physics/wall_grid.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "race/track_animations.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/frame_png.h"
#include "tests/engine/test_view.h"
#include "tools/ground_writer.h"
#include "tools/image_writer.h"
#include "tools/model_writer.h"
#include "tools/track_collision_writer.h"
#include "tools/video_writer.h"
#include "video/fmv.h"

namespace {

// The track's folders in the game folder: TheCity at Platinum length.
const std::string kWorld = "data/models/tracks/TheCity/";
const std::string kTrack = kWorld + "Platinum/";

// A square facing the camera at (-10, 0, 0) (its normal along -x), of half
// side s, drawn twice over as `copies` quads so that objects differ in
// their triangle counts.
tools::ModelComponent Square(const std::string& name, const std::string& texture, float s, int copies,
                             uint32_t groupFlags) {
  tools::ModelComponent c;
  c.name = name;
  const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
  const float y[4] = {-s, s, s, -s}, z[4] = {-s, -s, s, s};
  for (int k = 0; k < copies; ++k) {
    for (int i = 0; i < 4; ++i) c.vertices.push_back({0.0f, y[i], z[i] + 0.001f * k, -1, 0, 0, u[i], v[i]});
    const uint16_t b = uint16_t(4 * k);
    c.triangles.push_back({{b, uint16_t(b + 2), uint16_t(b + 1)}, {-1, 0, 0}});
    c.triangles.push_back({{b, uint16_t(b + 3), uint16_t(b + 2)}, {-1, 0, 0}});
  }
  tools::ModelGroup g;
  g.first = 0;
  g.last = uint32_t(c.triangles.size()) - 1;
  g.texture = texture;
  g.flags = groupFlags | 0x2;  // two-sided
  if (groupFlags & 0x1) g.transparency = 0.5f;
  c.groups.push_back(g);
  return c;
}

class TrackSceneryTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(platform::RegistryOpenStore(root_));
    gGameDb.Reset();
    gGameDb.SetDefaults();  // the tracks' names
    gRaceSelection.textureSwitch = 1;
    gRaceSelection.networkGame = 0;
    SetTrack(0, 0);
    InstallSceneLayer();
    ASSERT_TRUE(ProcessSystemStart(0));
    ASSERT_TRUE(MobSystemStart());
    gRacePhase = 0;
    gRaceTime = 0.0;
  }
  void TearDown() override {
    ProcessSystemStop();
    MobDestroyAll();
    DisplayListFree();
    FreeTrackScene();
    SetTrackSceneServices(TrackSceneServices{});
    gRaceViewport = nullptr;
    SetRenderPassEnabled(1, false);
    SetRenderPassServices(RenderPassServices{});
    N3D_FreeParticles();
    N3D_ReleaseAll();
    CloseDisplay();
    SetSceneLayerServices(SceneLayerServices{});
    gRacePhase = 0;
    gRaceTime = 0.0;
    gGameDb.Reset();
    DeviceTest::TearDown();
  }

  // The recording device as a hardware device that blends additively.
  void OpenRecording() {
    AddLibrary("rec.so", "kind 1\npresent1 256\n");
    N3D_SetDeviceLibraryName("rec.so");
    ASSERT_TRUE(OpenDisplay());
  }
  void OpenSoftware() {
    std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                               libraries_ + "/Spindle Software.so");
    N3D_SetDeviceLibraryName("Spindle Software");
    ASSERT_TRUE(OpenDisplay());
  }

  void Write(const std::string& part, const std::string& bytes) {
    std::filesystem::path path = root_ + "/" + part;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(tools::WriteImageFile(path.string(), bytes));
    platform::PathsFlushCache();
  }
  // A scene object's model file in the track's length folder, named as its
  // list line names it, its first part at offset.
  void WriteObject(const tools::ModelComponent& c, float x, float y, float z) {
    tools::Model model;
    model.components = {c};
    tools::ModelHierarchy h;
    tools::ModelPart part;
    part.name = c.name;
    part.offset[0] = x;
    part.offset[1] = y;
    part.offset[2] = z;
    h.parts = {part};
    model.hierarchies = {h};
    Write(kTrack + c.name + ".qz4", tools::ModelWrite(model));
  }
  void WriteTexture(const std::string& name, tools::Rgba colour) {
    Write(kWorld + name + ".bmp", tools::BmpWrite24(tools::Image(4, 4, colour)));
  }
  void WriteList(const std::string& text) { Write(kTrack + "TheCity.lst", text); }

  // The chosen circuit and length as the race start leaves them: the
  // current track's record named with the circuit's internal name.
  static void SetTrack(int circuit, int length) {
    gRaceSelection.circuit = circuit;
    gRaceSelection.length = length;
    const uint32_t track = uint32_t(circuit + 4 * length);
    gGameDb.GetRaceSetup()->currentTrack = track;
    TrackRecord* record = gGameDb.GetTrackRecord(track);
    std::snprintf(record->displayName, sizeof record->displayName, "%s", gRaceSelection.GetCircuitName());
  }
  Process* StartLoader() { return ProcessCreate(0, LoadTrackScene); }
  static void Frame() { RunProcesses(0); }
  static int Children() {
    int n = 0;
    for (N3D_ENTITY* c = gTrackRoot ? gTrackRoot->link.firstChild : nullptr; c; c = c->link.nextSibling) ++n;
    return n;
  }
  static N3D_MESHNODE* Child(int index) {
    N3D_ENTITY* c = gTrackRoot ? gTrackRoot->link.firstChild : nullptr;
    while (c && index-- > 0) c = c->link.nextSibling;
    return static_cast<N3D_MESHNODE*>(c);
  }
  static TrackInfo& Info() { return gGameDb.GetTrackRecord(gGameDb.GetCurrentTrack())->info; }
  // Runs frames until the race reaches phase 1 (at most n).
  static int FramesToPhaseOne(int n) {
    for (int i = 1; i <= n; ++i) {
      Frame();
      if (gRacePhase == 1) return i;
    }
    return -1;
  }

  // A viewport and camera at (-10, 0, 0) looking along +x, as the race's.
  void MakeRaceViewport() {
    const float clear[4] = {0, 0, 0.5f, 1}, ambient[4] = {1, 1, 1, 1};
    const float eye[3] = {-10, 0, 0}, target[3] = {0, 0, 0};
    N3D_VIEWPORT* viewport = MakeTestView(clear, ambient, eye, target).viewport;
    ASSERT_NE(viewport, nullptr);
    gRaceViewport = viewport;
    // The race's viewport is current while the scenery is lit.
    N3D_SetCurrentViewport(viewport);
    RenderPassServices passes;
    passes.applyCameraEffects = [](N3D_VIEWPORT* v) {
      Mat4Mul(v->viewProjection, v->camera->view, v->camera->projection);
    };
    passes.drawTrackScenery = DrawTrackScenery;
    passes.drawSortedScenery = DrawSortedScenery;
    SetRenderPassServices(passes);
    SetRenderPassEnabled(0, true);
    SetRenderPassEnabled(1, true);
  }
  static void DrawFrame() {
    RenderPass(0);
    RenderPass(1);
    EndRenderFrame();
  }
};

TEST_F(TrackSceneryTest, TheListIsReadTenLinesAFrameAndPhaseOneFollows) {
  OpenRecording();
  // 28 lines, comments and empty ones included; objects on lines 9, 10,
  // 19, 20 and 28, each at its own place.
  std::string list;
  std::set<int> objects = {9, 10, 19, 20, 28};
  for (int line = 1; line <= 28; ++line) {
    if (objects.count(line)) {
      std::string name = "obj" + std::to_string(line);
      WriteObject(Square(name, "", 1.0f, 1, 0), float(line), 2.0f, 3.0f);
      list += name + "\r\n";
    } else {
      list += line % 3 == 0 ? "\r\n" : "# note " + std::to_string(line) + "\r\n";
    }
  }
  WriteList(list);
  Info().spriteCount = 0;
  gGameDb.settings.detail.smokeAndDebris = 1;
  StartLoader();
  Frame();  // the first run: no object yet, the root made
  ASSERT_NE(gTrackRoot, nullptr);
  EXPECT_FALSE(gTrackRoot->flags & kEntityActive);
  EXPECT_EQ(Children(), 0);
  Frame();
  EXPECT_EQ(Children(), 1) << "nine lines in the first frame";
  Frame();
  EXPECT_EQ(Children(), 3) << "ten in the second";
  Frame();
  EXPECT_EQ(Children(), 5) << "the last nine and the end of the list";
  EXPECT_EQ(gRacePhase, 0);
  Frame();
  EXPECT_EQ(gRacePhase, 1) << "one frame after the end";
  Frame();
  EXPECT_EQ(ProcessCount(), 3) << "the loader ended; scroll, sprite and emitter processes run";

  // Each object's place is baked into its vertices, and the scene was lit once.
  N3D_MESHNODE* last = Child(4);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->GetName(), "data\\models\\tracks\\TheCity\\Platinum\\obj28");
  EXPECT_TRUE(last->flags & kEntityPositionBaked);
  EXPECT_FLOAT_EQ(last->position[0], 0.0f);
  EXPECT_FLOAT_EQ(last->centre[0], 28.0f);
  EXPECT_FLOAT_EQ(last->centre[2], 3.0f);
  EXPECT_FLOAT_EQ(last->component->triangleSet->vertices[0].x, 28.0f);
  EXPECT_TRUE(last->flags & kEntityPrelit);
  EXPECT_FALSE(last->flags & kEntityPrelightRequested);
}

TEST_F(TrackSceneryTest, MissingFilesStillReachPhaseOneWithoutScenery) {
  OpenRecording();
  // Only a list whose lines name nothing that exists.
  WriteList("nothing_here\r\n#\r\n");
  StartLoader();
  EXPECT_EQ(FramesToPhaseOne(10), 3);
  EXPECT_EQ(Children(), 0);
  EXPECT_EQ(GroundTriangleCount(), 0u);

  // No list at all: no animation processes either.
  FreeTrackScene();
  ProcessSystemStop();
  ASSERT_TRUE(ProcessSystemStart(0));
  std::filesystem::remove(root_ + "/" + kTrack + "TheCity.lst");
  platform::PathsFlushCache();
  gRacePhase = 0;
  StartLoader();
  EXPECT_EQ(FramesToPhaseOne(10), 3);
  Frame();
  EXPECT_EQ(ProcessCount(), 0);
  ASSERT_NE(gTrackRoot, nullptr);
  EXPECT_EQ(Children(), 0);
}

// A line cut short by a zero byte has no line feed: its name keeps its last
// character, and an object name ending the file without a line end loads too.
TEST_F(TrackSceneryTest, ANameWithoutItsLineFeedKeepsItsLastCharacter) {
  OpenRecording();
  WriteObject(Square("obj1", "", 1.0f, 1, 0), 1.0f, 0.0f, 0.0f);
  WriteObject(Square("obj2", "", 1.0f, 1, 0), 2.0f, 0.0f, 0.0f);
  WriteList(std::string("obj1\0 after a zero byte\r\nobj2", 29));
  StartLoader();
  ASSERT_GT(FramesToPhaseOne(10), 0);
  ASSERT_EQ(Children(), 2);
  EXPECT_STREQ(Child(0)->GetName(), "data\\models\\tracks\\TheCity\\Platinum\\obj1");
  EXPECT_STREQ(Child(1)->GetName(), "data\\models\\tracks\\TheCity\\Platinum\\obj2");
}

TEST_F(TrackSceneryTest, ATrackWithoutAVideoTriesToOpenNone) {
  OpenRecording();
  Info().fmvName[0] = '\0';
  FmvInit();
  const std::string log = root_ + "/video.log";
  platform::DebugOutputSetQuiet(true);
  platform::DebugOutputSetFile(log);
  WriteList("nothing_here\r\n");
  StartLoader();
  FramesToPhaseOne(10);
  platform::DebugOutputSetFile("");
  platform::DebugOutputSetQuiet(false);
  EXPECT_FALSE(FmvIsPlaying());
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("Video:"), std::string::npos) << text;
  EXPECT_NE(text.find("Race: TheCity,"), std::string::npos) << text;  // the race is named once
  FmvShutdown();
}

TEST_F(TrackSceneryTest, TheCollisionDataIsLoadedAndFreedWithTheScene) {
  OpenRecording();
  tools::GroundWriter ground(256, 256);
  ground.AddRectangle(-50, -50, 50, 50, 0.0f);
  Write(kTrack + "TheCity.gnd", ground.Finish());
  tools::WallGridFile walls;
  walls.AddTriangle(Vec3{10, -20, -5}, Vec3{10, 20, -5}, Vec3{10, 0, 30});
  Write(kTrack + "TheCity.walls", walls.Finish());
  WriteList("");
  StartLoader();
  Frame();
  EXPECT_GT(GroundTriangleCount(), 0u);
  EXPECT_TRUE(CollectWallsNearSphere(Vec3{10, 0, 0}, 5));
  FreeTrackScene();
  EXPECT_EQ(GroundTriangleCount(), 0u);
  EXPECT_FALSE(CollectWallsNearSphere(Vec3{10, 0, 0}, 5));
  EXPECT_EQ(gTrackRoot, nullptr);
}

TEST_F(TrackSceneryTest, ObjectsAreTreatedByTheirTextureNames) {
  OpenRecording();
  for (const char* name : {"plain", "aWallGlow", "m_window1", "tr_add", "scroll"}) WriteTexture(name, {90, 90, 90, 255});
  WriteObject(Square("plainwall", "plain", 1, 1, 0), 0, 0, 0);
  WriteObject(Square("glowwall", "aWallGlow", 1, 1, 0), 0, 0, 0);
  WriteObject(Square("window", "m_window1", 1, 1, 0), 0, 0, 0);
  WriteObject(Square("treated", "TR_ADD", 1, 1, 0), 0, 0, 0);
  WriteObject(Square("scroller", "scroll", 1, 1, 0), 0, 0, 0);
  WriteList("plainwall\r\nglowwall\r\nwindow\r\ntreated\r\nscroller\r\n");
  TrackInfo& info = Info();
  std::strcpy(info.treatments[0].name, "tr_add.bmp");
  info.treatments[0].renderFlags = 129;  // texture_additive
  info.treatmentCount = 1;
  std::strcpy(info.textureAnims[0].name, "nothing.bmp");
  std::strcpy(info.textureAnims[1].name, "SCROLL.bmp");
  info.textureAnims[1].values[0] = 0.25f;  // u step
  info.textureAnims[1].values[1] = 0.0f;
  info.textureAnims[1].values[2] = 10.0f;  // ticks a second
  info.textureAnimCount = 2;
  StartLoader();
  ASSERT_EQ(FramesToPhaseOne(10), 3);
  ASSERT_EQ(Children(), 5);

  N3D_MESHNODE* plain = Child(0);
  N3D_MESHNODE* glow = Child(1);
  N3D_MESHNODE* window = Child(2);
  N3D_MESHNODE* treated = Child(3);
  N3D_MESHNODE* scroller = Child(4);
  EXPECT_FALSE(plain->component->flags & kComponentTranslucent);
  EXPECT_EQ(plain->component->materials[0]->effectSlot, 0);
  EXPECT_EQ(plain->component->materials[0]->flags & 0x81, 0u) << "no other object's blend reaches it";

  // The glow wall blends additively and pulses from its own process.
  EXPECT_TRUE(glow->component->flags & kComponentTranslucent);
  EXPECT_EQ(glow->component->materials[0]->flags, 0x81u);
  EXPECT_TRUE(glow->flags & kEntityPrelit);
  // The window takes the environment effect.
  EXPECT_EQ(window->component->materials[0]->effectSlot, 1);
  // The treatment's flags reach the material of the texture whose name ends
  // with its name, in any case.
  EXPECT_EQ(treated->component->materials[0]->flags & 0x81, 0x81u);
  EXPECT_TRUE(treated->component->flags & kComponentTranslucent);
  // The scrolling texture is registered under its record.
  EXPECT_EQ(ScrollingTextureCount(), 1);

  // Race time moves on: 0.25 s gives tick 2 of the scroll and a glow of
  // 0.3 sin(0.25 / 1.5 x 6.3) + 0.7.
  const float u0 = scroller->component->triangleSet->vertices[1].u;
  gRaceTime = 0.25;
  Frame();
  EXPECT_FLOAT_EQ(scroller->component->triangleSet->vertices[1].u, u0 + 0.25f);
  Frame();
  EXPECT_FLOAT_EQ(scroller->component->triangleSet->vertices[1].u, u0 + 0.25f) << "the same tick: no step";
  for (double t : {0.35, 0.45, 0.55, 0.65}) {
    gRaceTime = t;
    Frame();
  }
  // Offsets 0.5, 0.75, 1.0 then 1.25 wraps to 0.25: the coordinates go back by 0.75.
  EXPECT_FLOAT_EQ(scroller->component->triangleSet->vertices[1].u, u0 + 0.25f);
  gRaceTime = 0.25;
  Frame();
  const float k = 0.3f * std::sin(0.25f / 1.5f * 6.3f) + 0.7f;
  EXPECT_NEAR(glow->component->triangleSet->vertices[0].nx, k, 1e-5f);
  EXPECT_NEAR(glow->component->triangleSet->vertices[2].nz, k, 1e-5f);
}

TEST_F(TrackSceneryTest, FindTextureRangeMatchesNameEndsUpToTheFirstRangeWithoutTexture) {
  OpenRecording();
  N3D_COMPONENT* c = nullptr;
  ASSERT_TRUE(N3D_CreateComponent(&c, 0, "ranges"));
  std::vector<N3D_TEXTURE*> textures;
  for (const char* name : {"data\\a\\wall.bmp", "data\\a\\SKY.BMP", "data\\a\\wall.bmp", "", "data\\a\\sun.bmp"}) {
    N3D_TEXTURE* t = nullptr;
    if (name[0]) {
      ASSERT_TRUE(N3D_CreateTexture(&t, name, 4, 4, nullptr, nullptr, 8, false));
    }
    c->AddRange(nullptr, t);
  }
  struct Case {
    const char* name;
    int first;
    int expected;
  } cases[] = {
      {"wall.bmp", 0, 0}, {"sky.bmp", 0, 1},  {"wall.bmp", 1, 2}, {"all.bmp", 0, 0},
      {"sun.bmp", 0, -1},  // past the range without a texture
      {"xwall.bmp", 0, -1}, {"wall.bmp", 3, -1}, {"wall.bmp", 9, -1},
  };
  for (const Case& k : cases)
    EXPECT_EQ(FindTextureRange(c, k.name, k.first), k.expected) << k.name << " from " << k.first;
  EXPECT_EQ(FindTextureRange(nullptr, "wall.bmp", 0), -1);
}

TEST_F(TrackSceneryTest, TheSetPiecesRunByWorldAndLength) {
  OpenRecording();
  WriteList("");
  static std::vector<std::string> started;
  TrackSceneServices services;
  services.cityEnergyRays = [](Process* p) -> uint32_t { started.push_back("rays"); ProcessKill(p); return 0; };
  services.poleShipFlight = [](Process* p) -> uint32_t { started.push_back("flight"); ProcessKill(p); return 0; };
  services.poleShipFlightLong = [](Process* p) -> uint32_t { started.push_back("long"); ProcessKill(p); return 0; };
  services.poleSpinningDisks = [](Process* p) -> uint32_t { started.push_back("disks"); ProcessKill(p); return 0; };
  services.moonShipFlight = [](Process* p) -> uint32_t { started.push_back("moon"); ProcessKill(p); return 0; };
  static int lightsTrack = -1;
  services.applyTrackLights = [](uint32_t track) { lightsTrack = int(track); };
  SetTrackSceneServices(services);
  struct Case {
    int circuit, length;
    std::multiset<std::string> expected;
  } cases[] = {
      {0, 0, {"rays"}}, {0, 1, {"rays"}}, {0, 2, {}},
      {1, 0, {"flight", "disks"}}, {1, 2, {"long", "flight", "disks"}},
      {3, 1, {"moon"}},
  };
  const char* lengths[3] = {"Platinum", "Iridium", "Titanium"};
  const char* worlds[4] = {"TheCity", "ThePole", "TheKeys", "TheMoon"};
  for (const Case& k : cases) {
    started.clear();
    SetTrack(k.circuit, k.length);
    const uint32_t track = uint32_t(k.circuit + 4 * k.length);
    Write("data/models/tracks/" + std::string(worlds[k.circuit]) + "/" + lengths[k.length] + "/" +
              worlds[k.circuit] + ".lst",
          "");
    gRacePhase = 0;
    StartLoader();
    ASSERT_GT(FramesToPhaseOne(10), 0);
    Frame();
    EXPECT_EQ(std::multiset<std::string>(started.begin(), started.end()), k.expected)
        << worlds[k.circuit] << " " << lengths[k.length];
    EXPECT_EQ(lightsTrack, int(track));
    FreeTrackScene();
    ProcessSystemStop();
    ASSERT_TRUE(ProcessSystemStart(0));
  }
}

TEST_F(TrackSceneryTest, TheKeysArchTurnsOneDegreeAFrame) {
  OpenRecording();
  SetTrack(2, 0);
  ASSERT_TRUE(DisplayListStart());
  tools::Model start;
  start.components = {Square("start", "", 1, 1, 0)};
  Write("data/models/bg_anims/start.qz4", tools::ModelWrite(start));
  Write("data/models/tracks/TheKeys/Platinum/TheKeys.lst", "");
  StartLoader();
  ASSERT_GT(FramesToPhaseOne(10), 0);
  Mob* arch = nullptr;
  for (Mob* m = GetMobList()->next; m != GetMobList(); m = m->next)
    if (m->model == 6) arch = m;
  ASSERT_NE(arch, nullptr);
  Frame();
  Frame();
  Frame();
  // Three turns after the first run: 0, 1 then 2 degrees (the half angle
  // in the quaternion).
  EXPECT_NEAR(arch->orientation[0], std::cos(1.0f * 3.14159265f / 180.0f), 1e-6f);
  EXPECT_NEAR(arch->orientation[3], std::sin(1.0f * 3.14159265f / 180.0f), 1e-6f);
  EXPECT_FLOAT_EQ(arch->position[0], -770.86169f);
  // World stop: the arch's mob outlives the process without reaching back.
  ProcessNotifyStop();
  MobDestroyAll();
  ASSERT_TRUE(MobSystemStart());
}

TEST_F(TrackSceneryTest, SpritesAndEmittersComeFromTheTrackRecords) {
  OpenRecording();
  N3D_EnableParticles();
  gGameDb.settings.detail.smokeAndDebris = 1;
  WriteList("");
  TrackInfo& info = Info();
  TrackSprite& s = info.sprites[0];
  s.shape = kSpriteSpinning;
  s.groups[0] = 5;  // position
  s.groups[3] = 2;  // half width
  s.groups[9] = s.groups[10] = s.groups[11] = 1.0f;  // colour
  s.intValue = 0x30004;  // four frames (the low 16 bits)
  s.value60 = 90;        // a quarter turn per tick
  s.value64 = 10;        // ticks a second
  s.tail[0] = 0;         // the envelope: up over 1 s, hold to 2 s, down to 3 s, repeat at 4 s
  s.tail[1] = 1;
  s.tail[2] = 2;
  s.tail[3] = 3;
  s.tail[4] = 4;
  info.spriteCount = 1;
  TrackEmitter& e = info.emitters[0];
  e.count = 8;
  e.values[(28 - 4) / 4] = 2.0f;  // lifetime
  e.values[(32 - 4) / 4] = 0.25f;
  e.values[(4 - 4) / 4] = 7.0f;  // position x
  e.values[(56 - 4) / 4] = 2.0f;  // the colour rate (2, 1, 0) fades out
  e.values[(60 - 4) / 4] = 1.0f;
  e.intValue = 4;
  info.emitterCount = 1;
  StartLoader();
  ASSERT_GT(FramesToPhaseOne(10), 0);
  N3D_SPRITE* sprite = TrackSpriteAt(0);
  ASSERT_NE(sprite, nullptr);
  EXPECT_FLOAT_EQ(sprite->position[0], 5.0f);
  EXPECT_EQ(sprite->frameCount, 4);
  ASSERT_TRUE(TrackEmittersCreated());
  ASSERT_EQ(N3D_EmittersInUse(), 1);
  const N3D_EMITTER& emitter = gEmitters[0];
  EXPECT_EQ(emitter.capacity, 8);
  EXPECT_FLOAT_EQ(emitter.position[0], 7.0f);
  EXPECT_FLOAT_EQ(emitter.frameRate, 4.0f) << "8 / lifetime";
  EXPECT_EQ(emitter.frameCount, 4u);
  EXPECT_TRUE(emitter.flags & kEmitterFromPosition);

  gRaceTime = 0.7;  // tick 7: frame 3, one quarter turn since tick 0
  const float r0 = sprite->rotation[1];
  Frame();
  EXPECT_EQ(sprite->frame, 3);
  EXPECT_NEAR(std::fabs(sprite->rotation[1]), 1.0f, 1e-5f) << "turned once from " << r0;
  // Envelope after its timer ran into the dark part: hidden.
  for (int i = 0; i < 100; ++i) Frame();  // 3.3 s of frame time and more
  bool hidden = false, shown = false;
  for (int i = 0; i < 40; ++i) {
    Frame();
    (sprite->flags & kSpriteVisible ? shown : hidden) = true;
  }
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shown) << "the envelope starts again after D";

  struct Case {
    float t, expected;
  } cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.9f, 1.0f}, {2.5f, 0.5f}, {3.0f, 0.0f}, {3.5f, 0.0f}};
  for (const Case& k : cases) EXPECT_FLOAT_EQ(SpriteEnvelope(k.t, 1, 2, 3), k.expected) << k.t;
}

TEST_F(TrackSceneryTest, TranslucentObjectsAreDrawnAfterTheOpaqueOnesFarthestFirst) {
  OpenRecording();
  // Told apart by their triangle counts: opaque 2 and 8, translucent near
  // 6 and far 4 (farther along x, away from the camera).
  WriteObject(Square("farglass", "", 1, 2, 0x1), 20, 0, 0);
  WriteObject(Square("nearglass", "", 1, 3, 0x1), 5, 0, 0);
  WriteObject(Square("opaque1", "", 1, 1, 0), 10, 0, 0);
  WriteObject(Square("opaque2", "", 1, 4, 0), 15, 0, 0);
  WriteList("nearglass\r\nfarglass\r\nopaque1\r\nopaque2\r\n");
  MakeRaceViewport();
  StartLoader();
  ASSERT_GT(FramesToPhaseOne(10), 0);
  const size_t before = Calls("rec.so").size();
  DrawFrame();
  std::vector<int> counts;
  std::vector<std::string> calls = Calls("rec.so");
  for (size_t i = before; i < calls.size(); ++i)
    if (calls[i].rfind("RenderTrisetTL ", 0) == 0) counts.push_back(std::stoi(calls[i].substr(15)));
  EXPECT_EQ(counts, (std::vector<int>{2, 8, 4, 6}));
  // The queue is emptied by its draw: the next frame draws the same.
  const size_t second = Calls("rec.so").size();
  DrawFrame();
  calls = Calls("rec.so");
  int draws = 0;
  for (size_t i = second; i < calls.size(); ++i) draws += calls[i].rfind("RenderTrisetTL ", 0) == 0;
  EXPECT_EQ(draws, 4);
}

TEST_F(TrackSceneryTest, TheLoadedTrackDrawsOnTheSoftwareDevice) {
  OpenSoftware();
  SetDisplayDeviceOpen(true);
  WriteTexture("redroad", {220, 30, 20, 255});
  WriteObject(Square("road", "redroad", 3, 1, 0), 0, 0, 0);
  WriteList("# the road\r\nroad\r\n");
  MakeRaceViewport();
  StartLoader();
  ASSERT_GT(FramesToPhaseOne(10), 0);
  DrawFrame();
  const std::string path = root_ + "/track.png";
  gDeviceApi.DumpFrame(path.c_str());
  FramePng frame;
  ASSERT_TRUE(ReadFramePng(path, &frame));
  const uint8_t* centre = frame.At(320, 240);
  EXPECT_GT(centre[0], centre[2] + 80) << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
  const uint8_t* corner = frame.At(5, 5);
  EXPECT_GT(corner[2], corner[0] + 60) << "the clear colour around it";
}

// A "VID_" object shows the track's video: the wall's picture is the video's
// and moves on as the video plays, timed by the frame loop's clock.
TEST_F(TrackSceneryTest, TheVideoWallShowsTheTrackVideoAsItPlays) {
  platform::ManualClock clock;
  clock.Set(1'000'000);
  platform::ClockInstall(&clock);
  OpenSoftware();
  SetDisplayDeviceOpen(true);
  std::string problem;
  ASSERT_TRUE(tools::WriteDemoVideos(root_, &problem)) << problem;
  platform::PathsFlushCache();
  std::snprintf(Info().fmvName, sizeof Info().fmvName, "%s", tools::kWallVideoName);
  FmvInit();
  WriteTexture("wallown", {20, 200, 20, 255});
  WriteObject(Square("VID_screen", "wallown", 3, 1, 0), 0, 0, 0);
  WriteList("VID_screen\r\n");
  MakeRaceViewport();
  StartLoader();
  ASSERT_GT(FramesToPhaseOne(10), 0);
  ASSERT_TRUE(FmvIsPlaying());

  // The wall's middle, some frames apart (the bands roll upwards).
  auto wall = [&](int frame) {
    DrawFrame();
    const std::string path = root_ + "/wall" + std::to_string(frame) + ".png";
    gDeviceApi.DumpFrame(path.c_str());
    FramePng png;
    EXPECT_TRUE(ReadFramePng(path, &png));
    std::vector<uint8_t> column;
    for (int y = 180; y < 300; y += 4) column.insert(column.end(), png.At(320, y), png.At(320, y) + 3);
    return column;
  };
  std::vector<std::vector<uint8_t>> seen;
  for (int frame = 0; frame <= 60; ++frame) {
    FmvUpdate();
    if (frame == 10 || frame == 40) seen.push_back(wall(frame));
    clock.Advance(33'333);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0], seen[1]) << "the wall's picture stands still";
  // The picture is the video's, not the wall's own green.
  const uint8_t* middle = seen[0].data() + 3 * 15;
  EXPECT_FALSE(middle[1] > 150 && middle[0] < 60 && middle[2] < 60);
  FmvShutdown();
  platform::ClockInstall(nullptr);
}

}  // namespace
