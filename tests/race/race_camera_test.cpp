#include "race/race_camera.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/engine_objects.h"
#include "gamedata/car_handling.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/display_list.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "math/quaternion.h"
#include "math/random.h"
#include "physics/ground_grid.h"
#include "physics/rigid_body.h"
#include "physics/wall_grid.h"
#include "platform/debug_output.h"
#include "race/car.h"
#include "race/player_controls.h"
#include "race/race_control.h"
#include "race/race_scene.h"
#include "race/scene/object_slots.h"
#include "sound/chorus.h"
#include "tests/temp_folder.h"
#include "tools/ground_writer.h"
#include "tools/track_collision_writer.h"
#include "tools/zip_writer.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;

// The one car the tests view: a body Mob, a rigid body and a handling record.
struct FakeCar {
  Mob* mob = nullptr;
  Mob* shadow = nullptr;
  RigidBody body{};
  bool hasBody = true;
  CarHandling handling;
  uint32_t flags = 0;
  int32_t lapState = 0;
  uint8_t modelHidden = 0;
};
FakeCar* gCar = nullptr;
float gPhaseTime = 0.0f;

CarBase* AsCar(FakeCar* car) { return reinterpret_cast<CarBase*>(car); }

RaceCameraServices FakeServices() {
  RaceCameraServices s;
  s.getPlayerCar = [] { return gCar ? AsCar(gCar) : nullptr; };
  s.getPhaseTime = [] { return gPhaseTime; };
  s.describeCar = [](CarBase* car, CameraCarView* out) {
    auto* f = reinterpret_cast<FakeCar*>(car);
    out->bodyMob = f->mob;
    out->body = f->hasBody ? &f->body : nullptr;
    out->flags = f->flags;
    out->lapState = f->lapState;
    out->modelHidden = f->modelHidden;
    out->shadowMob = f->shadow;
    out->handling = &f->handling;
    return true;
  };
  return s;
}

Vec3 Forward(const N3D_CAMERA* camera) { return {camera->local[0], camera->local[1], camera->local[2]}; }
Vec3 Position(const N3D_CAMERA* camera) { return {camera->position[0], camera->position[1], camera->position[2]}; }

void ExpectNear(const Vec3& got, const Vec3& want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// A race scene with the two cameras, the camera process and one viewed car
// facing the given way at a known place, standing still.
class RaceCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    N3D_ReleaseAll();
    gGameDb.Reset();
    gGameDb.settings.fieldOfView = 75;
    gGameDb.settings.nearClip = 0.5f;
    gGameDb.settings.detail.viewDistance = 800;
    ASSERT_TRUE(ProcessSystemStart(0));
    ASSERT_TRUE(DisplayListStart());
    ASSERT_TRUE(MobSystemStart());
    ResetPlayerControls();
    FreeWalls();
    FreeGround();
    gRacePhase = 3;
    gDemoRace = 0;
    gPhaseTime = 0.0f;
    gRaceSelection.cameraView = 3;
    SetTrackCameras({});
    camera_ = CreateRaceCameras(0);
    ASSERT_NE(camera_, nullptr);
    ASSERT_NE(CreateRaceCameras(1), nullptr);
    car_.mob = MobCreate(-1, nullptr, nullptr);
    ASSERT_NE(car_.mob, nullptr);
    car_.handling.headlight[0] = 1.5f;
    car_.handling.headlight[2] = 0.5f;
    car_.handling.driver[0] = -0.5f;
    car_.handling.driver[2] = 1.0f;
    PlaceCar({100, 50, 10}, 90.0f);
    gCar = &car_;
    SetRaceCameraServices(FakeServices());
    process_ = ProcessCreate(0, CameraProcessStart);
    ASSERT_NE(process_, nullptr);
    RunProcesses(0);  // the first run
  }
  void TearDown() override {
    ProcessSystemStop();
    gCar = nullptr;
    SetRaceCameraServices(RaceCameraServices{});
    MobDestroyAll();
    DisplayListFree();
    FreeWalls();
    FreeGround();
    N3D_ReleaseAll();
    gRaceCameras[0] = gRaceCameras[1] = nullptr;
    gDemoRace = 0;
    platform::DebugOutputSetQuiet(false);
  }

  void PlaceCar(const Vec3& at, float headingDegrees) {
    Quat q;
    QuatRotationZ(q, headingDegrees * kDeg);
    car_.mob->position[0] = at.x;
    car_.mob->position[1] = at.y;
    car_.mob->position[2] = at.z;
    car_.mob->orientation[0] = q.w;
    car_.mob->orientation[1] = q.x;
    car_.mob->orientation[2] = q.y;
    car_.mob->orientation[3] = q.z;
    car_.body.centre = at;
    car_.body.orientation = q;
    QuatToMatrix3(car_.body.matrix, q);
    car_.body.previousMatrix = car_.body.matrix;
  }
  Vec3 CarAt() const { return {car_.mob->position[0], car_.mob->position[1], car_.mob->position[2]}; }
  // Car space to world for the placed car.
  Vec3 World(const Vec3& v) const {
    Vec3 out;
    MatTransposeMulVec3(car_.body.matrix, out, v);
    return out;
  }

  static void SetTrackCameras(const std::vector<std::array<float, 9>>& records) {
    uint32_t track = gGameDb.GetCurrentTrack();
    gGameDb.tracks[track].info.cameraCount = static_cast<uint32_t>(records.size());
    for (size_t n = 0; n < records.size(); ++n)
      for (int k = 0; k < 9; ++k) gGameDb.tracks[track].info.cameras[n].values[k] = records[n][k];
  }
  // Loads the track's points again (as a new race would).
  static void LoadPoints(const std::vector<std::array<float, 9>>& records) {
    SetTrackCameras(records);
    LoadTracksideCameraPoints();
  }

  // One race frame: the camera process, the pose, the transform update.
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      RunProcesses(0);
      UpdateRaceCamera();
      N3D_UpdateAllEntities();
    }
  }
  void Commands(uint32_t bits) {
    PlayerControl& record = gPlayerControls[gRaceCamera.controlRecord];
    record.frameValid = 1;
    record.output.commands = bits;
  }

  N3D_CAMERA* camera_ = nullptr;
  Process* process_ = nullptr;
  FakeCar car_;
};

