/*
 * Runs a computer-driven car as a process whose state function is swapped as the race goes:
 * waiting on the grid, following the racing line, driven by forces, blending back onto the line,
 * respawning, wrecked. The brain's target speed and lateral target sit in car->rail. On the line
 * the follower moves first and the body copies its pose; in physics the body moves first and the
 * follower is read back from it. aiFlags, modeTimer and physicsFrames decide the changes between
 * the two. AiCarCreate fills the record before the other states run; AiHandOver puts a player's
 * process into the same states with a copied record.
 */
#include "race/ai_car.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/particles.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/mob.h"
#include "math/cut_to_int.h"
#include "math/random.h"
#include "physics/collider.h"
#include "physics/collision_file.h"
#include "physics/ground_grid.h"
#include "physics/wall_grid.h"
#include "platform/debug_output.h"
#include "race/ai_brain.h"
#include "race/car_effects.h"
#include "race/car_looks.h"
#include "race/car_shadow.h"
#include "platform/missing_service.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/race_scene.h"
#include "race/racing_line.h"
#include "race/scene/object_slots.h"
#include "sound/audio_front.h"
#include "sound/chorus.h"

namespace {

constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr uint32_t kCarCollideMask = 0x1A00;
// Taken off the collider while the car is placed by the line, so that ground, walls and edges do
// not push a body that only copies a pose; OpenMasks puts them back for physics.
constexpr uint32_t kWorldKinds = kWorldGround | kWorldWalls | kWorldEdges;
constexpr float kLateralStiffness = 10.0f;
constexpr float kResetDamping = 6.3f;
// sqrt(40) = 2 * sqrt(10) = 6.32, the critical damping of a unit-mass spring of stiffness
// kLateralStiffness: such a spring closes its offset without swinging past.
const float kRaceDamping = std::sqrt(40.0f);
constexpr float kRespawnDelay = 1.1f;
constexpr float kRespawnLift = 5.0f;
// Samples of airborne stretches are stored kAirborneDrop too low, so a height below this marks
// one: -19950 is an airborne sample whose true height is 50.
constexpr float kAirborneBelow = -10000.0f;
constexpr float kAirborneDrop = 20000.0f;
// Compared with the z part of the body's up axis; -0.707 is the cosine of 135 degrees, so a car on
// its side (0) does not count as flipped.
constexpr float kUpsideDown = -0.707f;
constexpr float kHeightOffset = -0.1f;
// Counted in frames, not seconds: each blending step adds 1/15 to railBlend.
constexpr int32_t kBlendFrames = 15;
constexpr int32_t kDeResProcessType = -1;
constexpr int32_t kSoundPriorityEngine = 10;
constexpr int32_t kSoundCategoryEngine = 8;
// A respawn waits for a human car to clear its point for at most this long;
// then it looks for a later sample, in steps of 10, that no human car holds
// and that lies at least 10 units from every human car.
constexpr float kRespawnWaitSeconds = 5.0f;
constexpr int32_t kRespawnStep = 10;
constexpr float kRespawnClearance = 10.0f;

// The collider's masks; a car without a collider (the pool was full) has
// none to change.
void AddCollide(Collider* c, uint32_t bits) {
  if (c) AddColliderCollideMask(c, bits);
}
// Colliding and responding are separate masks: a kind in the first alone is noticed as a touch but
// does not push the car, which is how pickups are handled.
void AddResponse(Collider* c, uint32_t bits) {
  if (c) AddColliderResponseMask(c, bits);
}
void RemoveCollide(Collider* c, uint32_t bits) {
  if (c) RemoveColliderCollideMask(c, bits);
}
void RemoveResponse(Collider* c, uint32_t bits) {
  if (c) RemoveColliderResponseMask(c, bits);
}

// The rows of a body or line matrix are its axes in world space: 0 forward, 1 across, 2 up.
Vec3 Row(const Mat3& m, int row) { return {m[3 * row], m[3 * row + 1], m[3 * row + 2]}; }

// The three lists share no number, so the order in which they are tested does not matter. They
// decide how sharply the line may fall away before the car leaves it; platinum also falls more
// gently from a height.
bool IsPlatinum(uint32_t body) { return body == 21 || body == 28 || body == 39 || body == 50; }
bool IsIridium(uint32_t body) { return body == 22 || body == 29 || body == 40 || body == 51; }
bool IsTitanium(uint32_t body) { return body == 23 || body == 30 || body == 41 || body == 52 || body == 57; }

// A car without a record gives 0, which is in none of the lists above, so it is handled as an
// ordinary body.
uint32_t BodyModel(const AiCar* car) { return car->record ? car->record->bodyModel : 0; }

// Wakes on a stop request as well as on the timer, which is why the states look for
// PROCESS_STOPPING before they touch anything else.
uint32_t WaitFrame(Process* p) { return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1); }

// Sample i of the car's own line buffer; false outside it.
bool SampleOf(const RailTracker& rail, int32_t i, RailSample* out) {
  // Index count itself passes this test, while kRailMaxSamples keeps the read inside the buffer.
  // On failure *out is left untouched.
  if (!rail.samples || i < 0 || i > rail.count || i >= kRailMaxSamples) return false;
  *out = DecodeRailSample(rail.samples + static_cast<size_t>(i) * kRailSampleBytes);
  return true;
}

// A sample that cannot be read gives 0, which a caller cannot tell from a true height of 0.
float SampleHeight(const RailTracker& rail, int32_t i) {
  RailSample s{};
  return SampleOf(rail, i, &s) ? s.position.z : 0.0f;
}

// An effect process of the car, moved to the tail of the run list; a hook
// nobody installed is logged once.
Process* StartEffect(int32_t type, ProcessFunction entry, CarBase* car, const char* what) {
  if (!entry) {
    platform::LogMissingServiceOnce(what);
    return nullptr;
  }
  Process* e = ProcessCreate(type, entry);
  // Null comes back both for a missing hook and for a process that could not be made; AiFireGun
  // relies on it to spend no energy on a shot that never started.
  if (!e) return nullptr;
  e->data = car;
  ProcessSetOrder(e, 1);
  return e;
}

void StartDeRes(AiCar* car, int32_t type) {
  StartEffect(type, GetCarServices().deResStart, car, "the de-res effect");
}

void SetMobsHidden(CarBase* car, bool hide) {
  if (car->bodyMob) HideGameObject(car->bodyMob, hide);
  for (Mob* wheel : car->wheelMobs)
    if (wheel) HideGameObject(wheel, hide);
}

// The mob keeps its quaternion with the scalar part first. A mob that was never created is passed
// over.
void PlaceMob(Mob* mob, const Vec3& position, const Quat& orientation) {
  if (!mob) return;
  mob->position[0] = position.x;
  mob->position[1] = position.y;
  mob->position[2] = position.z;
  mob->orientation[0] = orientation.w;
  mob->orientation[1] = orientation.x;
  mob->orientation[2] = orientation.y;
  mob->orientation[3] = orientation.z;
}

void StopEngineVoice(AiCar* car) {
  // The handle is zeroed even when the voice has already ended by itself; AiEngineSound takes 0 as
  // the sign to leave the sound alone.
  if (car->engineVoice && CHORUS_IsPlaying(car->engineVoice)) CHORUS_Stop(&car->engineVoice);
  car->engineVoice = 0;
}

// Another car, a wall or someone else's shot touched the car this frame.
bool DisturbingTouch(const AiCar* car) {
  const Collider* c = car->collider;
  if (!c) return false;
  const uint32_t own = CarColliderGroup(car);
  for (ColliderTouch* t = FindColliderTouch(c, kAllBits); t; t = FindNextColliderTouch(c, t, ~kWorldWalls)) {
    const uint32_t k = t->category;
    if (k == kWorldWalls || k == kColliderPlayerCar || k == kColliderComputerCar) return true;
    // The car's own shots carry its collider group and are ignored. A shot whose other collider is
    // gone cannot be compared and counts as someone else's.
    if (k == kColliderShot && (!t->other || GetColliderGroup(t->other) != own)) return true;
  }
  return false;
}

// Using up AI_NEEDS_PHYSICS here means one request gives one stay in physics. AiCarTick counts the
// seconds down and turns AI_TIMER_RUNNING into AI_TIMER_DONE, which DriveStep reads as leave to
// try the line again.
void StartModeTimer(AiCar* car, float seconds) {
  car->aiFlags = (car->aiFlags & ~(AI_TIMER_DONE | AI_NEEDS_PHYSICS)) | AI_TIMER_RUNNING;
  car->modeTimer = seconds;
}

