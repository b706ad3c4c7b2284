/*
 * Poses the race camera for the chosen view and moves the sound listener with it.
 * CameraProcessStart sets up the shared state in gRaceCamera and hands its process over to
 * CameraProcessFrame, which on each run takes the viewed car as the target, reads the view
 * commands and works out the car's rotation. UpdateRaceCamera then places the camera with that
 * rotation, by a fly-around in the intro and otherwise by the function of the current view. A
 * change of view or target raises flags in gRaceCamera that these two functions use up, so the
 * process has to run first in a frame.
 */
#include "race/race_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/camera.h"
#include "gamedata/car_handling.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "math/cut_to_int.h"
#include "math/quaternion.h"
#include "math/random.h"
#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "physics/rigid_body.h"
#include "physics/wall_grid.h"
#include "race/car.h"
#include "race/car_shadow.h"
#include "race/player_controls.h"
#include "race/race_control.h"
#include "race/race_scene.h"
#include "race/racing_line.h"
#include "race/scene/object_slots.h"
#include "sound/chorus.h"

// A row's position is the mode number stored in gCameraViewModes, so rows can't be moved or
// inserted without changing that list too.
const CameraModeInfo gCameraModes[kCameraModeCount] = {
    {"Start", 0, 0, 0},
    {"Bonnet", 1, 1, 1},
    {"Follow", 1, 0, 0},
    {"HeadLight", 0, 1, 1},
    {"Velocity1", 1, 1, 1},
    {"Velocity2", 1, 0, 1},
    {"Velocity3", 1, 0, 1},
    {"Reverse Velocity1", 1, 0, 0},
    {"Reverse Velocity2", 1, 0, 0},
    {"Flyby", 1, 0, 0},
    {"Fixed", 1, 1, 0},
    {"OverHead", 1, 0, 0},
    {"RearView", 1, 0, 0},
    {"SideView", 1, 0, 0},
};

// Maps a view to its mode: view 0 is mode 3, HeadLight, and view 10 is mode 10, Fixed, which
// kFixedView repeats as a number. Moving entries therefore affects kFixedView and what a direct
// view request of 1 to 11 selects. Modes 0 and 2 have no slot, so no view reaches them.
const int32_t gCameraViewModes[kCameraViewCount] = {3, 1, 4, 5, 6, 7, 8, 9, 11, 13, 10, 12};

RaceCamera gRaceCamera;
N3D_CAMERA* gRaceCameras[2] = {nullptr, nullptr};
int32_t gCameraViewIndex = 0;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegreesToRadians = kPi / 180.0f;
constexpr int32_t kPhaseIntro = 1;
constexpr int32_t kPhaseFinished = 6;
constexpr int kFixedView = 10;
constexpr int kLastChasePreset = kChasePresetCount - 1;
// The intro's fly-around lasts the intro's three seconds.
constexpr float kFlyAroundSeconds = 3.0f;
// A point farther than this (squared) is never chosen.
constexpr float kPointSearchLimit = 1.0e7f;
// A path sample: position, then the orientation quaternion.
constexpr int kPathSampleBytes = 48;
// The ride gives the tracker this many updates a frame to find the car on
// the line, so a car far from the line never stalls the frame.
constexpr int kMaxTrackerUpdates = 8;

RaceCameraServices gServices;
// SetCameraTarget points c.matrix and c.velocity at this and kNoVelocity when the target has no
// body, so the views can read through both pointers without a test.
const Mat3 kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
const Vec3 kNoVelocity = {0, 0, 0};
const Vec3 kWorldUp = {0, 0, 1};

// The rows of a car's matrix are its axes in world space, x forward and z up, so the transpose
// takes car space to world space: {0, 0, 1} becomes R[6], R[7], R[8].
Vec3 ToWorld(const Mat3& r, const Vec3& v) {
  Vec3 out;
  MatTransposeMulVec3(r, out, v);
  return out;
}

Vec3 ToCar(const Mat3& r, const Vec3& v) {
  Vec3 out;
  Mat3MulVec3(r, out, v);
  return out;
}

float Clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

Vec3 CarPosition() {
  const float* p = gRaceCamera.position;
  return {p[0], p[1], p[2]};
}

Vec3 FromFloats(const float* p) { return {p[0], p[1], p[2]}; }

void Describe(CarBase* car, CameraCarView* out) {
  if (gServices.describeCar)
    gServices.describeCar(car, out);
  else
    DescribeCameraCar(car, out);
}

CarBase* ViewedCar() { return gServices.getPlayerCar ? gServices.getPlayerCar() : GetPlayerCar(); }

// One re-fit of the car's own racing-line follower.
bool TrackCarOnLine(CarBase* car, const Vec3& position, float* index, float* lateral) {
  // The two outputs are written only on success; a caller must not use them after false.
  if (gServices.trackCarOnLine) return gServices.trackCarOnLine(car, position, index, lateral);
  if (!car || !RailTrack(&car->rail, position)) return false;
  *index = car->rail.index;
  *lateral = car->rail.lateralOffset;
  return true;
}

// The car's flags, lap state, shadow and body as they are this frame.
void RefreshCarView() {
  RaceCamera& c = gRaceCamera;
  c.view = CameraCarView{};
  if (c.car) Describe(c.car, &c.view);
}