TEST_F(RaceCameraTest, TheCamerasAreBuiltFromTheSettingsAndTheProcessStartsAsTheRaceExpects) {
  EXPECT_EQ(camera_->fov, static_cast<float>(gGameDb.GetFieldOfView()));
  EXPECT_EQ(camera_->nearClip, gGameDb.GetNearClip());
  EXPECT_EQ(camera_->farClip, static_cast<float>(gGameDb.GetViewDistance()));
  EXPECT_EQ(camera_->up[2], 1.0f);
  EXPECT_EQ(gRaceCameras[1]->fov, 90.0f);
  EXPECT_EQ(gRaceCameras[1]->up[1], 1.0f);
  EXPECT_EQ(gRaceCameras[1]->farClip, 600.0f);
  EXPECT_EQ(CreateRaceCameras(2), nullptr);

  // The process starts at view 0 with no target, the listener handed to the
  // sound library.
  EXPECT_TRUE(gRaceCamera.processRunning);
  EXPECT_EQ(gCameraViewIndex, 0);
  EXPECT_EQ(GetCameraCar(), nullptr);
  ASSERT_NE(GetCameraListener(), nullptr);
  EXPECT_EQ(CHORUS_GetListener(), GetCameraListener());
  EXPECT_EQ(gRaceCamera.controlRecord, 9);
  Vec3 v{1, 1, 1};
  GetCameraVelocity(&v);
  ExpectNear(v, {0, 0, 0}, 0, "no target");

  // The first frame takes the viewed car; its velocity is the body's.
  car_.body.velocity = {3, 4, 0};
  Frame();
  EXPECT_EQ(GetCameraCar(), AsCar(&car_));
  GetCameraVelocity(&v);
  ExpectNear(v, {3, 4, 0}, 0, "target");
  // The listener follows camera 0.
  ExpectNear(Vec3{GetCameraListener()->position[0], GetCameraListener()->position[1],
                  GetCameraListener()->position[2]},
             Position(camera_), 0, "listener");

  // The world stop lets the process clear the listener and its target.
  ProcessNotifyStop();
  EXPECT_FALSE(gRaceCamera.processRunning);
  EXPECT_EQ(CHORUS_GetListener(), nullptr);
  EXPECT_EQ(GetCameraListener(), nullptr);
  EXPECT_EQ(GetCameraCar(), nullptr);
  EXPECT_TRUE(gRaceCamera.points.empty());
}