// Undoes the closing of the world kinds done on the way back to the line. Pickups still collide,
// so they can be noticed, but get no response and do not push the car.
void OpenMasks(AiCar* car) {
  AddCollide(car->collider, kAllBits);
  AddResponse(car->collider, ~kColliderPickup);
}

// The stealth level is cleared only when stealth is the one ending, so the type has to be read
// before it is overwritten.
void EndPowerUpOf(AiCar* car) {
  if (car->activePowerUp == POWERUP_STEALTH) car->stealthLevel = 0.0f;
  car->activePowerUp = POWERUP_NONE;
  car->powerUpTimer = 0.0f;
}

void EndStealth(AiCar* car) {
  if (car->activePowerUp == POWERUP_STEALTH) EndPowerUpOf(car);
}

// The frame's work of physics mode, without the wait.
void DriveStep(Process* p, AiCar* car);

// Into physics mode; the state runs at once.
uint32_t EnterPhysics(Process* p, AiCar* car) {
  car->physicsFrames = 0;
  OpenMasks(car);
  // Set before DriveStep, because that step may itself choose another state (respawn, or the blend
  // back); setting it afterwards would undo the choice.
  ProcessSetFunction(p, AiCarDrive);
  StartModeTimer(car, 1.0f);
  DriveStep(p, car);
  return WaitFrame(p);
}

// Only starts the effect and changes the state; the car is moved later, by PlaceRespawn, once
// respawnDelay has run out. Code that goes on working in the same frame asks RespawnStarted so
// that it does not replace the new state.
void StartRespawnOf(AiCar* car, Process* p, int32_t deResType) {
  StartDeRes(car, deResType);
  ProcessSetFunction(p, AICarRespawn);
  car->respawnDelay = kRespawnDelay;
  car->rail.lostFrames = 0;
  car->respawnWaitFrames = 0;
}

// The car's respawn has begun (it waits, or is about to be placed).
bool RespawnStarted(const Process* p) { return p->function == AICarRespawn; }

// A body that moves by values no race has (CarMotionUsable) is put back at
// rest on the car's line where its follower stands, before anything reads
// it: the follower keeps its index (one that is no number starts the line
// again) and its offset across the line when that leaves the pose on the
// track, and stands still.
void KeepMotionUsable(AiCar* car) {
  if (CarMotionUsable(car->body)) return;
  RailTracker& rail = car->rail;
  // Without a line the follower cannot be recomputed, and the body is put at the pose the follower
  // last had.
  if (rail.samples && rail.count > 0) {
    rail.speed = rail.step = rail.lateralVelocity = 0.0f;
    RailSetIndex(&rail, rail.index);
    RailUpdatePose(&rail);
    if (!CollisionPointWithin(rail.current.position, kTrackReach)) {
      rail.lateralOffset = 0.0f;
      RailUpdatePose(&rail);
    }
  }
  PutCarBackAtRest(car, rail.current.position, rail.current.orientation);
  car->previousCentre = car->body.centre;
  PlaceMob(car->bodyMob, car->body.centre, car->body.orientation);
}

// Rail mode, with or without the blend back onto the line.
uint32_t RailStep(Process* p, bool blending) {
  AiCar* car = AiCarOfProcess(p);
  if (p->wakeBits & PROCESS_STOPPING) {
    AiCarRemove(p);
    return 0;
  }
  // Comes before the tests below, since AiMustLeaveRail compares the body's height with the
  // line's.
  KeepMotionUsable(car);
  if (DisturbingTouch(car) || AiMustLeaveRail(car)) return EnterPhysics(p, car);
  if (car->aiFlags & AI_NEEDS_PHYSICS) {
    car->aiFlags &= ~AI_NEEDS_PHYSICS;
    return EnterPhysics(p, car);
  }
  // On the line the orientation comes from the follower, so spin left from physics must not wait
  // in the body for the next time forces take over.
  RigidBodySetAngularMomentum(&car->body, {0.0f, 0.0f, 0.0f});
  // The brain comes before RailAdvance, so the follower moves by this frame's targets and not by
  // those of the frame before.
  AiBrain(car);
  RailTracker& rail = car->rail;
  const float z = rail.current.position.z;
  RailAdvance(&rail, gFrameTime);
  // The ground has dropped more than 5 units below the line, for example follower at 20 over
  // ground at 14. The car keeps its former height for this frame, and the flag sends it into
  // physics on the next, so it falls from where it was.
  if (rail.groundHeight < rail.current.position.z - 5.0f) {
    car->aiFlags |= AI_NEEDS_PHYSICS;
    rail.current.position.z = z;
  }
  AiRailPose(p);
  KeepMotionUsable(car);
  AiLaneChoice(car);
  UpdateCarProgress(car);
  // Replaces the pose AiRailPose has just given the mob and the body, so it has to come after it.
  if (blending) {
    Quat q;
    QuatSlerp(car->railBlend, car->savedOrientation, rail.current.orientation, q, 0);
    // entryOffset is line minus body at the moment of return. Blend 0 therefore gives the body's
    // own place beside the moving line, and blend 1 the line itself: an offset of 3 is down to 2.8
    // after one step of 1/15.
    const Vec3 centre = Vec3Sub(rail.current.position, Vec3Scale(car->entryOffset, 1.0f - car->railBlend));
    PlaceMob(car->bodyMob, centre, q);
    RigidBodyMoveTo(&car->body, centre);
    RigidBodyTurnTo(&car->body, q);
    car->railBlend += 1.0f / static_cast<float>(kBlendFrames);
    // A de-res crossing the brain found this frame keeps its respawn.
    if (car->railBlend >= 1.0f && !RespawnStarted(p)) {
      RigidBodySetAngularMomentum(&car->body, {0.0f, 0.0f, 0.0f});
      ProcessSetFunction(p, AiCarOnRail);
    }
  }
  if (car->bodyMob && car->bodyMob->position[0] == 0.0f) {
    AiCarRemove(p);
    return 0;
  }
  return WaitFrame(p);
}

void DriveStep(Process* p, AiCar* car) {
  KeepMotionUsable(car);
  car->flags() |= kCarPhysicsMode;
  // Fresh trouble starts the full second and the frame count again, so a car that is still being
  // pushed does not go back to the line halfway through.
  if (AiMustLeaveRail(car) || DisturbingTouch(car) || (car->aiFlags & AI_NEEDS_PHYSICS)) {
    car->physicsFrames = 0;
    StartModeTimer(car, 1.0f);
  }
  // The targets must be written before AiHoverPhysics turns them into forces.
  AiBrain(car);
  UpdateCarProgress(car);
  AiLaneChoice(car);
  const bool settled = AiHoverPhysics(car);
  KeepMotionUsable(car);
  // The leaned orientation is not drawn in this mode; the call keeps roll and pitch moving, so
  // that they are up to date when the line takes over the drawing.
  AiCarLean(car, false);
  CarTurnWheels(car, &car->wheelSpin);

  RigidBody& body = car->body;
  const Vec3 up = Row(body.matrix, 2);
  // A de-res crossing the brain found this frame has started the respawn:
  // neither a flip nor the way back to the line replaces it.
  bool respawning = RespawnStarted(p);
  // A flip needs ground contact as well, so a car rolling over in the air gets the chance to land
  // on its wheels.
  if (!respawning && !(car->flags() & (kCarWrecked | kCarRespawning)) && car->collider &&
      ColliderHasTouch(car->collider, kWorldGround) && up.z < kUpsideDown && !car->IsHuman()) {
    StartRespawnOf(car, p, kDeResProcessType);
    respawning = true;
  }

  // Two ways back to the line: the time in physics is over, or the hover step reports the car low
  // and lined up.
  if (!respawning && ((car->aiFlags & AI_TIMER_DONE) || settled)) {
    RailTracker& rail = car->rail;
    const float dz = body.centre.z - rail.current.position.z;
    // Too early or too far off: the centre more than 0.6 above or 2.0 below the follower, the fit
    // lost, or fewer than six steps done since the last disturbance. The car stays in physics and
    // the timer gives it another try in 0.1 seconds.
    if (dz > 0.6f || dz < -2.0f || (car->flags() & kCarLostFit) || car->physicsFrames < 6) {
      car->aiFlags = (car->aiFlags & ~AI_TIMER_DONE) | AI_TIMER_RUNNING;
      car->modeTimer = 0.1f;
    } else {
      car->aiFlags &= ~(AI_TIMER_RUNNING | AI_TIMER_DONE);
      car->modeTimer = 0.0f;
      car->tactic = kAiTacticReEnter;
      // The pose is brought up to date first, because entryOffset below is measured from it.
      RailUpdatePose(&rail);
      car->savedOrientation = body.orientation;
      // Raise the body until no contact point of its shape is under ground.
      Vec3 centre = body.centre;
      if (const RigidBodyShape* shape = body.shape) {
        const Vec3 X = Row(body.matrix, 0), Y = Row(body.matrix, 1), Z = Row(body.matrix, 2);
        // Each lift counts for the corners after it. With corners 0.3 and 0.5 under flat ground
        // the first raises the centre by 0.3, the second is then 0.2 short and adds that: 0.5 in
        // all, not 0.8.
        for (uint32_t i = 0; i < shape->cornerCount && shape->corners; ++i) {
          const HullCorner& k = shape->corners[i];
          const Vec3 point = Vec3Add(centre, Vec3Add(Vec3Scale(X, k.x), Vec3Add(Vec3Scale(Y, k.y), Vec3Scale(Z, k.z))));
          const float ground = GroundHeightAt(point);
          if (ground != kNoGround && point.z < ground) centre.z += ground - point.z;
        }
      }
      RigidBodySetPosition(&body, centre);
      // Taken from the raised centre, so the blend starts exactly where the body now stands.
      car->entryOffset = Vec3Sub(rail.current.position, centre);
      ProcessSetFunction(p, AiCarBlendIn);
      // The blend moves the body by value, close to the ground; contacts with the world would
      // fight it. Cars and shots still touch it and can send it back into physics.
      RemoveCollide(car->collider, kWorldKinds);
      RemoveResponse(car->collider, kWorldKinds);
      car->railBlend = 0.0f;
      car->aiFlags &= ~AI_NEEDS_PHYSICS;
      car->flags() &= ~kCarPhysicsMode;
    }
  }
  car->physicsFrames += 1;
  PlaceMob(car->bodyMob, body.centre, body.orientation);
}