// Eyes and targets are offsets from the car in car space: behind(6, 30) is 5.2 back and 3 up. The
// last number is the blend, from 0 for an eye fixed to the car to 1 for one that follows the
// smoothed direction. ChaseCamera interpolates between neighbouring presets, so their order
// matters.
void BuildPresets(const CarHandling* handling) {
  ChasePreset* p = gRaceCamera.presets;
  Vec3 headlight = handling ? FromFloats(handling->headlight) : Vec3{0, 0, 0};
  Vec3 driver = handling ? FromFloats(handling->driver) : Vec3{0, 0, 0};
  auto behind = [](float distance, float degrees) {
    float a = degrees * kDegreesToRadians;
    return Vec3{-distance * std::cos(a), 0.0f, distance * std::sin(a)};
  };
  p[0] = {headlight, Vec3Add(headlight, {10, 0, 0}), 0.1f};
  p[1] = {driver, Vec3Add(driver, {10, 0, 0}), 0.1f};
  p[2] = {behind(3, 30), {10, 0, 1.5f}, 0.5f};
  p[3] = {behind(6, 30), {0, 0, 0}, 1.0f};
  p[4] = {behind(9, 25), {0, 0, 0}, 1.0f};
  p[5] = {behind(15, 30), {0, 0, 0}, 1.0f};
  p[6] = {{20, -5, 10}, {0, 0, 0}, 0.0f};
  p[7] = {{0, 0, 0}, {0, 0, 0}, 0.0f};
}

// Every change of view: the listener is handed over again and the new view
// starts afresh.
void ChangeView(int32_t view) {
  RaceCamera& c = gRaceCamera;
  CHORUS_SetListener(c.listener);
  // Saved before the index changes, because ChaseCamera looks at the view left behind to decide
  // whether to glide to the new distance or jump to it.
  c.previousView = gCameraViewIndex;
  c.reset = true;
  c.repick = true;
  gCameraViewIndex = view;
}

bool FixedViewAvailable() { return !gRaceCamera.points.empty() && !gRaceCamera.interlude; }

void SelectView(int32_t view) {
  // Choosing the current view again must not raise the reset and repick flags, which would restart
  // the view's motion.
  if (view == gCameraViewIndex) return;
  if (gCameraViewModes[view] == kCameraModeFixed && !FixedViewAvailable()) return;
  ChangeView(view);
}

// The VIEW cycle stops at selectable views; the trackside view only after
// the finish (or, going up, in the attract demo) and where it can be shown.
bool CycleStopsAt(int32_t view, bool up) {
  if (!gCameraModes[gCameraViewModes[view]].selectable) return false;
  if (view != kFixedView) return true;
  bool allowed = gRacePhase == kPhaseFinished || (up && gDemoRace);
  return allowed && FixedViewAvailable();
}

void CycleView(bool up) {
  int32_t v = gCameraViewIndex;
  // At most one full round: if no other view qualifies, v is back at the current view, which is
  // tested once more below.
  for (int n = 0; n < kCameraViewCount; ++n) {
    v = up ? (v + 1) % kCameraViewCount : (v + kCameraViewCount - 1) % kCameraViewCount;
    if (CycleStopsAt(v, up)) break;
  }
  if (!CycleStopsAt(v, up)) return;
  SelectView(v);
  // The race selection stores the mode, not the view number, so the stored value doesn't depend on
  // the order of gCameraViewModes.
  gRaceSelection.cameraView = gCameraViewModes[v];
}

// Turns the camera about its own Y axis: its matrix is left-multiplied by
// the rotation.
void TurnCamera(N3D_CAMERA* camera, float degrees) {
  Quat q;
  QuatRotationY(q, degrees * kDegreesToRadians);
  Mat4 rotation;
  QuatToMatrix4(rotation, q);
  Mat4 turned;
  Mat4Mul(turned, rotation, camera->local);
  // Only the matrix is turned, not the quaternion. LookAt writes the matrix afresh, so this turn
  // has to come after it or it is lost.
  camera->local = turned;
}

void PlaceCamera(N3D_CAMERA* camera, const Vec3& eye, const Vec3& up, const Vec3& target) {
  const float u[3] = {up.x, up.y, up.z};
  const float e[3] = {eye.x, eye.y, eye.z};
  const float t[3] = {target.x, target.y, target.z};
  // The up vector and the position go in first, since LookAt aims from them.
  camera->SetUpVector(u);
  camera->SetPosition(e);
  camera->LookAt(t);
}

// The intro: once around the car, from 5 ahead at height 1.75 to 5.2
// behind at height 3, ending where the chase view takes over.
void StartFlyAround(N3D_CAMERA* camera) {
  RaceCamera& c = gRaceCamera;
  const RigidBody* body = c.body;
  if (!body) return;
  // t runs from 0 to 1 over the intro and s eases it at both ends. At t = 0 the eye is at {5, 0,
  // 1.75}; at 0.5 the angle is 90 degrees and the eye is at {-1.3, 5, 3}; at 1 it is at {-5.2, 0,
  // 3}, which is preset 3.
  float t = (gServices.getPhaseTime ? gServices.getPhaseTime() : gPhaseClock) / kFlyAroundSeconds;
  float s = (3.0f - 2.0f * t) * t * t;
  float angle = s * kPi;
  float x = 5.0f * std::cos(angle);
  float y = 5.0f * std::sin(angle);
  float u = t * t;
  Vec3 local = {x * (1.0f - u) - 5.2f * u, y, 3.0f * u + (1.0f - u) * (3.0f - 0.25f * x)};
  Vec3 offset = ToWorld(body->matrix, local);
  PlaceCamera(camera, Vec3Add(body->centre, offset), kWorldUp, body->centre);
  // Leaves the chase state as if ChaseCamera had been running at preset 3, so the first frame
  // after the intro carries on from this pose. The 12 degree turn below matches the one
  // ChaseCamera makes at blend 1.
  c.eyeDirection = Vec3Normalized(offset);
  c.eyeVelocity = {0, 0, 0};
  c.distanceSetting = 3.0f;
  c.smoothedDistance = 3.0f;
  TurnCamera(camera, 12.0f);
}