TEST_F(RaceCameraTest, EachViewPosesTheCameraOnTheCar) {
  // A chase camera's eye settles on the spring's direction: straight behind
  // the standing car, raised by the preset's elevation.
  auto settledChaseEye = [&](const Vec3& presetEye, float blend) {
    float length = Vec3Length(presetEye);
    Vec3 dir = Vec3Normalized(Vec3Normalized(Vec3{-1, 0, presetEye.z / length}));
    Vec3 rigid = World(presetEye);
    Vec3 smooth = Vec3Scale(World(dir), length);
    Vec3 offset;
    Vec3Lerp(offset, blend, rigid, smooth);
    return Vec3Add(CarAt(), offset);
  };
  const Vec3 car = CarAt();
  const Vec3 headlight{1.5f, 0, 0.5f};
  const Vec3 driver{-0.5f, 0, 1.0f};
  const Vec3 velocity1{-6 * std::cos(30 * kDeg), 0, 6 * std::sin(30 * kDeg)};
  const Vec3 velocity3{-15 * std::cos(30 * kDeg), 0, 15 * std::sin(30 * kDeg)};
  const struct {
    int32_t mode;
    Vec3 eye;
    Vec3 lookAt;  // a point on the view's centre line (before the turn)
    float turn;   // degrees the camera is then pitched about its own axis
  } cases[] = {
      {kCameraModeHeadLight, settledChaseEye(headlight, 0.1f), Vec3Add(car, World(Vec3Add(headlight, {10, 0, 0}))), 1.2f},
      {kCameraModeBonnet, settledChaseEye(driver, 0.1f), Vec3Add(car, World(Vec3Add(driver, {10, 0, 0}))), 1.2f},
      {kCameraModeVelocity1, settledChaseEye(velocity1, 1.0f), car, 12.0f},
      {kCameraModeVelocity3, settledChaseEye(velocity3, 1.0f), car, 12.0f},
      {kCameraModeFlyby, Vec3Add(car, World({20, -5, 10})), car, 0.0f},
      {kCameraModeOverHead, Vec3Add(car, {0, 0, 20}), Vec3Add(car, World({1, 0, 0})), 0.0f},
  };
  for (const auto& c : cases) {
    SelectCameraMode(c.mode);
    Frame(400);
    const std::string what = gCameraModes[c.mode].name;
    ExpectNear(Position(camera_), c.eye, 0.01f, what);
    Vec3 toLook = Vec3Normalized(Vec3Sub(c.lookAt, Position(camera_)));
    EXPECT_NEAR(Vec3Dot(Forward(camera_), toLook), std::cos(c.turn * kDeg), 1e-4f) << what;
    EXPECT_EQ(camera_->fov, 90.0f) << what;
  }

  // The side view sits 5 to the car's side and 1 up, turned a quarter from
  // the car's heading; the camera is left where it is in the reverse view.
  SelectCameraMode(kCameraModeSideView);
  Frame();
  ExpectNear(Position(camera_), Vec3Add(car, World({0, 5, 1})), 1e-4f, "SideView");
  Quat turn, want;
  QuatRotationZ(turn, 90 * kDeg);
  QuatMul(want, turn, car_.body.orientation);
  EXPECT_NEAR(camera_->orientation.w, want.w, 1e-6f);
  EXPECT_NEAR(camera_->orientation.z, want.z, 1e-6f);
  SelectCameraMode(kCameraModeReverseVelocity1);
  Vec3 before = Position(camera_);
  Frame(3);
  ExpectNear(Position(camera_), before, 0, "Reverse Velocity1");
}

TEST_F(RaceCameraTest, LookingBackMirrorsTheChaseCameraToTheFront) {
  SelectCameraMode(kCameraModeVelocity1);
  Frame(400);
  Vec3 behind = Vec3Sub(Position(camera_), CarAt());
  Commands(kCameraLookBack);
  EnableCameraSwitch(true);
  Frame(400);
  EXPECT_TRUE(gRaceCamera.lookBack);
  Vec3 ahead = Vec3Sub(Position(camera_), CarAt());
  Vec3 mirrored;
  Mat3MulVec3(car_.body.matrix, mirrored, behind);
  mirrored.x = -mirrored.x;
  ExpectNear(ahead, World(mirrored), 0.01f, "look back");
  Commands(0);
  Frame();
  EXPECT_FALSE(gRaceCamera.lookBack);
}