// The respawn's placing, unless a human car holds the point.
void PlaceRespawn(Process* p, AiCar* car) {
  int32_t i = 0;
  Vec3 point{};
  // Nothing has been changed at this point, so the car remains in the respawn state and asks again
  // on the next frame.
  if (!AiRespawnSample(car, &i, &point)) return;  // no line: the car stays where it is
  // Turns the seconds into frames: at 0.02 seconds a frame, 250 frames. The lower bound keeps a
  // frame time of 0 from dividing by zero.
  const int32_t waitLimit = static_cast<int32_t>(kRespawnWaitSeconds / std::max(gFrameTime, 1e-3f));
  // A human car that holds the point for long (parked in front of it) sends
  // the car on to a later free sample rather than keeping it for ever.
  if (AiRespawnBlocked(point) &&
      (car->respawnWaitFrames < waitLimit || !AiRespawnSampleAhead(car->rail, &i, &point))) {
    // AICarRespawn counts the frames from here on.
    if (car->respawnWaitFrames == 0) car->respawnWaitFrames = 1;
    // One frame's worth of delay: AICarRespawn spends the next frame counting it off and calls
    // here again on the one after. That is why the waiting frames are counted there and not here.
    car->respawnDelay = gFrameTime;
    return;
  }
  car->respawnWaitFrames = 0;
  if (car->engineVoice) CHORUS_MarkMoved(car->engineVoice);
  RailTracker& rail = car->rail;
  // Both indices are set alike, so the jump to the new sample leaves no step between them.
  rail.index = rail.lastIndex = static_cast<float>(i);
  RailSetIndex(&rail, static_cast<float>(i));
  RailUpdatePose(&rail);
  RigidBody& body = car->body;
  const Vec3 centre = Vec3Add(point, {0.0f, 0.0f, kRespawnLift});
  RigidBodySetOrientation(&body, rail.current.orientation);
  RigidBodySetPosition(&body, centre);
  RigidBodySetAngularMomentum(&body, {0.0f, 0.0f, 0.0f});
  car->previousCentre = car->previousPosition = centre;
  // The car sets off with half the speed its body still had, along its new heading, so 60 becomes
  // 30. The orientation has to be set first for row 0 to be that heading.
  RigidBodySetVelocity(&body, Vec3Scale(Row(body.matrix, 0), 0.5f * body.speed));
  if (car->collider) ScheduleColliderPairs(car->collider);
  StartEffect(kEffectProcessType + NextEffectId(), GetCarServices().reResStart, car, "the re-res effect");
  car->physicsFrames = 0;
  // The same entry into physics as EnterPhysics, but with only 0.1 seconds on the timer. The state
  // is set before DriveStep, which may choose another.
  OpenMasks(car);
  ProcessSetFunction(p, AiCarDrive);
  car->aiFlags = (car->aiFlags & ~AI_TIMER_DONE) | AI_TIMER_RUNNING;
  car->modeTimer = 0.1f;
  DriveStep(p, car);
  // Cleared only after the step: while it is set, DriveStep skips its flip test and AiHoverPhysics
  // does not track the line again from the lifted body.
  car->flags() &= ~kCarRespawning;
}

}  // namespace

void AiCarsStartUp() {
  gAiEngineAttenuation = LevelToAttenuation(0.4f);
}

// Null when the process belongs to a player's car that has not been handed over. The driving
// states use the result untested, so they may be set only on a process whose data is a computer
// car.
AiCar* AiCarOfProcess(Process* p) {
  if (!p || !p->data) return nullptr;
  auto* car = static_cast<CarBase*>(p->data);
  return IsAiCar(car) ? static_cast<AiCar*>(car) : nullptr;
}

// Decided by address alone: a record counts when it lies in one of the two tables or is the
// template. A copy kept anywhere else would not be recognised.
bool IsAiCar(const CarBase* car) {
  if (!car) return false;
  const auto* a = reinterpret_cast<const AiCar*>(car);
  return (a >= gAiCars && a < gAiCars + kAiCarCount) ||
         (a >= gAiHandOverCars && a < gAiHandOverCars + kAiHandOverCount) || a == &gAiCarTemplate;
}

void AiCarReset(AiCar* car) {
  ResetCarRaceFields(car, kLateralStiffness, kResetDamping);
  car->finishTimer = 0.0f;
  car->gridSlot = 0;
  car->viewSwitch = 0;
  car->aiGear = 0;
  car->rpm = 0.0f;
  car->modeTimer = 0.0f;
  car->aiFlags = 0;
  // Neutral ratings, for a car whose record has not been read; AiCarCreate replaces them with the
  // driver's own.
  car->aiSpeedFactor = car->accelerationRating = car->corneringRating = 1.0f;
  car->lookAheadRating = car->speedRating = 1.0f;
  car->catchUpRating = 0.4f;
  car->tactic = kAiTacticStart;
  car->savedOrientation = {1.0f, 0.0f, 0.0f, 0.0f};
  car->entryOffset = {};
  car->railBlend = car->roll = car->pitch = car->pitchRate = car->weaponTimer = 0.0f;
  car->physicsFrames = 0;
  car->engineVoice = 0;
  car->keptRpm = car->maxRpm = 0.0f;
  car->respawnWaitFrames = 0;
}

// Copies pointers, not what they point to, so both cars name the same mobs, emitter and process
// until the giver is taken out. gear and engineSpeed still point where the giver's did, and the
// caller must set them anew.
void CopySharedCarFields(CarBase* to, const CarBase& from) {
  to->rail = from.rail;
  to->process = from.process;
  to->companion = from.companion;
  to->bodyMob = from.bodyMob;
  for (int i = 0; i < 4; ++i) to->wheelMobs[i] = from.wheelMobs[i];
  to->engineSpeed = from.engineSpeed;
  to->gear = from.gear;
  to->body = from.body;
  to->collider = from.collider;
  to->record = from.record;
  for (int i = 0; i < 4; ++i) to->paint[i] = from.paint[i];
  to->playerSlot = from.playerSlot;
  to->entrantNumber = from.entrantNumber;
  to->energy = from.energy;
  to->netWord = from.netWord;
  to->pendingPowerUp = from.pendingPowerUp;
  to->activePowerUp = from.activePowerUp;
  to->powerUpTimer = from.powerUpTimer;
  to->respawnDelay = from.respawnDelay;
  to->gunEnergy = from.gunEnergy;
  to->fireLatch = from.fireLatch;
  to->charge = from.charge;
  to->chargeTime = from.chargeTime;
  to->twinGunSide = from.twinGunSide;
  to->stealthLevel = from.stealthLevel;
  to->racePosition = from.racePosition;
  to->trackOrderIndex = from.trackOrderIndex;
  to->explosion = from.explosion;
  for (int i = 0; i < kCarLapTimes; ++i) to->lapTimes[i] = from.lapTimes[i];
  to->finishTime = from.finishTime;
  to->lapProgress = from.lapProgress;
  to->lapTime = from.lapTime;
  to->bestLap = from.bestLap;
  to->lastLap = from.lastLap;
  to->lapsCompleted = from.lapsCompleted;
  to->lapState = from.lapState;
  to->sectionKind = from.sectionKind;
  to->sectionIndex = from.sectionIndex;
  to->pickupLatch = from.pickupLatch;
  to->raceDistance = from.raceDistance;
  to->previousCentre = from.previousCentre;
  to->lastAllowance = from.lastAllowance;
  to->timeLeft = from.timeLeft;
  to->carriedSeconds = from.carriedSeconds;
  to->targetAhead = from.targetAhead;
  to->normalBodySlot = from.normalBodySlot;
  to->lookProcess = from.lookProcess;
  to->modelHidden = from.modelHidden;
  to->wheelSpin = from.wheelSpin;
  to->exhaustEmitter = from.exhaustEmitter;
  to->damageSmoke[0] = from.damageSmoke[0];
  to->damageSmoke[1] = from.damageSmoke[1];
  to->speedFactor = from.speedFactor;
  to->previousPosition = from.previousPosition;
  to->repairSparkleStarted = from.repairSparkleStarted;
  to->motionPutBackLogged = from.motionPutBackLogged;
}