void MirrorInCarSpace(const Mat3& r, Vec3* v) {
  Vec3 local = ToCar(r, *v);
  local.x = -local.x;
  *v = ToWorld(r, local);
}

// The setting is a position along the presets, and fractions lie between two of them. The eye is a
// mix of the preset's rigid offset and a direction that trails the car's motion on a spring; walls
// and ground then correct it.
void ChaseCamera(N3D_CAMERA* camera, float setting) {
  RaceCamera& c = gRaceCamera;
  const Mat3& R = c.R;
  c.distanceSetting = setting;
  // From one chase view to another the distance glides: going from 3 to 4 it reads 3.1, 3.19 and
  // so on, a tenth of the rest each frame. Coming from any other view it takes the setting at
  // once.
  if (gCameraModes[gCameraViewModes[c.previousView]].chase)
    c.smoothedDistance += (setting - c.smoothedDistance) * (c.interlude ? 0.03f : 0.1f);
  else
    c.smoothedDistance = setting;

  // At 3.1 this mixes 90 percent of preset 3 with 10 percent of preset 4. At the last preset j
  // equals i, so the table is not overrun.
  int i = std::clamp(CutToInt(c.smoothedDistance), 0, kLastChasePreset);
  int j = std::min(i + 1, kLastChasePreset);
  float f = c.smoothedDistance - static_cast<float>(i);
  const ChasePreset& a = c.presets[i];
  const ChasePreset& b = c.presets[j];
  Vec3 E, T;
  Vec3Lerp(E, f, a.eye, b.eye);
  Vec3Lerp(T, f, a.target, b.target);
  float blend = a.blend + (b.blend - a.blend) * f;
  float eyeLength = Vec3Length(E);
  float ez = eyeLength > 0.0f ? E.z / eyeLength : 0.0f;

  // Standing still or spinning keeps the camera straight behind; at speed it
  // swings round to the opposite of the motion.
  const Vec3 velocity = *c.velocity;
  // 0 up to speed 5 and 1 from speed 15. The spin factor falls from 1 without rotation to 0 at an
  // angular speed of 3, and stays 0 for a wrecked or respawning car, so k is then 0 and the
  // direction is straight back.
  float speedFactor = Clamp((Vec3Length(velocity) - 5.0f) / 10.0f, 0.0f, 1.0f);
  float spinFactor = 0.0f;
  if (!(c.view.flags & (kCarWrecked | kCarRespawning))) {
    float spin = c.body ? Vec3Length(c.body->angularVelocity) : 0.0f;
    spinFactor = 1.0f - Clamp(spin / 3.0f, 0.0f, 1.0f);
  }
  float k = speedFactor * spinFactor;
  Vec3 D;
  Vec3Lerp(D, k, Vec3{-1, 0, 0}, Vec3Scale(Vec3Normalized(ToCar(R, velocity)), -1.0f));
  // Pulls the direction towards the rear. A slide at 45 degrees gives {-0.71, -0.71}, which
  // becomes {-2.21, -0.71}, a swing of only 18 degrees. Reversing gives 1 - 1.5 = -0.5, so the
  // camera stays behind the car instead of flipping to its front.
  D.x -= 1.5f * spinFactor;
  D.z = 0.0f;
  D = Vec3Normalized(D);
  // The height comes from the preset alone; the motion's own z was dropped above, so jumps and
  // slopes don't tilt the direction.
  D.z = ez;
  // This column is world up seen in car space. ToWorld turns it back into straight up, so the
  // spring carries the eye above a respawning car whichever way the car lies.
  if (c.view.flags & kCarRespawning) D = {R[2], R[5], R[8]};
  D = ToWorld(R, Vec3Normalized(D));

  float gain = c.interlude ? 1.0f / 70.0f : 1.0f / 30.0f;
  // The damping is critical, 2 * sqrt(30) = sqrt(120), so the direction settles without swinging
  // past. The smaller step during an interlude makes the camera trail more slowly.
  CameraSpringStep(D, &c.eyeDirection, &c.eyeVelocity, gain, 30.0f, std::sqrt(120.0f));

  Vec3 eyeOffset;
  Vec3Lerp(eyeOffset, blend, ToWorld(R, E), Vec3Scale(c.eyeDirection, eyeLength));
  Vec3 targetOffset = ToWorld(R, T);
  // Both offsets are mirrored front to back, so the eye moves ahead of the car and the line of
  // sight points to the rear.
  if (c.lookBack || (c.interlude && c.mirroredInterlude)) {
    MirrorInCarSpace(R, &eyeOffset);
    MirrorInCarSpace(R, &targetOffset);
  }
  const Vec3 car = CarPosition();
  Vec3 eye = Vec3Add(car, eyeOffset);
  Vec3 target = Vec3Add(car, targetOffset);
  Vec3 up;
  Vec3Lerp(up, blend, Vec3{R[6], R[7], R[8]}, kWorldUp);
  up = Vec3Normalized(up);
  // At a blend of 0.5 an upside-down car's up vector and world up cancel out, and LookAt would be
  // left without an up vector.
  if (up.x == 0.0f && up.y == 0.0f && up.z == 0.0f) up = kWorldUp;

  // After the finish the close views rise over the cars crowding round.
  if (c.view.lapState == kLapStateFinished && i == 0) {
    const Collider* other = FindNearestCollider(car, kColliderPlayerCar | kColliderComputerCar, c.view.collider, nullptr);
    if (other && other->body) {
      float dx = other->body->centre.x - car.x;
      float dy = other->body->centre.y - car.y;
      float d = std::sqrt(dx * dx + dy * dy);
      if (d < 20.0f) {
        // At a distance of 10, s is 0.5 and the rise is 2; at 0 it is the full 4, and at 20 it has
        // faded to nothing. Eye and target rise together, so the viewing angle doesn't change.
        float s = 1.0f - d / 20.0f;
        float rise = 4.0f * (3.0f - 2.0f * s) * s * s;
        eye.z += rise;
        target.z += rise;
      }
    }
  }

  camera->SetFov(90.0f);

  // Walls keep the eye 0.5 in front of them; the ground keeps it 1 above.
  float push = 0.0f;
  Vec3 normal;
  if (CastWallRay(car, Vec3Sub(eye, car), &push, &normal)) eye = Vec3Add(eye, Vec3Scale(normal, push));
  float probe = std::min(c.lastEye.z, car.z + 10.0f);
  float ground = GroundHeightAt(Vec3{eye.x, eye.y, probe});
  eye.z = std::max(eye.z, ground + 1.0f);
  c.lastEye = eye;

  PlaceCamera(camera, eye, up, target);
  // Turned last, after LookAt has written the matrix, and scaled by the blend: 12 degrees for
  // presets 3 to 5, 1.2 for the two mounted on the car.
  TurnCamera(camera, blend * 12.0f);
}