TEST_F(RaceCameraTest, AtSpeedTheChaseCameraSwingsOppositeTheMotionUnlessTheCarSpins) {
  SelectCameraMode(kCameraModeVelocity1);
  // Sliding sideways at speed: the camera swings round toward the opposite
  // of the velocity (the car's right, as it moves to its left).
  const struct {
    Vec3 angularVelocity;
    uint32_t flags;
    bool swings;
  } cases[] = {
      {{0, 0, 0}, 0, true},
      {{0, 0, 4}, 0, false},      // spinning faster than 3 rad/s
      {{0, 0, 0}, 0x4, false},    // wrecked
  };
  for (const auto& c : cases) {
    car_.body.velocity = World({0, 20, 0});
    car_.body.angularVelocity = c.angularVelocity;
    car_.flags = c.flags;
    Frame(400);
    Vec3 local;
    Mat3MulVec3(car_.body.matrix, local, Vec3Sub(Position(camera_), CarAt()));
    if (c.swings) {
      EXPECT_LT(local.y, -2.0f);
    } else {
      EXPECT_NEAR(local.y, 0.0f, 1e-3f);
      EXPECT_LT(local.x, -4.0f);
    }
  }
}

TEST_F(RaceCameraTest, TheChaseDistanceSlidesBetweenChaseViewsAndJumpsFromOthers) {
  SelectCameraMode(kCameraModeOverHead);
  Frame();
  SelectCameraMode(kCameraModeVelocity1);
  Frame();
  EXPECT_FLOAT_EQ(gRaceCamera.smoothedDistance, 3.0f);
  // Velocity1 to Velocity3: 10 % of the remaining distance per frame.
  SelectCameraMode(kCameraModeVelocity3);
  Frame();
  EXPECT_FLOAT_EQ(gRaceCamera.smoothedDistance, 3.2f);
  Frame();
  EXPECT_FLOAT_EQ(gRaceCamera.smoothedDistance, 3.38f);
  // From the overhead view the distance is set at once.
  SelectCameraMode(kCameraModeOverHead);
  Frame();
  SelectCameraMode(kCameraModeVelocity1);
  Frame();
  EXPECT_FLOAT_EQ(gRaceCamera.smoothedDistance, 3.0f);
}

TEST_F(RaceCameraTest, WallsAndGroundKeepTheEyeOnTheTrackSide) {
  TempFolder folder;
  const std::string track = folder.path() + "/track";
  // Car at (0, 0, 10) heading +x; a wall across the road 3 behind it facing
  // the car, and a ramp roof 4 above the car over the chase eye.
  PlaceCar({0, 0, 10}, 0.0f);
  tools::WallGridFile walls;
  walls.AddTriangle({-3, -20, 0}, {-3, 20, 0}, {-3, -20, 40});
  walls.AddTriangle({-3, 20, 0}, {-3, 20, 40}, {-3, -20, 40});
  ASSERT_TRUE(tools::WriteHostFile(track + ".walls", walls.Finish()));
  ASSERT_TRUE(LoadWalls(track.c_str()));
  SelectCameraMode(kCameraModeVelocity1);
  Frame(400);
  EXPECT_NEAR(Position(camera_).x, -2.5f, 1e-3f);

  FreeWalls();

  // The ground is looked for below the eye's last height, but never from
  // higher than 10 above the car: a roof over the road behind the car lifts
  // the eye to 1 above it only when it is found that way.
  const float settled = 10.0f + 6.0f * Vec3Normalized({-1, 0, 0.5f}).z;
  const struct {
    float lastEyeZ, roofZ, wantZ;
  } cases[] = {
      {settled, 12.0f, 13.0f},   // the eye has sunk into a rising ramp
      {settled, 15.0f, settled},  // a roof well above the eye's last height
      {1000.0f, 18.0f, 19.0f},   // an eye left high looks from the car + 10
      {1000.0f, 25.0f, settled},
  };
  for (const auto& c : cases) {
    FreeGround();
    tools::GroundWriter ground(256, 256);
    ground.AddRectangle(-40, -40, -1, 40, c.roofZ);
    ground.AddRectangle(-40, -40, 40, 40, 0.0f);
    ASSERT_TRUE(ground.WriteFile(track + ".gnd"));
    ASSERT_TRUE(LoadGround(track.c_str()));
    gRaceCamera.lastEye.z = c.lastEyeZ;
    Frame();
    EXPECT_NEAR(Position(camera_).z, c.wantZ, 1e-3f) << c.lastEyeZ << " " << c.roofZ;
  }
}