uint32_t AiCarCreate(Process* p) {
  gAiUpdate = AiUpdateValues{0.0f, 0.0f, 1.0f};
  // The process type chooses the record: the offset from kAiCarProcessType is the car's place in
  // gAiCars.
  const int32_t index = p->type - kAiCarProcessType;
  if (index < 0 || index >= kAiCarCount) {
    platform::DebugPrintf("A computer car process of type 0x%x has no car record\n", static_cast<unsigned>(p->type));
    ProcessKill(p);
    return 0;
  }
  AiCar* car = &gAiCars[index];
  *car = gAiCarTemplate;
  p->data = car;
  AiCarReset(car);
  car->process = p;

  const int gridIndex = gGameDb.FindGridIndex(p->type);
  car->gridSlot = gGameDb.GetGridSlotOf(p->type);
  AddToRunningOrder(car);
  RailAttachAtIndex(&car->rail, 0.0f);
  SetPlayerCar(car);

  const int32_t entrant = gRaceSelection.grid.Get(car->gridSlot);
  if (entrant >= 0 && entrant < kGridEntrants) {
    gGameDb.SetRacerCar(entrant, gGameDb.GetEntrantCar(entrant));
    car->record = gGameDb.GetRacerCarRecord(entrant);
    car->entrantName = gGameDb.GetEntrantName(entrant);
    car->entrantNumber = static_cast<uint32_t>(entrant);
  }
  car->energy = static_cast<float>(GetCarMaxEnergy(car));
  car->sectionIndex = -1;
  car->playerSlot = nullptr;
  // The gauges point into this record, where AiEngineSound writes the gear and the rpm.
  car->gear = &car->aiGear;
  car->engineSpeed = &car->rpm;

  // The car's driving character.
  if (const CarRecord* r = car->record) {
    // The speed level shifts the ratings by 5 percent a step: level 0 gives 0.95, level 1 gives
    // 1.0, level 2 gives 1.05.
    const float s = 0.95f + 0.05f * static_cast<float>(gGameDb.GetAiSpeedLevel());
    // A lower grid slot makes a faster driver. Before the random part, slot 0 gives 1.05, slot 10
    // gives 1.0 and slot 20 gives 0.95. Cornering takes the same factor: rating 80 in slot 0 at
    // level 1 starts from 0.8 * 1.05 = 0.84.
    const float k = 1.0f + static_cast<float>(20 - car->gridSlot) * 0.005f - 0.05f + RandFloat() * 0.1f;
    car->aiSpeedFactor = k;
    car->accelerationRating = static_cast<float>(r->ratings[0]) * s / 100.0f;
    car->corneringRating = static_cast<float>(r->ratings[1]) * k * s / 100.0f;
    car->lookAheadRating = static_cast<float>(r->ratings[2]) * s / 100.0f;
    car->speedRating = static_cast<float>(r->ratings[3]) * s / 100.0f;
    car->catchUpRating = static_cast<float>(r->rating100) / 100.0f;
    // Applied after the ratings are worked out, so each of them gains half a percent once,
    // cornering included.
    if (gGameDb.IsStrongAi()) {
      for (float* v : {&car->aiSpeedFactor, &car->accelerationRating, &car->corneringRating,
                       &car->lookAheadRating, &car->speedRating, &car->catchUpRating})
        *v *= 1.005f;
    }
  }

  car->rail.lateralStiffness = kLateralStiffness;
  car->rail.lateralDamping = kRaceDamping;
  const uint32_t track = gGameDb.GetCurrentTrack();
  // A track without a record drives at factor 1, a speed of 70 and a rate of 0.5. Both results are
  // shared globals, written again by each car that is created.
  const float aiSpeed = gGameDb.GetTrackRecord(track) ? gGameDb.GetTrackAiSpeed(track) : 1.0f;
  gAiTrackSpeed = aiSpeed * 70.0f;
  gAiTrackRate = aiSpeed * 0.5f;

  // The steps below read the record without asking. The car is already in the running order, so it
  // leaves by way of AiCarRemove and not by simply ending here.
  if (!car->record) {
    platform::DebugPrintf("Computer car %d has no car record: it stays out of the race\n", index);
    AiCarRemove(p);
    return WaitFrame(p);
  }
  CarRecord* record = car->record;
  InitRigidBody(&car->body, &record->shape);
  car->collider = AddCollider(&car->body, kColliderComputerCar, kCarCollideMask, kCarCollideMask, 0,
                              ~kColliderShot);
  if (car->collider) {
    SetColliderGroup(car->collider, CarColliderGroup(car));
    SetColliderAngularScale(car->collider, 0.6f);
    // The callback is given the process, not the car, and finds the car through p->data at the
    // time of the touch.
    SetColliderCallback(car->collider, [](void* argument) { AiCarCollision(static_cast<Process*>(argument)); }, p);
  }

  // The level applies to the mobs created from here on, so it is set back to 0 once the body and
  // the wheels exist.
  SetFirstLodLevel(static_cast<int32_t>(gGameDb.GetCarLod()));
  car->bodyMob = MobCreate(static_cast<int32_t>(record->bodyModel), nullptr, nullptr);
  const CarHandling& h = record->handling;
  for (int i = 0; i < 4; ++i) {
    car->wheelMobs[i] = MobCreate(static_cast<int32_t>(record->wheelModels[i]), nullptr, car->bodyMob);
    if (Mob* wheel = car->wheelMobs[i]) {
      // The wheels are children of the body mob, so the mount from the record is their place in
      // the body's own space.
      std::memcpy(wheel->position, h.wheels[i].mount, sizeof wheel->position);
      wheel->orientation[0] = 1.0f;
      wheel->orientation[1] = wheel->orientation[2] = wheel->orientation[3] = 0.0f;
    }
  }
  SetFirstLodLevel(0);

  // On the grid.
  Vec3 position = CarGridPlace(car, gridIndex);
  RailAttach(&car->rail, position);
  Quat orientation = car->rail.current.orientation;
  // A quaternion of four zeros is no rotation at all; the car is then set down unturned.
  if (orientation.w == 0.0f && orientation.x == 0.0f && orientation.y == 0.0f && orientation.z == 0.0f)
    orientation = {1.0f, 0.0f, 0.0f, 0.0f};
  RigidBodySetOrientation(&car->body, orientation);
  RigidBodySetPosition(&car->body, position);
  car->previousCentre = car->previousPosition = position;
  // Target speed 0 holds the car on its grid place until AiCarWaitStart sees the green phase.
  RailSetTargetSpeed(&car->rail, 0.0f, 0.0f);
  car->lapState = kLapStateBeforeStart;
  car->tactic = kAiTacticStart;

  if (const auto attach = GetCarServices().shadowAttach)
    attach(car);
  else
    platform::LogMissingServiceOnce("the car shadow");
  const float exhaust[3] = {-0.5f, 0.4f, 1.2f};
  car->exhaustEmitter = CreateExhaustEmitter(&car->body, exhaust);
  RailSetHeightOffset(&car->rail, kHeightOffset);

  PlayEffect3D(&car->engineVoice, EngineSoundOf(record), 1, kSoundPriorityEngine, kSoundCategoryEngine, car->bodyMob,
               &gSound3DCarEngine, p);
  // 11.459156 is 1.2 times the 9.549296 that AiGearRpm uses, so the gauge's limit lies 20 percent
  // above the rpm at the change-up speed: for 100 that is 1146 against 955.
  car->maxRpm = h.changeUpSpeed * 11.459156f;

  // One advance and one pose now, so that mob and body stand on the line before the car's first
  // frame of waiting.
  RailAdvance(&car->rail, gFrameTime);
  AiRailPose(p);
  ProcessSetFunction(p, AiCarWaitStart);
  return WaitFrame(p);
}