Vec3 PathSamplePosition(int n) {
  float v[3];
  std::memcpy(v, gRaceCamera.path + static_cast<size_t>(n) * kPathSampleBytes, sizeof v);
  return {v[0], v[1], v[2]};
}

Quat PathSampleOrientation(int n) {
  float v[4];
  std::memcpy(v, gRaceCamera.path + static_cast<size_t>(n) * kPathSampleBytes + 3 * sizeof(float), sizeof v);
  return {v[0], v[1], v[2], v[3]};
}

// The ride along the ghost path, a little ahead of the car and off to its
// side, looking back at it.
void PathRide(N3D_CAMERA* camera) {
  RaceCamera& c = gRaceCamera;
  if (!c.pathAvailable) return;
  const Vec3 car = CarPosition();
  float index = 0.0f, lateral = 0.0f;
  bool found = false;
  for (int n = 0; n < kMaxTrackerUpdates && !found; ++n)
    found = TrackCarOnLine(c.car, car, &index, &lateral);
  if (!found) return;

  // Both values are targets for the filters, not the eye itself: 15 samples further along the line
  // than the car, and 10 to one side of it.
  float s = index + 15.0f;
  float b = lateral - 10.0f;
  if (c.reset) {
    // The ride opens 150 samples beyond its target and 10 off to the side, and the filters draw it
    // in from there.
    c.distanceFilter.Reset(s, s + 150.0f);
    c.lateralFilter.Reset(lateral, lateral + 10.0f);
  }
  float a = c.distanceFilter.Update(s);
  float w = c.lateralFilter.Update(b);
  float x = FloatModPositive(a, static_cast<float>(c.pathCount));
  // The filtered distance isn't bounded, so it is wrapped to the line first. The clamp is still
  // needed because a tiny negative remainder can round up to pathCount itself. The next sample
  // after the last is 0, which closes the loop; the orientation is taken from sample n without
  // blending.
  int n = std::clamp(CutToInt(x), 0, c.pathCount - 1);
  int next = (n + 1) % c.pathCount;
  Vec3 p;
  Vec3Lerp(p, x - std::floor(x), PathSamplePosition(n), PathSamplePosition(next));
  Mat3 M;
  QuatToMatrix3(M, PathSampleOrientation(n));
  Vec3 eye = Vec3Sub(p, Vec3Scale(Vec3{M[3], M[4], M[5]}, w));
  eye = Vec3Add(eye, Vec3Scale(Vec3{M[6], M[7], M[8]}, 10.0f));
  PlaceCamera(camera, eye, kWorldUp, car);
}

void OverheadCamera(N3D_CAMERA* camera) {
  const Vec3 car = CarPosition();
  const Mat3& m = *gRaceCamera.matrix;
  const float eye[3] = {car.x, car.y, car.z + 20.0f};
  // Aiming one unit ahead of the car rather than at it keeps the line of sight off the exact
  // vertical, where a vertical up vector would give LookAt no heading.
  const float target[3] = {car.x + m[0], car.y + m[1], car.z + m[2]};
  camera->SetPosition(eye);
  camera->LookAt(target);
}