TEST_F(RaceCameraTest, TheIntroFliesOnceAroundTheCarAndKeepsRepicking) {
  gRacePhase = 1;
  const struct {
    float time;
    Vec3 offset;  // car space
  } cases[] = {
      {0.0f, {5, 0, 1.75f}},
      {3.0f, {-5.2f, 0, 3}},
  };
  for (const auto& c : cases) {
    gPhaseTime = c.time;
    Frame();
    ExpectNear(Position(camera_), Vec3Add(CarAt(), World(c.offset)), 1e-3f, "intro");
    Vec3 toCar = Vec3Normalized(Vec3Sub(CarAt(), Position(camera_)));
    EXPECT_NEAR(Vec3Dot(Forward(camera_), toCar), std::cos(12 * kDeg), 1e-4f);
    EXPECT_TRUE(gRaceCamera.repick);
  }
  EXPECT_FLOAT_EQ(gRaceCamera.smoothedDistance, 3.0f);
  gRacePhase = 3;
  Frame();
  EXPECT_FALSE(gRaceCamera.repick);

  // A car without a rigid body leaves the camera where it is.
  gRacePhase = 1;
  car_.hasBody = false;
  SetCameraTarget(nullptr, nullptr);
  Vec3 before = Position(camera_);
  Frame();
  ExpectNear(Position(camera_), before, 0, "no body");
}

TEST_F(RaceCameraTest, ModeSelectionFollowsTheViewTable) {
  // A mode no view runs is ignored; the trackside mode needs points.
  SelectCameraMode(kCameraModeFollow);
  EXPECT_EQ(gCameraViewIndex, 0);
  SelectCameraMode(kCameraModeFixed);
  EXPECT_EQ(gCameraViewIndex, 0);
  SelectCameraMode(kCameraModeRearView);
  EXPECT_EQ(gCameraViewIndex, 11);
  EXPECT_EQ(gRaceCamera.previousView, 0);
  EXPECT_TRUE(gRaceCamera.repick);

  LoadPoints({{{0, 0, 0, 1, 0, 0, 0, 0, 0}}});
  SelectCameraMode(kCameraModeFixed);
  EXPECT_EQ(gCameraViewIndex, 10);
  SelectCameraMode(kCameraModeVelocity1);
  gRaceCamera.interlude = true;
  SelectCameraMode(kCameraModeFixed);
  EXPECT_EQ(gCameraViewIndex, 2);
}

TEST_F(RaceCameraTest, TheViewButtonCyclesTheSelectableViews) {
  LoadPoints({{{0, 0, 0, 3, 0, 0, 0, 0, 0}}});  // a point the demo director never cuts away from
  Frame();
  EnableCameraSwitch(true);
  const struct {
    int32_t phase;
    uint8_t demo;
    int32_t from;
    uint32_t command;
    int32_t to;
  } cases[] = {
      {3, 0, 0, kCameraNextView, 1},
      {3, 0, 1, kCameraNextView, 2},
      {3, 0, 2, kCameraNextView, 0},      // "Fixed" is skipped before the finish
      {3, 0, 0, kCameraPreviousView, 2},
      {6, 0, 2, kCameraNextView, 10},
      {6, 0, 0, kCameraPreviousView, 10},
      {3, 1, 2, kCameraNextView, 10},     // the attract demo, going up
      {3, 1, 0, kCameraPreviousView, 2},  // but not going down
  };
  for (const auto& c : cases) {
    gRacePhase = c.phase;
    gDemoRace = c.demo;
    gCameraViewIndex = c.from;
    Commands(c.command);
    Frame();
    EXPECT_EQ(gCameraViewIndex, c.to) << c.from << " " << c.command << " phase " << c.phase;
    EXPECT_EQ(gRaceSelection.cameraView, gCameraViewModes[c.to]);
  }
  // Switching disabled: the commands are not read.
  EnableCameraSwitch(false);
  gCameraViewIndex = 0;
  Commands(kCameraNextView);
  Frame();
  EXPECT_EQ(gCameraViewIndex, 0);
}