uint32_t AiCarWaitStart(Process* p) {
  AiCar* car = AiCarOfProcess(p);
  if (p->wakeBits & PROCESS_STOPPING) {
    AiCarRemove(p);
    return 0;
  }
  KeepMotionUsable(car);
  AiCarTick(car);
  car->rail.lostFrames = 0;
  UpdateCarProgress(car);
  // Until then the follower is not advanced and the car stays where it was put; the timers, gun
  // energy and engine sound in AiCarTick run all the same.
  if (gRacePhase == kRacePhaseGreen) {
    RailSetTargetSpeed(&car->rail, gAiTrackSpeed, car->accelerationRating);
    ProcessSetFunction(p, AiCarOnRail);
  }
  return WaitFrame(p);
}

uint32_t AiCarOnRail(Process* p) { return RailStep(p, false); }
uint32_t AiCarBlendIn(Process* p) { return RailStep(p, true); }

uint32_t AiCarDrive(Process* p) {
  AiCar* car = AiCarOfProcess(p);
  if (p->wakeBits & PROCESS_STOPPING) {
    AiCarRemove(p);
    return 0;
  }
  DriveStep(p, car);
  return WaitFrame(p);
}

uint32_t AICarRespawn(Process* p) {
  AiCar* car = AiCarOfProcess(p);
  if (p->wakeBits & PROCESS_STOPPING) {
    AiCarRemove(p);
    return 0;
  }
  // While this is set, AiHoverPhysics leaves the follower alone. It keeps the place where the car
  // was lost, and that place is what AiRespawnSample starts from. The flag also stops AiCarTick
  // from starting a second respawn.
  car->flags() |= kCarRespawning;
  KeepMotionUsable(car);
  // Counts only once PlaceRespawn has set it to 1, that is, from the first time a human car held
  // the point.
  if (car->respawnWaitFrames > 0) ++car->respawnWaitFrames;
  if (car->respawnDelay > 0.0f)
    car->respawnDelay -= gFrameTime;
  else
    PlaceRespawn(p, car);
  // Waiting or placed, the body takes one more step of its hover physics
  // (on the placing frame after the physics state's own).
  AiHoverPhysics(car);
  KeepMotionUsable(car);
  PlaceMob(car->bodyMob, car->body.centre, car->body.orientation);
  UpdateCarProgress(car);
  return WaitFrame(p);
}

// Final state of a car taken out of the race: its collider and voice went in AiCarRemove, so a
// stop request needs no more than a return. The mobs are hidden again on each frame.
uint32_t AiCarWrecked(Process* p) {
  if (p->wakeBits & PROCESS_STOPPING) return 0;
  if (CarBase* car = static_cast<CarBase*>(p->data)) SetMobsHidden(car, true);
  return WaitFrame(p);
}

bool AiRespawnSample(const AiCar* car, int32_t* index, Vec3* position) {
  const RailTracker& rail = car->rail;
  const int32_t count = rail.count;
  if (!rail.samples || count <= 0) return false;
  // The comparison is made on the float, so an index past the line is never cut to an integer; a
  // negative one becomes 0.
  int32_t i = rail.index >= static_cast<float>(count) ? count : std::max(0, CutToInt(rail.index));
  // An index at or past the count lies past the line's last sample.
  if (i >= count) i = std::max(count - 10, 0);
  RailSample s{};
  SampleOf(rail, i, &s);
  // Past airborne samples in steps of 10, at most once round the line.
  const int32_t start = i;
  for (int32_t steps = 0; s.position.z < kAirborneBelow && steps <= count / kRespawnStep; ++steps) {
    i = AiWrapAhead(i, kRespawnStep, count);
    SampleOf(rail, i, &s);
  }
  if (s.position.z < kAirborneBelow) {
    // The whole line is airborne: its true height at the first point.
    i = start;
    SampleOf(rail, i, &s);
    s.position.z += kAirborneDrop;
  }
  *index = i;
  *position = s.position;
  return true;
}

// The second remainder also brings a negative sum into 0 to count - 1. With 200 samples, 195 + 10
// gives 5 and 2 - 10 gives 192.
int32_t AiWrapAhead(int32_t i, int32_t step, int32_t count) {
  if (count <= 0) return 0;
  return ((i + step) % count + count) % count;
}

// The first sample tried lies one step beyond the given one. With 200 samples and index 50 the
// tries are 60, 70 and so on round to 50 itself, 20 in all. Index and position change only on
// success; a line under 10 samples gives no try and returns false.
bool AiRespawnSampleAhead(const RailTracker& rail, int32_t* index, Vec3* position) {
  const int32_t count = rail.count;
  int32_t i = *index;
  RailSample s{};
  for (int32_t steps = 0; rail.samples && steps < count / kRespawnStep; ++steps) {
    i = AiWrapAhead(i, kRespawnStep, count);
    if (!SampleOf(rail, i, &s) || s.position.z < kAirborneBelow) continue;
    if (AiRespawnBlocked(s.position) || AiRespawnNearHuman(s.position)) continue;
    *index = i;
    *position = s.position;
    return true;
  }
  return false;
}

bool AiRespawnNearHuman(const Vec3& point) {
  for (int32_t n = 0; n < GetRunningOrderCount(); ++n) {
    const CarBase* other = GetCarAtRacePosition(n);
    if (!other || !other->IsHuman()) continue;
    const Vec3 d = Vec3Sub(point, other->body.centre);
    // Squared lengths are compared, which spares the root: 9 units away is near (81 below 100),
    // exactly 10 is not.
    if (Vec3Dot(d, d) < kRespawnClearance * kRespawnClearance) return true;
  }
  return false;
}

bool AiRespawnBlocked(const Vec3& point) {
  for (int32_t n = 0; n < GetRunningOrderCount(); ++n) {
    const CarBase* other = GetCarAtRacePosition(n);
    if (!other || !other->IsHuman()) continue;
    // The distance of the point along the human car's forward axis, with no limit to the sides. A
    // point 50 ahead is blocked; one behind, 150 ahead or closer than 10 is not. The closer ones
    // are what AiRespawnNearHuman covers in the search for a later sample.
    const float d = Vec3Dot(Vec3Sub(point, other->body.centre), Row(other->body.matrix, 0));
    if (d > 10.0f && d < 100.0f) return true;
  }
  return false;
}

bool AiMustLeaveRail(AiCar* car) {
  RailTracker& rail = car->rail;
  // The body has risen clear of the line, whatever its speed; the crest test below needs a speed
  // of at least 10.
  if (car->body.centre.z > rail.current.position.z + 2.0f) return true;
  if (rail.speed < 10.0f || rail.count <= 0) return false;
  const int32_t count = rail.count;
  const int32_t i = std::clamp(CutToInt(rail.index), 0, count - 1);
  int32_t a = i - 10;
  if (a < 0) a += count;
  int32_t b = i + 10;
  // Index count is one past the last sample: it wraps as well.
  if (b >= count) b -= count;
  const float v = rail.speed;
  const float zi = SampleHeight(rail, i);
  // The climb over the next 10 samples less the climb over the last 10, times (speed / 10)
  // squared. Heights 10, 10, 9 at speed 70 give -49: a platinum body (limit -40) leaves the line,
  // an iridium one (-50) stays. An airborne sample ahead of a grounded one brings in the 20000
  // drop and falls below any limit here.
  float q = ((SampleHeight(rail, b) - zi) * v * 0.1f - (zi - SampleHeight(rail, a)) * v * 0.1f) * v * 0.1f;
  // While the start timer runs the value counts for four ninths, so the -49 above becomes about
  // -22 and a platinum body stays on the line. With a limit of 0 the scaling changes nothing,
  // since the sign is the same.
  if (gAiStartTimer > 0.0f) q *= 0.44444445f;
  const uint32_t bodyModel = BodyModel(car);
  const float limit = IsPlatinum(bodyModel) ? -40.0f : IsIridium(bodyModel) ? -50.0f : IsTitanium(bodyModel) ? -60.0f : 0.0f;
  return q < limit;
}