void SideCamera(N3D_CAMERA* camera) {
  RaceCamera& c = gRaceCamera;
  Vec3 eye = Vec3Add(CarPosition(), ToWorld(c.R, Vec3{0, 5, 1}));
  const float e[3] = {eye.x, eye.y, eye.z};
  const float* o = c.orientation;
  Quat turn;
  QuatRotationZ(turn, 90.0f * kDegreesToRadians);
  Quat q;
  QuatMul(q, turn, Quat{o[0], o[1], o[2], o[3]});
  camera->SetPosition(e);
  camera->SetOrientation(q);
}

void StartInterlude(int32_t nearest) {
  RaceCamera& c = gRaceCamera;
  // A draw from 0 to 9: 0 takes the headlight view, 1 to 5 the chase view mirrored to look back at
  // the car's front, 6 to 9 the plain chase view.
  uint32_t r = RandB() / 10 % 10;
  if (r == 0) {
    SelectCameraMode(kCameraModeHeadLight);
  } else {
    SelectCameraMode(kCameraModeVelocity1);
    c.smoothedDistance = 5.0f;
  }
  c.mirroredInterlude = r >= 1 && r <= 5;
  c.interlude = true;
  // Remembers the point that started the interlude. TracksideCamera ends the interlude once the
  // nearest point is a different one.
  c.lastAnnounced = nearest;
  c.cutCount = 0;
}

int PointKind(const TracksideCameraPoint& point) { return CutToInt(point.kind); }

// The trackside cameras: the camera stays with a point until the car leaves
// its switch radius, then cuts to the point nearest the car. In the attract
// demo the director now and then cuts to a chase shot instead.
void TracksideCamera(N3D_CAMERA* camera) {
  RaceCamera& c = gRaceCamera;
  if (c.points.empty()) return;
  const int32_t count = static_cast<int32_t>(c.points.size());
  if (c.currentPoint < 0 || c.currentPoint >= count) c.currentPoint = 0;
  const Vec3 car = CarPosition();
  auto squaredDistance = [&](int32_t n) {
    Vec3 d = Vec3Sub(car, c.points[n].position);
    return Vec3Dot(d, d);
  };
  // switchRadius is a squared distance, so it is compared without a root. A repick forces the
  // search even while the car is inside the radius, because after a change of view the camera has
  // yet to be moved to its point.
  bool outside = squaredDistance(c.currentPoint) > c.points[c.currentPoint].switchRadius || c.repick;
  if (outside) {
    int32_t nearest = c.currentPoint;
    float best = kPointSearchLimit;
    for (int32_t n = 0; n < count; ++n) {
      float d2 = squaredDistance(n);
      if (d2 < best) {
        best = d2;
        nearest = n;
      }
    }
    if (c.repick || nearest != c.currentPoint) {
      if (nearest != c.lastAnnounced) {
        // lastAnnounced starts at -1, which matches no point, so the first pick counts as cut 1
        // and is always a trackside shot. From the second cut on, a point of kind 1 or 2 can start
        // an interlude in the demo race.
        ++c.cutCount;
        if (c.interlude) {
          c.interlude = false;
          c.lastAnnounced = nearest;
          return;
        }
        int kind = PointKind(c.points[nearest]);
        if (gDemoRace && (kind == 1 || kind == 2) && c.cutCount >= 2) {
          StartInterlude(nearest);
          return;
        }
      }
      if (nearest != c.currentPoint) {
        c.currentPoint = nearest;
        CHORUS_SetListener(c.listener);
      }
      if (c.interlude) return;
      const Vec3& p = c.points[c.currentPoint].position;
      const float eye[3] = {p.x, p.y, p.z};
      // The position is set only on a cut or a repick; in the frames between, the camera only
      // turns and zooms.
      camera->SetPosition(eye);
    }
  }
  if (c.interlude) return;

  const TracksideCameraPoint& point = c.points[c.currentPoint];
  const float up[3] = {0, 0, 1};
  int kind = PointKind(point);
  if (kind == 1 || kind == 3) {
    Vec3 toCar = Vec3Sub(car, point.position);
    float d = Vec3Length(toCar);
    if (d > 0.0f) {
      Vec3 u = Vec3Scale(toCar, 1.0f / d);
      Quat q;
      // Rounding can push u.z slightly beyond 1, where asin gives NaN, hence the clamp. With the
      // car exactly at the point there is no direction, and the last orientation stays.
      QuatFromEuler(q, std::atan2(-u.y, u.x), std::asin(Clamp(u.z, -1.0f, 1.0f)), 0.0f);
      camera->SetOrientation(q);
    }
    camera->SetUpVector(up);
    // Zero means the default of 30 degrees and a positive zoom is the angle itself. With -10 and
    // the car 50 away the ratio is 5 and the angle atan(1/5), about 11 degrees; the clamp keeps it
    // between about 0.6 and 63 degrees.
    float z = point.zoom == 0.0f ? 30.0f : point.zoom;
    // A negative zoom keeps the car the same size on screen.
    float fov = z < 0.0f ? std::atan(1.0f / Clamp(d / -z, 0.5f, 100.0f)) / kDegreesToRadians : z;
    camera->SetFov(fov);
  } else if (kind == 2 || kind == 4) {
    camera->SetUpVector(up);
    camera->SetFov(point.zoom == 0.0f ? 60.0f : point.zoom);
    const float target[3] = {point.target.x, point.target.y, point.target.z};
    camera->LookAt(target);
  }
}