TEST_F(RaceCameraTest, TheInCarViewHidesTheCarUnlessAnEffectAlreadyHidesIt) {
  // The car body and its shadow each stand in an object slot of their own.
  N3D_CAMERA bodyTemplate, shadowTemplate;
  N3D_CAMERA *body = nullptr, *shadow = nullptr;
  ASSERT_TRUE(N3D_CreateCamera(&body, &bodyTemplate));
  ASSERT_TRUE(N3D_CreateCamera(&shadow, &shadowTemplate));
  GetObjectSlot(500)->node = body;
  GetObjectSlot(501)->node = shadow;
  car_.mob->slot = 500;
  car_.shadow = MobCreate(-1, nullptr, nullptr);
  car_.shadow->slot = 501;
  auto shown = [](N3D_ENTITY* e) { return (e->flags & kEntityActive) != 0; };

  SelectCameraMode(kCameraModeHeadLight);
  Frame();
  EXPECT_FALSE(shown(body));
  EXPECT_FALSE(shown(shadow));
  SelectCameraMode(kCameraModeVelocity1);
  Frame();
  EXPECT_TRUE(shown(body));
  EXPECT_TRUE(shown(shadow));
  SelectCameraMode(kCameraModeHeadLight);
  Frame();
  car_.modelHidden = 1;
  SelectCameraMode(kCameraModeVelocity1);
  Frame();
  EXPECT_FALSE(shown(body));
  GetObjectSlot(500)->node = nullptr;
  GetObjectSlot(501)->node = nullptr;
}

TEST_F(RaceCameraTest, TracksidePointsKeepTheCameraUntilTheCarLeavesTheirRadius) {
  // A lone point may keep the car out to a third of 1.0e6 (squared).
  LoadPoints({{{0, 0, 0, 1, 0, 0, 0, 0, 0}}});
  ASSERT_EQ(gRaceCamera.points.size(), 1u);
  EXPECT_FLOAT_EQ(gRaceCamera.points[0].switchRadius, 0.333f * 1.0e6f);

  // Points 100 apart along the road: radius a third of 100 squared; kinds
  // and zooms as the track gives them.
  LoadPoints({{{0, 0, 5, 1.7f, 0, 0, 0, 0, 0}},
              {{100, 0, 5, 2, 45, 100, 20, 0, 0}},
              {{200, 0, 5, 3, -10, 0, 0, 0, 0}}});
  EXPECT_FLOAT_EQ(gRaceCamera.points[0].switchRadius, 0.333f * 10000.0f);
  EXPECT_EQ(gRaceCamera.points[0].kind, 1.0f);
  PlaceCar({10, 20, 5}, 0.0f);
  SelectCameraMode(kCameraModeFixed);
  Frame();
  EXPECT_EQ(gRaceCamera.currentPoint, 0);
  ExpectNear(Position(camera_), {0, 0, 5}, 0, "point 0");
  // A panning point looks at the car with its default 30 degrees.
  ExpectNear(Forward(camera_), Vec3Normalized({10, 20, 0}), 1e-4f, "pans to the car");
  EXPECT_FLOAT_EQ(camera_->fov, 30.0f);

  // Still inside point 0's radius although point 1 is now nearer.
  PlaceCar({55, 0, 5}, 0.0f);
  Frame();
  EXPECT_EQ(gRaceCamera.currentPoint, 0);
  // Outside it: the nearest point takes over and aims at its target.
  PlaceCar({80, 0, 5}, 0.0f);
  Frame();
  EXPECT_EQ(gRaceCamera.currentPoint, 1);
  ExpectNear(Position(camera_), {100, 0, 5}, 0, "point 1");
  ExpectNear(Forward(camera_), Vec3Normalized({0, 20, -5}), 1e-4f, "aims at the target");
  EXPECT_FLOAT_EQ(camera_->fov, 45.0f);
  EXPECT_EQ(CHORUS_GetListener(), GetCameraListener());
  // A negative zoom keeps the car's size: atan(1 / clamp(d / 10)).
  PlaceCar({170, 0, 5}, 0.0f);
  Frame();
  EXPECT_EQ(gRaceCamera.currentPoint, 2);
  EXPECT_NEAR(camera_->fov, std::atan(1.0f / 3.0f) / kDeg, 1e-3f);

  // Far from every point (beyond 1.0e7 squared) the current point stays.
  PlaceCar({5000, 0, 5}, 0.0f);
  Frame();
  EXPECT_EQ(gRaceCamera.currentPoint, 2);
}

