// The race camera: camera 0 looks at the race from the 3D viewport, camera 1
// is the overlay camera of the 2D viewport. Both are made by the scene
// set-up and live for the scene.
//
// Camera 0 follows one car, the viewed car, through one of twelve views, each
// running one camera mode: chase cameras at several distances smoothed by one
// spring rule, fixed car-relative cameras, a ride along the ghost path ahead
// of the car, and trackside cameras placed by the track data. During the
// intro it flies once around the car; in the attract demo a small director
// cuts between trackside cameras and chase shots.
//
// Two halves: the camera process (created by the race start) retargets the
// camera to the viewed car every frame, reads the viewer's view commands,
// hides or shows the car body and keeps the sound listener in step; then
// UpdateRaceCamera, called by the frame loop after the processes and the
// collision sweep, poses camera 0 by the current view's mode. Window thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "math/matrix.h"
#include "math/vector.h"

struct CarBase;
struct CarHandling;
struct Collider;
struct Mob;
struct N3D_CAMERA;
struct Process;
struct RigidBody;

constexpr int kCameraModeCount = 14;
constexpr int kCameraViewCount = 12;
constexpr int kChasePresetCount = 8;

// Camera modes (entries of gCameraModes).
constexpr int32_t kCameraModeStart = 0;
constexpr int32_t kCameraModeBonnet = 1;
constexpr int32_t kCameraModeFollow = 2;
constexpr int32_t kCameraModeHeadLight = 3;
constexpr int32_t kCameraModeVelocity1 = 4;
constexpr int32_t kCameraModeVelocity2 = 5;
constexpr int32_t kCameraModeVelocity3 = 6;
constexpr int32_t kCameraModeReverseVelocity1 = 7;
constexpr int32_t kCameraModeReverseVelocity2 = 8;
constexpr int32_t kCameraModeFlyby = 9;
constexpr int32_t kCameraModeFixed = 10;
constexpr int32_t kCameraModeOverHead = 11;
constexpr int32_t kCameraModeRearView = 12;
constexpr int32_t kCameraModeSideView = 13;

// The camera record's command bits.
constexpr uint32_t kCameraNextView = 0x1;
constexpr uint32_t kCameraPreviousView = 0x2;
constexpr uint32_t kCameraDirectView = 0x4;
constexpr uint32_t kCameraLookBack = 0x10000;

struct CameraModeInfo {
  const char* name;
  uint8_t showCar;     // the car body stays visible in this mode
  uint8_t selectable;  // the VIEW button may cycle to it
  uint8_t chase;       // a chase mode: its distance is smoothed into the next chase mode's
};
extern const CameraModeInfo gCameraModes[kCameraModeCount];
// The mode each of the twelve views runs.
extern const int32_t gCameraViewModes[kCameraViewCount];

// A chase camera's place on the car: eye and target in car space, and how
// far the eye is spring-smoothed (0 rigidly attached, 1 fully smoothed).
struct ChasePreset {
  Vec3 eye;
  Vec3 target;
  float blend;
};

// A second-order tracking filter of one float.
struct CameraFilter {
  float kp = 0.0f;  // gain on the error
  float ki = 0.0f;  // gain on the summed error
  float kd = 0.0f;  // gain on the error change
  float summedError = 0.0f;
  float previousError = 0.0f;
  float errorChange = 0.0f;
  float value = 0.0f;
  float velocity = 0.0f;
  float target = 0.0f;
  uint8_t wrap = 0;  // errors are taken the short way round a period
  float period = 0.0f;

  // Starts afresh at `startValue` heading for `newTarget`.
  void Reset(float newTarget, float startValue);
  // One step toward the target; returns the new value.
  float Update(float newTarget);
};

// One camera place of the track data.
struct TracksideCameraPoint {
  Vec3 position;
  float kind;  // 1, 3 pan with the car; 2, 4 aim at the target; 1, 2 allow a director interlude
  float zoom;
  Vec3 target;
  // Squared distance from the point within which the camera keeps it.
  float switchRadius;
};

// What the camera reads of the viewed car: the car record's fields.
struct CameraCarView {
  Mob* bodyMob = nullptr;
  RigidBody* body = nullptr;  // may be none
  uint32_t flags = 0;         // the car flags word (0x4 wrecked, 0x200 being respawned)
  int32_t lapState = 0;       // 10 once the car has finished
  uint8_t modelHidden = 0;    // an effect hides the car's models
  Mob* shadowMob = nullptr;   // the Mob of the car's companion shadow process
  const Collider* collider = nullptr;
  const CarHandling* handling = nullptr;  // the handling record of the car's record
};