void CopyCameraToListener() {
  RaceCamera& c = gRaceCamera;
  N3D_CAMERA* camera = gRaceCameras[0];
  if (!c.listener || !camera) return;
  std::memcpy(c.listener->position, camera->position, sizeof c.listener->position);
  // The listener hears along the camera's own axes. Most views pose the
  // camera with LookAt, which writes its matrix and leaves its quaternion
  // as it was; a view that turned it by its quaternion since the last
  // transform update has the matrix still to come.
  Quat q = camera->orientation;
  if (!(camera->flags & kEntityOrientationChanged)) {
    const Mat4& l = camera->local;
    QuatFromMatrix3(q, Mat3{{l[0], l[1], l[2], l[4], l[5], l[6], l[8], l[9], l[10]}});
  }
  c.listener->orientation[0] = q.w;
  c.listener->orientation[1] = q.x;
  c.listener->orientation[2] = q.y;
  c.listener->orientation[3] = q.z;
}

void ClearTarget() {
  RaceCamera& c = gRaceCamera;
  c.car = nullptr;
  c.mob = nullptr;
  c.position = nullptr;
  c.velocity = nullptr;
  c.orientation = nullptr;
  c.matrix = nullptr;
  c.body = nullptr;
  c.view = CameraCarView{};
  c.hasTarget = false;
}

void ReadViewCommands() {
  RaceCamera& c = gRaceCamera;
  uint32_t bits = 0;
  if (!GetCameraControlBits(c.controlRecord, &bits)) return;
  // The request counts from 1 and is used up even when SelectView refuses it, so it isn't tried
  // again. While it is handled, next and previous are not looked at.
  if ((bits & kCameraDirectView) && c.directView != 0) {
    if (c.directView >= 1 && c.directView <= 11) SelectView(c.directView - 1);
    c.directView = 0;
  } else if (bits & kCameraNextView) {
    CycleView(true);
  } else if (bits & kCameraPreviousView) {
    CycleView(false);
  }
  if (bits & kCameraLookBack) {
    bool rearViewExists = std::find(std::begin(gCameraViewModes), std::end(gCameraViewModes),
                                    kCameraModeRearView) != std::end(gCameraViewModes);
    // The look-back bit is read as held, so the listener is handed over only when the state flips,
    // not on every frame the key is down.
    if (!c.lookBack && rearViewExists) {
      c.lookBack = true;
      CHORUS_SetListener(c.listener);
    }
  } else if (c.lookBack) {
    c.lookBack = false;
    CHORUS_SetListener(c.listener);
  }
}

// The in-car views hide the car body and its shadow; an effect that hides
// the car keeps it hidden in the other views.
void ShowOrHideCar() {
  RaceCamera& c = gRaceCamera;
  if (!c.car) return;
  bool showCar = gCameraModes[gCameraViewModes[gCameraViewIndex]].showCar != 0;
  if (showCar && c.view.modelHidden) return;
  HideGameObject(c.mob, !showCar);
  if (c.view.shadowMob) HideGameObject(c.view.shadowMob, !showCar);
}

}  // namespace

void SetRaceCameraServices(const RaceCameraServices& services) { gServices = services; }

// Seeds the previous error with the starting one, so the first Update sees no sudden change and
// the kd term adds no kick.
void CameraFilter::Reset(float newTarget, float startValue) {
  target = newTarget;
  value = startValue;
  velocity = 0.0f;
  summedError = 0.0f;
  float error = newTarget - startValue;
  previousError = wrap ? WrapToHalfPeriod(error, period) : error;
  errorChange = 0.0f;
}

// The three terms add to a velocity, not to the value, so kp works like a spring and kd like a
// brake. With kp 0.006, kd 0.18 and a start 150 beyond a steady target, the first step is -0.9,
// leaving 149.1, and the second is -1.63, leaving 147.5.
float CameraFilter::Update(float newTarget) {
  target = newTarget;
  float error = newTarget - value;
  if (wrap) error = WrapToHalfPeriod(error, period);
  errorChange = error - previousError;
  summedError += previousError;
  previousError = error;
  velocity += kp * error + ki * summedError + kd * errorChange;
  value += velocity;
  return value;
}

void CameraSpringStep(const Vec3& target, Vec3* pos, Vec3* vel, float gain, float stiffness, float damping) {
  Vec3 pulled = Vec3Add(*vel, Vec3Scale(Vec3Sub(target, *pos), gain * stiffness));
  *vel = Vec3Scale(pulled, 1.0f - gain * damping);
  *pos = Vec3Normalized(Vec3Add(*pos, Vec3Scale(*vel, gain)));
}

// Takes the short way round a loop: with a period of 1000, -990 becomes 10 and 990 becomes -10.
// One period at most is added or taken off, so x must lie within one and a half periods of zero.
float WrapToHalfPeriod(float x, float p) {
  if (x < -p * 0.5f) x += p;
  if (x >= p * 0.5f) x -= p;
  return x;
}