TEST_F(RaceCameraTest, TheDemoDirectorCutsToAChaseShotAndBack) {
  gDemoRace = 1;
  LoadPoints({{{0, 0, 5, 1, 0, 0, 0, 0, 0}},
              {{100, 0, 5, 1, 0, 0, 0, 0, 0}},
              {{200, 0, 5, 1, 0, 0, 0, 0, 0}},
              {{300, 0, 5, 1, 0, 0, 0, 0, 0}}});
  // Draws of stream B that give r = 3: a mirrored Velocity1 shot.
  gRandSeedB = 0;
  while (true) {
    uint32_t saved = gRandSeedB;
    if (RandB() / 10 % 10 == 3) {
      gRandSeedB = saved;
      break;
    }
  }
  const uint32_t seed = gRandSeedB;
  PlaceCar({0, 0, 5}, 0.0f);
  SelectCameraMode(kCameraModeFixed);
  Frame();  // the first pick is one cut
  EXPECT_EQ(gRaceCamera.cutCount, 1);
  EXPECT_FALSE(gRaceCamera.interlude);
  gRandSeedB = seed;
  PlaceCar({100, 0, 5}, 0.0f);
  Frame();  // the second cut starts an interlude
  EXPECT_TRUE(gRaceCamera.interlude);
  EXPECT_TRUE(gRaceCamera.mirroredInterlude);
  EXPECT_EQ(gCameraModes[gCameraViewModes[gCameraViewIndex]].name, std::string("Velocity1"));
  EXPECT_EQ(gRaceCamera.cutCount, 0);
  SelectCameraMode(kCameraModeFixed);  // refused while it runs
  EXPECT_EQ(gCameraViewIndex, 2);
  // The shot runs until the car reaches another point.
  Frame(3);
  EXPECT_TRUE(gRaceCamera.interlude);
  PlaceCar({200, 0, 5}, 0.0f);
  Frame();
  EXPECT_FALSE(gRaceCamera.interlude);
  SelectCameraMode(kCameraModeFixed);  // as the demo controller asks every frame
  Frame();
  EXPECT_EQ(gCameraViewIndex, 10);
  EXPECT_EQ(gRaceCamera.currentPoint, 2);
}

int gTrackerCalls = 0;
int gTrackerFindsAfter = 0;  // 0: never

TEST_F(RaceCameraTest, ThePathRideFollowsTheGhostPathAhead) {
  // Without a tracker the ride leaves the camera alone.
  SelectCameraMode(kCameraModeReverseVelocity2);
  Vec3 before = Position(camera_);
  Frame(2);
  ExpectNear(Position(camera_), before, 0, "no tracker");

  // A straight path of 1000 samples one apart along +x; the tracker reads
  // the index off the car's x and the lateral offset off its y.
  std::vector<uint8_t> path(1000 * 48);
  for (int n = 0; n < 1000; ++n) {
    const float sample[7] = {static_cast<float>(n), 0, 0, 1, 0, 0, 0};
    std::memcpy(&path[n * 48], sample, sizeof sample);
  }
  gRaceCamera.path = path.data();
  gRaceCamera.pathCount = 1000;
  gRaceCamera.pathAvailable = true;
  gRaceCamera.distanceFilter.period = 1000.0f;
  RaceCameraServices services = FakeServices();
  services.trackCarOnLine = [](CarBase*, const Vec3& p, float* index, float* lateral) {
    *index = p.x;
    *lateral = p.y;
    return ++gTrackerCalls == gTrackerFindsAfter;
  };
  SetRaceCameraServices(services);
  PlaceCar({100, 2, 0}, 0.0f);

  // A tracker that never finds the car costs a bounded number of updates.
  gTrackerCalls = 0;
  gTrackerFindsAfter = 0;
  Frame();
  EXPECT_EQ(gTrackerCalls, 8);
  ExpectNear(Position(camera_), before, 0, "car not found");

  // Chosen by the viewer the ride starts afresh: 150 samples further on than
  // its aim 15 ahead of the car, and 10 off the line.
  gTrackerCalls = 0;
  gTrackerFindsAfter = 3;
  SelectCameraMode(kCameraModeOverHead);
  gRaceCamera.directView = 7;
  Commands(kCameraDirectView);
  EnableCameraSwitch(true);
  Frame();
  EXPECT_EQ(gCameraViewIndex, 6);
  EXPECT_EQ(gRaceCamera.directView, 0);
  EXPECT_EQ(gTrackerCalls, 3);
  // First steps: distance 265 - 0.006 x 150; lateral 12 - (0.006 x 20 + 0.18 x 10).
  ExpectNear(Position(camera_), {264.1f, -10.08f, 10}, 1e-3f, "first frame");
  Vec3 toCar = Vec3Normalized(Vec3Sub(CarAt(), Position(camera_)));
  ExpectNear(Forward(camera_), toCar, 1e-4f, "looks at the car");
}