bool AiHoverPhysics(AiCar* car) {
  RigidBody& body = car->body;
  RailTracker& rail = car->rail;
  // Without a shape, mass and inertia of 1 keep the forces below defined.
  const float m = body.shape ? body.shape->mass : 1.0f;
  const float I = body.shape ? body.shape->inertia[0] + body.shape->inertia[1] + body.shape->inertia[2] : 1.0f;
  const Vec3 X = Row(body.matrix, 0), Y = Row(body.matrix, 1), Z = Row(body.matrix, 2);
  const Vec3 v = body.velocity;

  Vec3 n{0.0f, 0.0f, 1.0f};
  const float g = GetGroundContact(body.centre, &n, &rail.groundCache);
  // Height above the ground with the fixed offsets worked in. With the usual height offset of -0.1
  // they add up to 0.3, so a centre 0.2 above the ground gives h = 0.5.
  const float h = body.centre.z - g + 0.25f - 0.05f - rail.heightOffset;
  float down;
  if (h <= 2.0f)
    down = -40.0f * m;
  else if (h <= 10.0f)
    down = -30.0f * m;
  else
    down = (IsPlatinum(BodyModel(car)) ? -20.0f : -30.0f) * m;

  QuatNormalize(rail.current.orientation);
  Mat3 L;
  QuatToMatrix3(L, rail.current.orientation);
  const Vec3 lineForward = Row(L, 0), lineAcross = Row(L, 1);
  const Vec3 right = rail.current.right;

  // Works in the body's own axes: each call leaves 80 percent of the spin about X and Y and 95
  // percent about Z. A car touching the ground goes through it twice in a step, leaving 64 and
  // about 90 percent.
  auto dampSpin = [&] {
    const Vec3 am = body.angularMomentum;
    const float bx = Vec3Dot(am, X) * 0.8f, by = Vec3Dot(am, Y) * 0.8f, bz = Vec3Dot(am, Z) * 0.95f;
    RigidBodySetAngularMomentum(&body, Vec3Add(Vec3Scale(X, bx), Vec3Add(Vec3Scale(Y, by), Vec3Scale(Z, bz))));
  };

  bool touching = car->collider && ColliderHasTouch(car->collider, kWorldGround);
  if (h < 0.5f) {
    // A spring from the ground, with sqrt(1280) = 2 * sqrt(320) as its critical damping. On level
    // ground it balances the pull of 40 per unit of mass at h = 0.4375, where (0.5 - h) * 320 + 20
    // is 40. Below zero it is dropped, so it never pulls the car down.
    const float f = (-std::sqrt(1280.0f) * Vec3Dot(v, Z) + (0.5f - h) * 320.0f + 20.0f) * m;
    if (f > 0.0f) RigidBodyAddForce(&body, Vec3Scale(Z, f));
    touching = true;
  }
  // From 0.5 to 1.5 without contact only drive and steering act; righting, side grip and the turn
  // toward the line need the ground.
  if (h < 1.5f) {
    if (touching) {
      // Z cross n is the axis that turns the car's up toward the ground's normal, and it vanishes
      // when the two agree.
      body.torque = Vec3Add(body.torque, Vec3Scale(Vec3Cross(Z, n), 2.0f * I));
      dampSpin();
      const float side = std::clamp(-10.0f * m * Vec3Dot(v, Y), -40.0f * m, 40.0f * m);
      RigidBodyAddForce(&body, Vec3Scale(Y, side));
    }
    // The target speed counts only as far as the car points along the line, so a car standing
    // across it is braked toward 0. The limit of 20 per unit of mass is reached 2 units of speed
    // off: target 60 at speed 57 gives the full push.
    const float drive =
        std::clamp((Vec3Dot(lineForward, X) * rail.targetSpeed - Vec3Dot(X, v)) * 10.0f * m, -20.0f * m, 20.0f * m);
    RigidBodyAddForce(&body, Vec3Scale(X, drive));
    const float lateral =
        std::clamp((rail.lateralTarget - rail.lateralOffset) * 10.0f * m - std::sqrt(40.0f) * Vec3Dot(right, v),
                   -20.0f * m, 20.0f * m);
    // Pushes 0.2 ahead of the centre, so that steering toward the lateral target also swings the
    // nose that way.
    RigidBodyAddForceAtPoint(&body, Vec3Add(body.centre, Vec3Scale(X, 0.2f)), Vec3Scale(right, lateral));
    if (touching) {
      body.torque = Vec3Add(body.torque, Vec3Scale(Vec3Cross(X, lineForward), 6.0f * I));
      dampSpin();
    }
  }
  RigidBodyAddForce(&body, {0.0f, 0.0f, down});
  const Vec3 p0 = body.centre;
  RigidBodyIntegrate(&body, gFrameTime);

  const float maxSpeed = body.shape ? body.shape->maxSpeed : 0.0f;
  float a = 0.25f;
  // The centre travels a quarter further than the integration took it, without any change of
  // velocity. Near top speed the extra shrinks: with a maximum of 100, speed 60 keeps 0.25, while
  // speed 100 gives 100 / 125 * 0.25 = 0.2.
  if (maxSpeed > 0.0f && body.speed * 1.25f > maxSpeed) a = maxSpeed / (body.speed * 1.25f) * 0.25f;
  const Vec3 p = body.centre;
  RigidBodyMoveTo(&body, Vec3Add(p, Vec3Scale(Vec3Sub(p, p0), a)));

  // A respawning car must not drag the follower along, since its index is the place to come back
  // to.
  if (!(car->flags() & kCarRespawning)) {
    RailTrack(&rail, body.centre);
    RailUpdatePose(&rail);
  }
  const Vec3 vel = body.velocity;
  rail.lateralVelocity = Vec3Dot(vel, right);
  // The part of the velocity at right angles to the line's right: right (1, 0) and velocity (3,
  // 40) give speed 40 and lateral 3. Driving backwards counts as 0.
  rail.speed = std::max(0.0f, vel.y * right.x - vel.x * right.y);

  const Vec3 X2 = Row(body.matrix, 0), Y2 = Row(body.matrix, 1);
  // Settled: low, with the nose within about 5 degrees of the line and the across axis within
  // about 15. The line's axes and h are those from before the step, the body's from after it.
  return h < 0.6f && Vec3Dot(lineForward, X2) > 0.996f && Vec3Dot(lineAcross, Y2) > 0.966f;
}

void AiRailPose(Process* p) {
  AiCar* car = AiCarOfProcess(p);
  if (!car) return;
  RailTracker& rail = car->rail;
  RigidBody& body = car->body;
  if (AiEverySecond(car)) {
    RailSample a{}, b{};
    const int32_t i = CutToInt(rail.index, -1);
    if (SampleOf(rail, i, &a) && SampleOf(rail, i + 1, &b)) {
      Vec3 d = Vec3Sub(b.position, a.position);
      // Between a grounded and an airborne sample the stored heights differ by the drop; a step of
      // -19998 is really a climb of 2.
      if (d.z > 10000.0f) d.z -= kAirborneDrop;
      if (d.z < -10000.0f) d.z += kAirborneDrop;
      if (Vec3Length(d) > 0.0f) d = Vec3Normalized(d);
      // The body is carried by its pose here, but it needs a true velocity for touches and for the
      // moment physics takes over. It is renewed every second frame and holds in between.
      RigidBodySetVelocity(&body, Vec3Add(Vec3Scale(d, rail.speed), Vec3Scale(rail.current.right, rail.lateralVelocity)));
    }
  }
  CarTurnWheels(car, &car->wheelSpin);
  const Quat drawn = AiCarLean(car, true);
  // The lean goes to the mob alone. The body gets the plain orientation of the line, so it does
  // not feed into the physics.
  PlaceMob(car->bodyMob, rail.current.position, drawn);
  RigidBodyMoveTo(&body, rail.current.position);
  RigidBodyTurnTo(&body, rail.current.orientation);

  if (gRacePhase >= kRacePhaseGreen && gRacePhase <= kRacePhaseLastLap)
    AiSetLateralTarget(car, rail.lateralTarget, 0.0f);

  RailSample here{};
  if (car->collider && SampleOf(rail, CutToInt(rail.index, -1), &here)) {
    // Looks one frame ahead: offset 7.9 moving at 10 with a frame of 0.02 gives 8.1, which is past
    // a right limit of 8. Only then do walls matter to the collider, so a car well inside its
    // section is not thrown off the line by them.
    const float o = rail.lateralOffset + gFrameTime * rail.lateralVelocity;
    if (o < here.leftLimit || o > here.rightLimit) {
      AddCollide(car->collider, kWorldWalls);
      AddResponse(car->collider, kWorldWalls);
    } else {
      RemoveCollide(car->collider, kWorldWalls);
      RemoveResponse(car->collider, kWorldWalls);
    }
  }

  // kCarHandedOver makes this happen once, when the car goes out of play or the race ends; from
  // then on the engine is silent.
  if ((IsCarOutOfPlay(car) || gRacePhase == kRacePhaseFinished) && !(car->flags() & kCarHandedOver)) {
    AiSetLateralTarget(car, rail.lateralTarget, 0.0f);
    car->flags() |= kCarHandedOver;
    StopEngineVoice(car);
  }
}