float FloatModPositive(float x, float p) {
  // fmod keeps the sign of x: for -3 and a period of 10 it gives -3, which becomes 7. The period
  // must be positive.
  float r = std::fmod(x, p);
  return r < 0.0f ? r + p : r;
}

N3D_CAMERA* CreateRaceCameras(int32_t which) {
  if (which != 0 && which != 1) return nullptr;
  N3D_CAMERA templ;
  N3D_CAMERA* camera = nullptr;
  if (which == 0) {
    templ.up[2] = 1.0f;
    templ.fov = static_cast<float>(gGameDb.GetFieldOfView());
    if (!N3D_CreateCamera(&camera, &templ)) return nullptr;
    camera->SetNearClip(gGameDb.GetNearClip());
    camera->SetFarClip(static_cast<float>(gGameDb.GetViewDistance()));
    gCameraViewIndex = 1;
  } else {
    templ.up[1] = 1.0f;
    templ.fov = 90.0f;
    templ.nearClip = 1.0f;
    templ.farClip = 600.0f;
    if (!N3D_CreateCamera(&camera, &templ)) return nullptr;
  }
  gRaceCameras[which] = camera;
  return camera;
}

void SelectCameraMode(int32_t mode) {
  for (int32_t v = 0; v < kCameraViewCount; ++v) {
    if (gCameraViewModes[v] != mode) continue;
    SelectView(v);
    return;
  }
}

void UpdateRaceCamera() {
  RaceCamera& c = gRaceCamera;
  N3D_CAMERA* camera = gRaceCameras[0];
  // The target pointers are null without a target, so this test has to come before any view
  // function reads them.
  if (!c.processRunning || !c.hasTarget || !camera) return;
  RefreshCarView();
  if (gRacePhase == kPhaseIntro) {
    StartFlyAround(camera);
  } else {
    switch (gCameraViewModes[gCameraViewIndex]) {
      case kCameraModeBonnet: ChaseCamera(camera, 1.0f); break;
      case kCameraModeHeadLight: ChaseCamera(camera, 0.0f); break;
      case kCameraModeVelocity1: ChaseCamera(camera, 3.0f); break;
      case kCameraModeVelocity2: ChaseCamera(camera, 4.0f); break;
      case kCameraModeVelocity3: ChaseCamera(camera, 5.0f); break;
      case kCameraModeFlyby: ChaseCamera(camera, 6.0f); break;
      case kCameraModeReverseVelocity2: PathRide(camera); break;
      case kCameraModeFixed: TracksideCamera(camera); break;
      case kCameraModeOverHead: OverheadCamera(camera); break;
      case kCameraModeSideView: SideCamera(camera); break;
      default: break;  // the camera is left where it is
    }
    // In an interlude the chase view has already posed the camera. This call leaves the camera
    // alone and only watches the nearest point to see when the interlude is over.
    if (c.interlude) TracksideCamera(camera);
    // Not cleared during the intro, so a repick raised before or in it still holds for the first
    // frame of the race itself.
    c.repick = false;
  }
  CopyCameraToListener();
}

uint32_t CameraProcessStart(Process* p) {
  RaceCamera& c = gRaceCamera;
  c.processRunning = true;
  gCameraViewIndex = 0;
  c.previousView = 0;
  ClearTarget();
  c.repick = true;
  c.reset = false;
  c.targetChanged = false;
  c.cutCount = 0;
  c.interlude = false;
  c.mirroredInterlude = false;
  c.lastAnnounced = -1;
  c.switchingEnabled = false;
  c.lookBack = false;
  c.directView = 0;
  c.currentPoint = 0;
  c.points.clear();
  c.smoothedDistance = 1.0f;
  c.distanceSetting = 0.0f;

  c.pathCount = GetGhostPath(0, &c.path);
  // PathRide indexes the samples without further checks and relies on this test of count and
  // buffer.
  c.pathAvailable = c.pathCount >= 1 && c.pathCount <= kRailMaxSamples && c.path != nullptr;
  c.distanceFilter = CameraFilter{};
  c.distanceFilter.kp = 0.006f;
  c.distanceFilter.kd = 0.18f;
  c.distanceFilter.wrap = 1;
  // Only the distance runs round a loop and wraps at the line's length; the lateral offset is a
  // plain number.
  c.distanceFilter.period = static_cast<float>(c.pathCount);
  c.lateralFilter = CameraFilter{};
  c.lateralFilter.kp = 0.006f;
  c.lateralFilter.kd = 0.18f;

  if (N3D_CAMERA* camera = gRaceCameras[0]) {
    const float start[3] = {20, 20, 20};
    const float up[3] = {0, 0, 1};
    const float origin[3] = {0, 0, 0};
    camera->SetUpVector(up);
    camera->SetPosition(start);
    camera->LookAt(origin);
  }
  c.lastEye = {20, 20, 20};
  c.listener = MobCreate(-1, nullptr, nullptr);
  LoadTracksideCameraPoints();
  c.controlRecord = NextCameraControlRecord();
  CHORUS_SetListener(c.listener);
  ProcessSetFunction(p, CameraProcessFrame);
  return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
}