TEST(CameraFilterTest, TracksItsTargetTheShortWayRound) {
  CameraFilter f;
  f.kp = 0.006f;
  f.kd = 0.18f;
  f.Reset(10.0f, 0.0f);
  EXPECT_EQ(f.previousError, 10.0f);
  // error 10, change 0: velocity 0.06.
  EXPECT_FLOAT_EQ(f.Update(10.0f), 0.06f);
  // error 9.94, change -0.06: velocity 0.06 + 0.05964 - 0.0108.
  EXPECT_FLOAT_EQ(f.Update(10.0f), 0.06f + 0.06f + 0.05964f - 0.0108f);
  EXPECT_FLOAT_EQ(f.summedError, 20.0f);

  // On a loop of 100 the way from 95 to 5 is +10, not -90.
  CameraFilter w;
  w.kp = 0.006f;
  w.kd = 0.18f;
  w.wrap = 1;
  w.period = 100.0f;
  w.Reset(5.0f, 95.0f);
  EXPECT_EQ(w.previousError, 10.0f);
  EXPECT_FLOAT_EQ(w.Update(5.0f), 95.06f);
}

TEST(CameraFilterTest, PeriodsAndTheSpring) {
  const struct {
    float x, p, wrapped, mod;
  } cases[] = {
      {0, 10, 0, 0},   {4, 10, 4, 4},     {5, 10, -5, 5},     {-5, 10, -5, 5},
      {-6, 10, 4, 4},  {12, 10, 2, 2},    {-12, 10, -2, 8},   {25, 10, 15, 5},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(WrapToHalfPeriod(c.x, c.p), c.wrapped) << c.x;
    EXPECT_FLOAT_EQ(FloatModPositive(c.x, c.p), c.mod) << c.x;
  }
  // One spring step from (1, 0, 0) toward (0, 1, 0).
  Vec3 pos{1, 0, 0}, vel{0, 0, 0};
  CameraSpringStep({0, 1, 0}, &pos, &vel, 0.5f, 2.0f, 1.0f);
  ExpectNear(vel, {-0.5f, 0.5f, 0}, 1e-6f, "velocity");
  ExpectNear(pos, Vec3Normalized({0.75f, 0.25f, 0}), 1e-6f, "position");
}

}  // namespace

namespace {

TEST(CameraCarTest, TheCarRecordGivesTheCameraItsFields) {
  CarRecord record;
  record.handling.driver[2] = 1.25f;
  Car& car = gCars[2];
  car.flags() = 0x200;
  car.lapState = 10;
  car.modelHidden = 1;
  car.record = &record;
  CameraCarView view;
  ASSERT_TRUE(DescribeCameraCar(&car, &view));
  EXPECT_EQ(view.body, &car.body);
  EXPECT_EQ(view.flags, 0x200u);
  EXPECT_EQ(view.lapState, 10);
  EXPECT_EQ(view.modelHidden, 1);
  EXPECT_EQ(view.handling->driver[2], 1.25f);
  EXPECT_EQ(view.shadowMob, nullptr);
  // A computer car has no model-hidden byte of its own.
  CarBase other;
  other.flags() = 0x4;
  ASSERT_TRUE(DescribeCameraCar(&other, &view));
  EXPECT_EQ(view.modelHidden, 0);
  EXPECT_EQ(view.handling, nullptr);
  EXPECT_FALSE(DescribeCameraCar(nullptr, &view));
  car = gCarTemplate;
}

// The sound listener hears along the camera's own axes: the chase view
// poses the camera with LookAt, and as the viewed car turns the listener's
// across axis (the second row of its orientation, as the sound update reads
// it) stays the camera matrix's across axis.
TEST_F(RaceCameraTest, TheListenersAcrossAxisFollowsTheCameraMatrixAsItTurns) {
  Frame(5);
  int turned = 0;
  for (float heading : {0.0f, 45.0f, 120.0f, 200.0f, 300.0f}) {
    PlaceCar({100, 50, 10}, heading);
    Frame(90);
    const Mob* listener = GetCameraListener();
    ASSERT_NE(listener, nullptr);
    Mat3 m;
    QuatToMatrix3(m, Quat{listener->orientation[0], listener->orientation[1], listener->orientation[2],
                          listener->orientation[3]});
    const Vec3 across{camera_->local[4], camera_->local[5], camera_->local[6]};
    ExpectNear(Vec3{m[3], m[4], m[5]}, across, 1e-4f, "across at heading " + std::to_string(heading));
    ExpectNear(Vec3{m[0], m[1], m[2]}, Forward(camera_), 1e-4f, "forward at heading " + std::to_string(heading));
    turned += std::fabs(across.y) < 0.9f;
  }
  // The camera did turn away from the world's axes.
  EXPECT_GE(turned, 2);
}

}  // namespace