Quat AiCarLean(AiCar* car, bool railMode) {
  const RailTracker& rail = car->rail;
  const float speed = rail.speed;
  // 0 up to speed 30, 1 from 60, and 0.5 at 45. It fades out the part of the turn that comes from
  // the follower's own movement across the line.
  const float lean = speed < 30.0f ? 0.0f : speed > 60.0f ? 1.0f : (speed - 30.0f) / 30.0f;
  Mat3 L;
  QuatToMatrix3(L, rail.current.orientation);
  const Vec3 across = Row(L, 1);
  Vec3 d = Vec3Sub(rail.current.position, rail.previous.position);
  d.z = 0.0f;
  const float dl = Vec3Length(d);
  const float a = std::clamp(dl > 0.0f ? -Vec3Dot(across, Vec3Scale(d, 1.0f / dl)) : 0.0f, -0.707f, 0.707f);
  // The angle of the slide, in line mode only: 5 sideways at speed 50 is about 0.1 radians.
  const float b = railMode ? std::atan2(rail.lateralVelocity, std::max(speed, 1e-3f)) : 0.0f;
  const float target = (1.0f - lean) * a + b;
  // The drawn angle follows its target by at most 1.4 radians a second, so a sudden change of lane
  // does not snap the car round.
  const float most = 1.4f * gFrameTime;
  car->roll += std::clamp(target - car->roll, -most, most);

  const float e = std::clamp(Vec3Dot(across, rail.groundNormal), -0.707f, 0.707f);
  // A spring toward the slope of the ground across the car; 14.14 = 2 * sqrt(50) is its critical
  // damping.
  car->pitchRate += gFrameTime * ((e - car->pitch) * 50.0f - car->pitchRate * 14.14f);
  car->pitch += car->pitchRate * gFrameTime;
  if (std::fabs(car->pitchRate) > std::fabs(e)) car->pitchRate = 0.0f;

  Quat q = rail.current.orientation;
  // car->roll is applied about Z and car->pitch about X; both act on a copy, and the follower's
  // own orientation stays as it is.
  QuatPostRotateZ(q, car->roll);
  QuatPreRotateX(q, car->pitch);
  return q;
}

void AiCarTick(AiCar* car) {
  ControlFrame frame{};
  // Only the car now being watched answers the view keys. With both commands set, the one ahead
  // wins.
  if (GetPlayerControlFrame(kViewSwitchControlRecord, &frame) && GetPlayerCar() == car) {
    car->viewSwitch = frame.commands;
    if (frame.commands & 0x1)
      SetPlayerCar(GetCarAhead(car));
    else if (frame.commands & 0x2)
      SetPlayerCar(GetCarBehind(car));
  }
  if (car->aiFlags & AI_TIMER_RUNNING) {
    car->modeTimer -= gFrameTime;
    if (car->modeTimer <= 0.0f) {
      car->modeTimer = 0.0f;
      car->aiFlags = (car->aiFlags & ~AI_TIMER_RUNNING) | AI_TIMER_DONE;
    }
  }
  // 10 units a second, the price of one shot: a full store of 100 gives ten shots, and after that
  // one a second.
  if (car->gunEnergy < 100.0f) car->gunEnergy = std::min(100.0f, car->gunEnergy + 10.0f * gFrameTime);
  if (car->powerUpTimer != 0.0f) {
    // Counted in frames, unlike modeTimer, which is in seconds: a value of 60 lasts 60 ticks.
    car->powerUpTimer -= 1.0f;
    if (car->powerUpTimer <= 0.0f) EndPowerUpOf(car);
  }
  // Cleared once a tick, so AiFireGun lets off at most one shot between two ticks.
  car->fireLatch = 0;

  // The first word holds the bits of a float and the second an on/off byte, so the timer must be
  // read and written back by bit_cast, not by conversion.
  float timer = std::bit_cast<float>(car->damageSmoke[0]);
  if (AiEveryFourth(car)) {
    const int32_t max = GetCarMaxEnergy(car);
    const float level = max > 0 ? 1.0f - car->energy / static_cast<float>(max) : 0.0f;
    uint8_t on = static_cast<uint8_t>(car->damageSmoke[1]);
    UpdateDamageSmoke(car->exhaustEmitter, level, &timer, &on);
    car->damageSmoke[1] = on;

    const Vec3 centre = car->body.centre;
    // The segment runs from the position at the last test, four frames ago, to the present one.
    // previousPosition moves only here, so the segments join up and a fast car cannot slip over a
    // crossing between two tests.
    if (!(car->flags() & (kCarWrecked | kCarRespawning)) &&
        SegmentCrossesDeres(car->previousPosition, Vec3Sub(centre, car->previousPosition)) && car->process) {
      StartRespawnOf(car, car->process, kDeResProcessType);
      EndPowerUpOf(car);
    }
    car->previousPosition = centre;
  } else {
    timer -= 3.0f * gFrameTime;
  }
  car->damageSmoke[0] = std::bit_cast<uint32_t>(timer);
  AiEngineSound(car);
}

float AiGearRpm(const CarRecord* record, int32_t gear, float speed) {
  if (!record) return 0.0f;
  const CarHandling& h = record->handling;
  // Gear g drives through value g: a car of n gears keeps values 0 .. n.
  const int32_t top = std::min<int32_t>(static_cast<int32_t>(h.gearCount), kCarGearValues - 1);
  // The gear's value, else the one below it (the top gear's when the gear
  // lies past the values kept); no value, no rpm.
  float value = gear >= 0 && gear <= top ? h.gearValues[gear] : 0.0f;
  // Written as a negated test so that a value that is no number is rejected along with 0 and
  // below.
  if (!(value > 0.0f)) value = h.gearValues[std::clamp(gear - 1, 0, top)];
  if (!(value > 0.0f)) return 0.0f;
  // 9.549296 is 60 / (2 * pi), from radians a second to turns a minute: speed 50 through a value
  // of 0.5 gives 955.
  return speed / value * 9.549296f;
}

void AiEngineSound(AiCar* car) {
  if (!car->engineVoice || !car->record) return;
  const CarHandling& h = car->record->handling;
  const RigidBody& body = car->body;
  const float forward = Vec3Dot(body.velocity, Row(body.matrix, 0));
  int32_t gear = 1;
  const int32_t count = std::min<int32_t>(static_cast<int32_t>(h.gearCount), kCarGearValues);
  // From the top gear down, the first one whose change-up speed is passed puts the car in the gear
  // above it. With changeUpSpeed 100 and values 0.2 and 0.3 for gears 1 and 2, a forward speed of
  // 25 is past 20 but not 30: gear 2.
  for (int32_t i = count - 1; i >= 1; --i) {
    if (h.changeUpSpeed * h.gearValues[i] < forward) {
      gear = i + 1;
      break;
    }
  }
  const float speed = car->rail.speed;
  float rpm = AiGearRpm(car->record, gear, speed);
  // From about 205.6 units a second up, the rpm stays at the last value kept below that speed, so
  // the engine note stops rising.
  if (speed * 3.6f < 740.0f)
    car->keptRpm = rpm;
  else
    rpm = car->keptRpm;
  car->aiGear = gear;
  car->rpm = rpm <= 200.0f ? 200.0f : std::min(rpm, car->maxRpm);
  // Uses the rpm before the gauge's limits: 5000 gives 3500 / 2500 = 1.4 times the class factor,
  // and the ceiling is 3.6 times it.
  const float frequency = std::min(rpm * 0.6f + 500.0f, 9000.0f) / 2500.0f * EngineClassFactor(car->record->behaviourClass);
  CHORUS_SetFrequency(car->engineVoice, frequency);
  SetEffectVolume(car->engineVoice,
                  static_cast<int32_t>(static_cast<float>(gGameDb.GetEffectsVolume()) / 10.0f *
                                       static_cast<float>(gAiEngineAttenuation)),
                  0);
}

bool AiCar::TakeDamage(Process* victim, int32_t cause, float amount, const Vec3* point, int32_t attacker) {
  (void)cause, (void)point, (void)attacker;
  // False tells the caller that the hit did not count, as the car was already out of the race.
  if (flags() & kCarOutOfRace) return false;
  // The changes build on one another: a hit of 10 becomes 50 in a destroyer race and 25 with
  // antimatter. A shield comes last and makes it 0, but the hit still returns true and still sends
  // a surviving car into physics.
  if (GetRaceControlServices().isDestroyerRace && GetRaceControlServices().isDestroyerRace()) amount *= 5.0f;
  if (activePowerUp == POWERUP_ANTIMATTER) amount = amount * 50.0f / 100.0f;
  if (activePowerUp == POWERUP_SHIELD) amount = 0.0f;
  energy -= amount;
  if (energy <= 0.0f) {
    flags() |= kCarWrecked;
    // On the line the world kinds are off the collider; the wreck needs them back.
    OpenMasks(this);
    StopEngineVoice(this);
    ++gAiKillCount;
    Process* p = victim ? victim : process;
    if (const ProcessFunction explode = GetCarServices().carExplode) {
      if (p) ProcessSetFunction(p, explode);
    } else {
      platform::LogMissingServiceOnce("the car explosion");
      if (p) AiCarRemove(p);
    }
  } else {
    aiFlags |= AI_NEEDS_PHYSICS;
  }
  return true;
}