uint32_t CameraProcessFrame(Process* p) {
  RaceCamera& c = gRaceCamera;
  if (p->wakeBits & PROCESS_STOPPING) {
    // The sound code lets go of the listener before the mob is destroyed, and the target is
    // cleared so that no pointer into the car or its mob outlives the process.
    CHORUS_SetListener(nullptr);
    MobDestroy(c.listener);
    c.listener = nullptr;
    SetCameraTarget(nullptr, nullptr);
    ProcessKill(p);
    c.points.clear();
    c.processRunning = false;
    return 0;
  }

  // Cleared before the target and the commands are read, so a reset raised further down lasts
  // until the next run and UpdateRaceCamera can see it.
  c.reset = false;
  CarBase* car = ViewedCar();
  if (car) {
    CameraCarView view;
    Describe(car, &view);
    // While the viewed car has no body mob, the old target is kept.
    if (view.bodyMob) SetCameraTarget(car, view.bodyMob);
  }
  if (c.targetChanged) {
    c.reset = true;
    c.targetChanged = false;
    CHORUS_MarkListenerChanged();
  }
  RefreshCarView();
  if (c.switchingEnabled) ReadViewCommands();
  ShowOrHideCar();
  if (c.hasTarget) {
    // The chase and trackside views set their own field of view and the overhead, side and path
    // views set none, so each new view starts from the database's value.
    if (c.reset && gRaceCameras[0]) gRaceCameras[0]->SetFov(static_cast<float>(gGameDb.GetFieldOfView()));
    const float* o = c.orientation;
    QuatToMatrix3(c.R, Quat{o[0], o[1], o[2], o[3]});
    if (c.reset) CHORUS_MarkListenerChanged();
    CopyCameraToListener();
  }
  return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
}

void SetCameraTarget(CarBase* car, Mob* mob) {
  RaceCamera& c = gRaceCamera;
  if (!mob) {
    ClearTarget();
    return;
  }
  // This is called on every run with the viewed car; without the early return each call would
  // raise targetChanged and reset the view.
  if (mob == c.mob) return;
  c.car = car;
  c.mob = mob;
  // The car has to be stored first, since RefreshCarView describes c.car, and the body and presets
  // below come from that description.
  RefreshCarView();
  c.body = c.view.body;
  // These are pointers into the mob and the body, not copies, so the views read the car's current
  // values each frame. They hold only as long as the target lives.
  c.position = mob->position;
  c.orientation = mob->orientation;
  c.velocity = c.body ? &c.body->velocity : &kNoVelocity;
  c.matrix = c.body ? &c.body->previousMatrix : &kIdentity;
  c.hasTarget = true;
  c.targetChanged = true;
  BuildPresets(c.view.handling);
}

void EnableCameraSwitch(bool on) { gRaceCamera.switchingEnabled = on; }

void ResetCameraListener() { CHORUS_SetListener(gRaceCamera.listener); }

Mob* GetCameraListener() { return gRaceCamera.listener; }

CarBase* GetCameraCar() { return gRaceCamera.car; }

void GetCameraVelocity(Vec3* out) {
  const RaceCamera& c = gRaceCamera;
  *out = c.hasTarget && c.velocity ? *c.velocity : Vec3{0, 0, 0};
}

bool DescribeCameraCar(CarBase* car, CameraCarView* out) {
  *out = CameraCarView{};
  if (!car) return false;
  out->bodyMob = car->bodyMob;
  out->body = &car->body;
  out->flags = car->flags();
  out->lapState = car->lapState;
  out->collider = car->collider;
  out->handling = car->record ? &car->record->handling : nullptr;
  out->modelHidden = car->modelHidden;
  out->shadowMob = gServices.getShadowMob ? gServices.getShadowMob(car) : GetCarShadowMob(car);
  return true;
}

void LoadTracksideCameraPoints() {
  RaceCamera& c = gRaceCamera;
  c.points.clear();
  c.currentPoint = 0;
  uint32_t track = gGameDb.GetCurrentTrack();
  // An unknown track leaves the list empty, which makes FixedViewAvailable refuse the trackside
  // view.
  if (track >= static_cast<uint32_t>(kTrackRecords)) return;
  uint32_t count = gGameDb.GetTrackCameraCount(track);
  c.points.resize(count);
  for (uint32_t n = 0; n < count; ++n) {
    float position[3], vector[3], last = 0.0f, zoom = 0.0f;
    int32_t kind = 0;
    gGameDb.GetTrackCamera(track, static_cast<int>(n), position, &kind, &zoom, vector, &last);
    TracksideCameraPoint& point = c.points[n];
    point.position = FromFloats(position);
    point.kind = static_cast<float>(kind);
    point.zoom = zoom;
    point.target = FromFloats(vector);
  }
  // A point keeps the camera within a third of the way to its nearest
  // neighbour (squared), and never more than a third of 1.0e6.
  for (uint32_t n = 0; n < count; ++n) {
    float nearest = 1.0e6f;
    for (uint32_t m = 0; m < count; ++m) {
      if (m == n) continue;
      Vec3 d = Vec3Sub(c.points[m].position, c.points[n].position);
      nearest = std::min(nearest, Vec3Dot(d, d));
    }
    // Neighbours 100 apart give 0.333 * 10000 = 3330, a distance of about 58. That is past the
    // midpoint, so a car driving from one to the other is already well inside the new point's
    // radius at the cut, and the camera doesn't flick back and forth. A lone point gets the cap,
    // about 577.
    c.points[n].switchRadius = 0.333f * nearest;
  }
}