// The calls the camera makes into race control, the cars and the racing
// lines. A null entry takes the game's own: race control's viewed car and
// phase clock, the car record's fields and the car's racing-line follower
// (RailTrack), and the car's shadow Mob.
struct RaceCameraServices {
  CarBase* (*getPlayerCar)() = nullptr;   // the viewed car
  float (*getPhaseTime)() = nullptr;      // seconds in the current race phase
  bool (*describeCar)(CarBase* car, CameraCarView* out) = nullptr;
  // The Mob of the car's companion shadow process.
  Mob* (*getShadowMob)(CarBase* car) = nullptr;
  // One update of the car's racing-line tracker with its position: true
  // once it has found the car's segment, with the tracker's index along the
  // line and its lateral offset.
  bool (*trackCarOnLine)(CarBase* car, const Vec3& position, float* index, float* lateral) = nullptr;
};
void SetRaceCameraServices(const RaceCameraServices& services);

// The camera's state, one for the race scene.
struct RaceCamera {
  bool processRunning = false;
  bool hasTarget = false;
  bool reset = false;   // the current mode starts afresh this frame
  bool repick = false;  // the trackside rule chooses a point again
  bool targetChanged = false;
  bool switchingEnabled = false;
  bool lookBack = false;
  bool interlude = false;        // a director interlude is running
  bool mirroredInterlude = false;  // the interlude's chase shot is mirrored

  int32_t previousView = 0;
  // A view number 1..11 asked for by the direct-view command (0 none).
  int32_t directView = 0;

  CarBase* car = nullptr;
  Mob* mob = nullptr;
  const float* position = nullptr;     // the Mob's position
  const Vec3* velocity = nullptr;      // the body's velocity (zero without a body)
  const float* orientation = nullptr;  // the Mob's quaternion w, x, y, z
  const Mat3* matrix = nullptr;        // the body's previous matrix, else identity
  RigidBody* body = nullptr;
  CameraCarView view;  // read again every frame
  Mat3 R = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

  float distanceSetting = 0.0f;
  float smoothedDistance = 1.0f;
  Vec3 eyeDirection = {-1, 0, 0};
  Vec3 eyeVelocity = {0, 0, 0};
  Vec3 lastEye = {0, 0, 0};
  ChasePreset presets[kChasePresetCount] = {};

  const uint8_t* path = nullptr;  // ghost path 0: 48-byte samples
  int32_t pathCount = 0;
  bool pathAvailable = false;
  CameraFilter distanceFilter;
  CameraFilter lateralFilter;

  std::vector<TracksideCameraPoint> points;
  int32_t currentPoint = 0;
  int32_t lastAnnounced = -1;
  int32_t cutCount = 0;

  int32_t controlRecord = 0;
  Mob* listener = nullptr;
};
extern RaceCamera gRaceCamera;

extern N3D_CAMERA* gRaceCameras[2];
// The view the camera shows (an index into the view table).
extern int32_t gCameraViewIndex;

// Makes camera `which` (0 the race camera, 1 the overlay camera) and
// returns it; null when the entity pool is full.
N3D_CAMERA* CreateRaceCameras(int32_t which);
// Selects the view that runs `mode`; a mode no view runs is ignored, and
// the trackside mode is refused without trackside points or during a
// director interlude.
void SelectCameraMode(int32_t mode);
// The per-frame pose of camera 0, after the collision sweep.
void UpdateRaceCamera();
// The camera process (type 0): its first run and its every frame.
uint32_t CameraProcessStart(Process* p);
uint32_t CameraProcessFrame(Process* p);
// Makes the car with its Mob the viewed car when the Mob differs from the
// current one; a null Mob clears the target.
void SetCameraTarget(CarBase* car, Mob* mob);
// Lets the viewer's view commands change the view, or not.
void EnableCameraSwitch(bool on);
// Hands the listener to the sound library again, so that its velocity is
// not taken from a jump.
void ResetCameraListener();
Mob* GetCameraListener();
CarBase* GetCameraCar();
// The viewed car's velocity; zero without a target.
void GetCameraVelocity(Vec3* out);
// The viewed car as the car record shows it (the describeCar default).
bool DescribeCameraCar(CarBase* car, CameraCarView* out);
// The camera places of the current track with their switch radii.
void LoadTracksideCameraPoints();

// The spring of a unit vector toward a target direction: vel = (vel +
// (target - pos) gain stiffness)(1 - gain damping); pos += gain vel; pos is
// normalised.
void CameraSpringStep(const Vec3& target, Vec3* pos, Vec3* vel, float gain, float stiffness, float damping);
// x brought into [-p/2, p/2) by one period at most.
float WrapToHalfPeriod(float x, float p);
// x modulo p, never negative.
float FloatModPositive(float x, float p);