void AiCar::Destroy() {
  if (process) AiCarRemove(process);
}

void AiCarRemove(Process* p) {
  CarBase* base = p ? static_cast<CarBase*>(p->data) : nullptr;
  AiCar* car = IsAiCar(base) ? static_cast<AiCar*>(base) : nullptr;
  if (!car) return;
  RemoveCollider(car->collider);
  car->collider = nullptr;
  // After the finish the car keeps its state, its place and its visible mobs; only the collider
  // and the exhaust go.
  if (!gRaceFinished) {
    // Done while the car is still in the running order, since the next car is looked up from its
    // place there.
    if (GetPlayerCar() == car) SetPlayerCar(GetCarAheadOnTrack(car));
    car->flags() |= kCarWrecked;
    // Counted before the removal, so the car is given the last place: 7 of eight cars, counting
    // from 0.
    const int32_t count = GetRunningOrderCount();
    RemoveFromRunningOrder(car);
    car->racePosition = car->trackOrderIndex = count - 1;
    SetMobsHidden(car, true);
    RemoveCarShadow(car);
    StopEngineVoice(car);
    ProcessSetFunction(p, AiCarWrecked);
  }
  N3D_StopEmitter(car->exhaustEmitter);
  car->exhaustEmitter = nullptr;
}

void AiForceRespawn(CarBase* base) {
  if (!IsAiCar(base) || (base->flags() & kCarHuman)) return;
  auto* car = static_cast<AiCar*>(base);
  // A respawn already under way is left alone; starting it again would set its delay back to the
  // full time.
  if (!car->process || car->process->function == AICarRespawn) return;
  CountLostPutBack();
  StartRespawnOf(car, car->process, kDeResProcessType);
}

bool AiFireGun(AiCar* car) {
  if (car->gunEnergy >= 10.0f && !car->fireLatch) {
    const CarServices& s = GetCarServices();
    const bool twin = car->record && car->record->carFlag;
    if (!StartEffect(kEffectProcessType + NextEffectId(), twin ? s.twinGunFire : s.gunFire, car,
                     twin ? "the twin gun" : "the gun"))
      return false;
    // Comes only after the shot has really started, so a failed one costs neither stealth nor
    // energy.
    EndStealth(car);
    car->charge = car->chargeTime = 0.0f;
    car->fireLatch = 1;
    car->gunEnergy -= 10.0f;
    return true;
  }
  // Too little energy or a shot already fired in this tick: the time goes into the charge, which
  // the next shot sets back to 0.
  car->chargeTime += gFrameTime;
  car->charge = GetGunCharge(car);
  return false;
}

void AiEndPowerUp(AiCar* car) { EndPowerUpOf(car); }

// Brings the drawn position up to the body's after a touch; the orientation waits for the car's
// next step.
void AiCarCollision(Process* p) {
  AiCar* car = AiCarOfProcess(p);
  if (!car || !car->bodyMob) return;
  car->bodyMob->position[0] = car->body.centre.x;
  car->bodyMob->position[1] = car->body.centre.y;
  car->bodyMob->position[2] = car->body.centre.z;
}

// Frees all hand-over records at once. One still in use would be overwritten by the next
// hand-over, so this belongs between races.
void ResetHandOverCount() {
  gAiHandOverCount = 0;
  gLastAiDistance = 0.0f;
  gLeadingRaceDistance = 0.0f;
  gLeadGap = 0.0f;
}

void AiHandOver(Process* p) {
  Car* car = CarOfProcess(p);
  if (!car) return;
  if (!gRaceSelection.IsNetworkGame()) {
    if (car->lapState != kLapStateFinished && car->lapState != kLapStateOutOfTime) car->lapState = kLapStateOutOfTime;
    // If a car in the running order has still not started, the leaving car is put back to that
    // state too and will wait for the green like the others.
    for (int32_t n = 0; n < GetRunningOrderCount(); ++n) {
      const CarBase* other = GetCarAtRacePosition(n);
      if (other && other->lapState == kLapStateBeforeStart) {
        car->lapState = kLapStateBeforeStart;
        break;
      }
    }
  }
  if (car->flags() & kCarWrecked) return;
  // With the table full the car is left as it is, with its own record and state; the message
  // appears once only.
  if (gAiHandOverCount < 0 || gAiHandOverCount >= kAiHandOverCount) {
    static bool logged = false;
    if (!logged) platform::DebugOutput("A player car leaves play with every hand-over record in use\n");
    logged = true;
    return;
  }
  if (car->IsHuman()) CarStopEmitters(car);
  // The collider is tied to the old car's body. It goes before the fields are copied, so the new
  // record does not inherit it and gets one for its own body below.
  RemoveCollider(car->collider);
  car->collider = nullptr;

  AiCar* record = &gAiHandOverCars[gAiHandOverCount++];
  AiCarReset(record);
  *record = gAiCarTemplate;
  CopySharedCarFields(record, *car);
  // The computer driver's gauges.
  record->gear = &record->aiGear;
  record->engineSpeed = &record->rpm;
  record->aiSpeedFactor = record->accelerationRating = record->corneringRating = 1.0f;
  record->lookAheadRating = record->speedRating = 1.0f;
  record->catchUpRating = 0.4f;
  record->tactic = kAiTacticCruise;
  record->rail.lateralStiffness = kLateralStiffness;
  record->rail.lateralDamping = kRaceDamping;

  // A finished car is given no kind, so DisturbingTouch of another car does not take it for a car.
  const uint32_t category = record->lapState == kLapStateFinished ? 0 : kColliderComputerCar;
  record->collider = AddCollider(&record->body, category, kCarCollideMask, kCarCollideMask, 0, ~kColliderShot);
  if (record->collider) {
    SetColliderGroup(record->collider, CarColliderGroup(record));
    SetColliderAngularScale(record->collider, 0.6f);
    SetColliderCallback(record->collider, [](void* argument) { AiCarCollision(static_cast<Process*>(argument)); },
                        p);
  }
  record->flags() &= ~kCarHuman;
  // The first step of AiCarOnRail then goes straight into physics, so the car drives on from where
  // it is and does not jump onto the line.
  record->aiFlags |= AI_NEEDS_PHYSICS;

  AddToRunningOrder(record);
  RemoveFromRunningOrder(car);
  EngineSoundStop(car);
  ShadowHandOver(record, car);
  HandOverCarLooks(record, car);
  RailSetHeightOffset(&record->rail, kHeightOffset);
  // From here on the process's states and the collision callback find the new record. It must be
  // set before the process runs one of the computer car's states.
  p->data = record;
  RemoveCollide(record->collider, kWorldKinds);
  RemoveResponse(record->collider, kWorldKinds);
  if (GetPlayerCar() == car) SetPlayerCar(record);

  if (record->lapState == kLapStateBeforeStart) {
    RailSetTargetSpeed(&record->rail, 0.0f, 0.0f);
    record->rail.lateralVelocity = 0.0f;
    record->rail.lateralStiffness = record->rail.lateralDamping = 0.0f;
    ProcessSetFunction(p, AiCarWaitStart);
  } else {
    ProcessSetFunction(p, AiCarOnRail);
  }
  record->flags() |= kCarHandedOver;
  if (record->record) {
    const CarHandling& h = record->record->handling;
    for (int i = 0; i < 4; ++i) {
      if (Mob* wheel = record->wheelMobs[i]) {
        // The wheel mobs come over as the player's car left them; they go back to their mounts,
        // unturned.
        std::memcpy(wheel->position, h.wheels[i].mount, sizeof wheel->position);
        wheel->orientation[0] = 1.0f;
        wheel->orientation[1] = wheel->orientation[2] = wheel->orientation[3] = 0.0f;
      }
    }
  }
  // Comes last because it replaces the state chosen above. A car caught in a respawn, or one that
  // has lost its fit, is placed with no delay when the process next runs.
  if (record->flags() & (kCarRespawning | kCarLostFit)) {
    ProcessSetFunction(p, AICarRespawn);
    record->respawnDelay = 0.0f;
    record->rail.lostFrames = 0;
  }
}
