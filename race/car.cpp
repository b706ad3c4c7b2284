/*
 * Runs the human-driven cars: a process of type 1 to kPlayerCarCount owns gCars[type - 1].
 * CarProcessEntry builds the car and hands the process to CarProcess, which calls CarUpdate and
 * CarEnergyTick on its wake-ups; StartRespawn switches it to CarRespawn, and PutCarBack switches
 * it back. CarUpdate takes controls and contacts first, then steps the physics, and places the
 * Mobs and follows the racing line from the result. Lamps, effects, guns and line following are
 * reached through gServices, whose entries may be empty. Energy, damage values, grid places and
 * the at-rest reset take a CarBase, so they also work for computer cars.
 */
#include "race/car.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "engine/particles.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/mob.h"
#include "math/cut_to_int.h"
#include "net/net_game.h"
#include "physics/collider.h"
#include "physics/collision_file.h"
#include "physics/ground_grid.h"
#include "physics/wall_grid.h"
#include "platform/debug_output.h"
#include "race/ai_car.h"
#include "race/car_effects.h"
#include "race/car_physics.h"
#include "race/car_shadow.h"
#include "race/race_camera.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/racing_line.h"
#include "platform/missing_service.h"
#include "race/race_scene.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "sound/audio_front.h"
#include "sound/chorus.h"

namespace {

// An entry of the car service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "car", name);
}

// Replaced as a whole by SetCarServices. An entry may be null, so uses go through Installed, Call,
// StartCarEffect or a plain test.
CarServices gServices;
// Shared by all cars. NextEffectId raises it before returning it.
int32_t gNextEffectId = 0;
// The skid voice's level and volume, one for all cars.
float gSkidLevel = 0.0f;
constexpr int32_t kSkidVolumeStart = -10000;
// Kept between calls because EngineSoundUpdate moves it by at most 2000 at a time: from -10000 up
// to 0 takes five calls.
int32_t gSkidVolume = kSkidVolumeStart;

// Command bits of a control frame.
constexpr uint32_t kCmdSteerLeft = 0x1;
constexpr uint32_t kCmdSteerRight = 0x2;
constexpr uint32_t kCmdThrottle = 0x10;
constexpr uint32_t kCmdBrake = 0x20;
// The axis bits count only while the matching key bit is clear; with neither bit set the pedal
// drops to 0.
constexpr uint32_t kCmdThrottleAxis = 0x40;
constexpr uint32_t kCmdBrakeAxis = 0x80;
constexpr uint32_t kCmdGearUp = 0x100;
constexpr uint32_t kCmdGearDown = 0x200;
constexpr uint32_t kCmdFire = 0x400;
constexpr uint32_t kCmdPowerUp = 0x800;
// When set, steering follows the left and right bits and axisA is ignored.
constexpr uint32_t kCmdDigitalSteering = 0x4000;
constexpr uint32_t kCmdViewThisCar = 0x20000;

// In seconds: CarRespawn counts it down by the frame time before the car is put back.
constexpr float kRespawnDelay = 1.1f;
// A car counts as stuck when no wheel touches the ground and it is slower than this for longer
// than kStuckTime without a break.
constexpr float kStuckSpeed = 10.0f;
constexpr float kStuckTime = 1.0f;
// A hit must exceed this impulse to do damage. Just above it the scale gives about 15 points; the
// cap of 25 is reached near an impulse of 16667.
constexpr float kCrashImpulse = 10000.0f;
constexpr float kCrashDamageScale = 0.0015f;
constexpr float kCrashDamageMax = 25.0f;
// Compared with the height part of the body's up axis: -0.707 is the cosine of 135 degrees, so the
// car must be tipped further than that from upright.
constexpr float kUpsideDown = -0.707f;
constexpr float kRespawnLift = 5.0f;
constexpr float kRespawnSpeedMax = 70.0f;
// PutCarBack steps past line samples that lie lower than this.
constexpr float kRespawnGap = -10000.0f;
constexpr int32_t kCameraModeWreck = 10;
constexpr int32_t kRespawnGlowType = 12;
constexpr uint32_t kCarLampLeft = 4;
constexpr uint32_t kCarLampRight = 8;
// The steering lamps light beyond 30 degrees of steering angle either way.
// The angle is worked out in radians from the car's lock (32 degrees on the
// demo cars), so the lamp lights near full lock, the wheel turned hard.
constexpr float kSteerLampDegrees = 30.0f;
constexpr float kSteerLampAngle = kSteerLampDegrees * std::numbers::pi_v<float> / 180.0f;
// Respawn guidance by track: seconds of line assistance after a respawn.
constexpr int32_t kRespawnGuidance[12] = {0, 0, 0, 4, 12, 18, 8, 4, 12, 18, 8, 0};

// Compares by order, so phases numbered after the countdown count as racing; a new phase constant
// has to be placed with that in mind.
bool IsRacing() { return gRacePhase > kRacePhaseCountdown; }
bool IsLocal(const Car* car) { return (car->flags() & kCarLocalPlayer) != 0; }
// For a body's or a line sample's matrix, row 0 is used as the forward axis, row 1 as the across
// axis and row 2 as up.
Vec3 Row(const Mat3& m, int row) { return {m[3 * row], m[3 * row + 1], m[3 * row + 2]}; }

// An effect process of the car at the tail of the run list; null when the
// entry is not installed or the pool is full.
Process* StartCarEffect(int32_t type, ProcessFunction function, CarBase* car, const char* name) {
  if (!Installed(function, name)) return nullptr;
  Process* e = ProcessCreate(type, function);
  if (!e) return nullptr;
  // The type carries an effect id and not a car number, so data is what ties the effect to its
  // car.
  e->data = car;
  ProcessSetOrder(e, 1);
  return e;
}

// A voice of the car at its body, unless that voice already plays.
void PlayCarVoice(Car* car, uint32_t* handle, int32_t sound, int32_t loop, int32_t priority,
                  int32_t category, CHORUS_PARAMS3D* params) {
  // A contact can last many frames; without this test a long scrape would start its sound anew in
  // each of them.
  if (*handle && CHORUS_IsPlaying(*handle)) return;
  PlayEffect3D(handle, sound, loop, priority, category, car->bodyMob, params, car->process);
}

void StopVoice(uint32_t* handle) {
  // Only a playing voice is stopped, but the handle is cleared in either case, so a second call
  // does nothing.
  if (*handle && CHORUS_IsPlaying(*handle)) CHORUS_Stop(handle);
  *handle = 0;
}

// Slot 0 holds the loop of the active power-up and slot 1 the low-energy warning. References are
// returned because playing and stopping write the handle.
uint32_t& PowerUpVoice(Car* car) { return car->effectVoices[0]; }
uint32_t& WarningVoice(Car* car) { return car->effectVoices[1]; }

// Calls a car service; one nobody installed says so once in the log.
void Call(void (*f)(), const char* name) {
  if (Installed(f, name)) f();
}

void SetCarMobsHidden(Car* car, bool hide) {
  if (car->bodyMob) HideGameObject(car->bodyMob, hide);
  for (Mob* wheel : car->wheelMobs)
    if (wheel) HideGameObject(wheel, hide);
}

// The rail sample i of the car's line, when the line is loaded.
bool LineSample(const Car* car, int32_t i, RailSample* out) {
  const uint8_t* buffer = nullptr;
  const int32_t count = GetGhostPath(car->rail.line, &buffer);
  // On failure out stays untouched, so callers have to test the result before they use the sample.
  if (!buffer || count <= 0 || i < 0 || i >= count) return false;
  // The line is a plain byte buffer; copying the bytes avoids reading a RailSample through a
  // pointer that may not be aligned for it.
  std::memcpy(out, buffer + static_cast<size_t>(i) * sizeof(RailSample), sizeof(RailSample));
  return true;
}

// The grid faces the start line: without a racing line the car is turned
// from its grid place towards the start/finish point.
Quat GridOrientation(const Vec3& position) {
  float start[3] = {};
  gGameDb.GetTrackStartFinish(gGameDb.GetCurrentTrack(), start);
  const float dx = start[0] - position.x, dy = start[1] - position.y;
  Quat q{1.0f, 0.0f, 0.0f, 0.0f};
  // A car exactly on the start point has no direction to turn to and keeps the identity. Height is
  // left out, so the car is not pitched.
  if (dx != 0.0f || dy != 0.0f) QuatRotationZ(q, -std::atan2(dy, dx));
  return q;
}

// Four zero parts stand for an orientation that has not been set; callers then fall back to
// another pose.
bool HasOrientation(const Quat& q) { return q.w != 0.0f || q.x != 0.0f || q.y != 0.0f || q.z != 0.0f; }

uint32_t gMotionsPutBack = 0;

// Handling values so large that the car's physics overflows, or a push no
// race gives, leave its body with numbers that no later step mends: such a
// car is put back at rest where it last stood on all four wheels (or on its
// start place).
void KeepTheMotionUsable(Car* car, CarPhysics& ph) {
  if (CarMotionUsable(car->body)) return;
  // Until the car has once stood on all four wheels there is no grounded pose, and the start place
  // serves instead.
  const bool grounded = HasOrientation(ph.lastGroundedOrientation);
  PutCarBackAtRest(car, grounded ? ph.lastGroundedCentre : car->startPosition,
                   grounded ? ph.lastGroundedOrientation : car->startOrientation);
}

// Registered on the collider by CarCreate with the car's process as the argument.
void PlaceCarBodyCallback(void* argument) { CarPlaceBody(static_cast<Process*>(argument)); }

// The state Car::Destroy leaves the process in: it hides the Mobs again on each run and does
// nothing else until the process is told to stop.
uint32_t CarHidden(Process* p) {
  if (p->wakeBits & PROCESS_STOPPING) return 0;
  if (Car* car = CarOfProcess(p)) SetCarMobsHidden(car, true);
  return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
}

void CancelStealth(Car* car) {
  if (car->activePowerUp == POWERUP_STEALTH) CancelPowerUp(car);
}

// The use sequence of a pending power-up.
void UsePendingPowerUp(Car* car) {
  const int32_t k = car->pendingPowerUp;
  if (k == POWERUP_GUIDED_MISSILE || k == POWERUP_SEEKER_MISSILE || k == POWERUP_TORPEDO ||
      k == POWERUP_CLUSTER_BOMB || k == POWERUP_UNUSED)
    CancelStealth(car);
  // UsePowerUp overwrites activePowerUp, so a running one is cancelled first; otherwise its
  // looping sound and the stealth level would outlive it.
  if ((k == POWERUP_ANTIMATTER || k == POWERUP_SHIELD || k == POWERUP_STEALTH || k == POWERUP_NITRO) &&
      car->activePowerUp != POWERUP_NONE)
    CancelPowerUp(car);
  // The power-up stays pending while the car respawns and can still be used afterwards.
  if (car->flags() & kCarRespawning) return;
  // This clears pendingPowerUp, which is why the sound below is chosen from the copy in k.
  UsePowerUp(car);
  PowerUpSound(car, k, true);
}

void StartRespawn(Car* car, Process* p) {
  // Set before anything else: CarUpdate tests this flag again for the de-res surfaces later in the
  // same frame, and it keeps a flipped car from starting a second respawn there.
  car->flags() |= kCarRespawning;
  // The stuck time starts again: the car comes back above its line, in the
  // air and slow, and would otherwise be taken off again at once.
  car->stuckTimer = 0.0f;
  StartCarEffect(kEffectProcessType + NextEffectId(), gServices.deResStart, car, "deResStart");
  // Changes the function for the process's next run; the CarUpdate that is under way still goes on
  // to its end.
  ProcessSetFunction(p, CarRespawn);
  CancelPowerUp(car);
  car->respawnDelay = kRespawnDelay;
}

// Line assistance and self-righting of a human car (control step).
void AssistFromLine(Car* car) {
  RailTracker& rail = car->rail;
  if (!rail.samples || !car->IsHuman()) return;
  // The follower's sample at the car's sample index: while the fit is lost
  // the follower's pose is the last one fitted, which may lie on the other
  // line or far from where the car was found again.
  RailSample sample = rail.current;
  const int32_t at = CutToInt(rail.index, -1);
  if (at >= 0 && at < rail.count) sample = DecodeRailSample(rail.samples + static_cast<size_t>(at) * sizeof(RailSample));
  float s = 0.0f;
  // s is the car's offset as a signed share of the room on its side. Without a section, or with a
  // zero width, it stays 0 and the car is not pushed sideways.
  if (const RailSection* section = GetRailSectionAt(rail.line, rail.index)) {
    if (rail.lateralOffset < 0.0f && section->narrowestLeft != 0.0f)
      s = -(rail.lateralOffset / section->narrowestLeft);
    else if (rail.lateralOffset > 0.0f && section->narrowestRight != 0.0f)
      s = rail.lateralOffset / section->narrowestRight;
    // Squares the share but keeps its sign, so the pull is weak near the line: half way out gives
    // 0.25, the edge gives 1, and anything beyond is held at 1.
    s = std::clamp(s * std::fabs(s), -1.0f, 1.0f);
  }
  // The sample's across axis points to the line's left: a car off to the
  // right (s > 0) is moved left, back towards the line, and the other way.
  RigidBody& body = car->body;
  // Moves the car sideways by at most half a unit per call, and only while the guidance counter
  // runs.
  if (car->alignmentCounter > 0 && HasOrientation(sample.orientation)) {
    Mat3 m;
    QuatToMatrix3(m, sample.orientation);
    RigidBodySetPosition(&body, Vec3Add(body.centre, Vec3Scale(Row(m, 1), s / 2.0f)));
  }
  // A negative counter asks for the car to be turned onto the line at once. Made positive, it then
  // counts down as ordinary guidance.
  if (car->alignmentCounter < 0) {
    car->alignmentCounter = -car->alignmentCounter;
    RigidBodySetOrientation(&body, sample.orientation);
  }

  // Self-righting towards the line's orientation.
  Quat conj{body.orientation.w, -body.orientation.x, -body.orientation.y, -body.orientation.z};
  Quat r;
  // The line's orientation times the inverse of the body's is the turn still missing. For a unit
  // quaternion the length of its vector part is the sine of half that turn, and w gives the full
  // angle theta.
  QuatMul(r, sample.orientation, conj);
  QuatNormalize(r);
  const Vec3 axis{r.x, r.y, r.z};
  const float a = Vec3Length(axis);
  float theta = 2.0f * std::acos(std::clamp(r.w, -1.0f, 1.0f));
  if (std::acos(std::min(a, 1.0f)) > std::numbers::pi_v<float>) theta = std::numbers::pi_v<float> - theta;
  float step = theta * std::fabs(s) * 0.15f;
  // A sine of 0.4 means the car is about 47 degrees or more off the line's orientation. At 90
  // degrees a is 0.707 and theta 1.571, which makes step about 0.072. The counter of 1 lets the
  // block below turn the car once and is back at 0 afterwards, so the test is made afresh next
  // time.
  if (a >= 0.4f && car->alignmentCounter == 0) {
    step = (a - 0.4f) * theta * 0.15f;
    car->alignmentCounter = 1;
  }
  if (car->alignmentCounter > 0) {
    // With a zero vector part there is no axis to turn about, and the orientation is left alone.
    if (a > 0.0f) {
      Quat turn, q;
      QuatFromAxisAngle(turn, axis, step / 2.0f);
      QuatMul(q, turn, body.orientation);
      QuatNormalize(q);
      RigidBodySetOrientation(&body, q);
    }
    // One less per call, so the counter is a number of control steps and not of seconds.
    --car->alignmentCounter;
  }
}

// The follower's alignment terms: the line's direction at its current
// sample (the sample's forward axis) against the body's forward axis.
void WriteAlignmentTerms(Car* car) {
  RailTracker& rail = car->rail;
  Vec3 direction{};
  // Without an orientation the direction stays zero, and all the terms below come out as 0.
  if (HasOrientation(rail.current.orientation)) {
    Mat3 m;
    QuatToMatrix3(m, rail.current.orientation);
    direction = Row(m, 0);
  }
  const Vec3 forward = Row(car->body.matrix, 0);
  // Both axes are unit vectors, so this is the cosine of the angle between them: 1 along the line,
  // -1 against it.
  rail.alignment = Vec3Dot(direction, forward);
  // The height part of direction cross forward: its sign tells to which side of the line the nose
  // points, and it is 0 when the two are parallel or opposed.
  rail.heading[0] = rail.heading[1] = forward.y * direction.x - direction.y * forward.x;
}

// An axis as a control gives it, -1..1; any other value (a damaged
// recording's, one that is not a number) reads as the centred steering and
// the released pedals.
float ControlAxis(float axis) { return axis >= -1.0f && axis <= 1.0f ? axis : 0.0f; }

void ReadControls(Car* car, Process* p, CarPhysics& ph, const CarHandling& h, float dt) {
  ControlFrame& frame = car->control;
  // Without a control frame the steering, pedals and gear keep their last values, and neither line
  // assistance nor firing runs.
  if (!GetControlFrame(car->controlRecord, &frame)) return;
  frame.axisA = ControlAxis(frame.axisA);
  frame.axisB = ControlAxis(frame.axisB);
  // Must come before cmd is copied, so that both the frame and the copy lack the two commands.
  if (!gGameDb.ArePickupsOn()) frame.commands &= ~(kCmdFire | kCmdPowerUp);
  const uint32_t cmd = frame.commands;

  if (!(cmd & kCmdDigitalSteering)) {
    ph.steering = std::clamp(frame.axisA, -1.0f, 1.0f);
  } else {
    // A held key covers the share rate * dt of the remaining way, so the wheel moves fast at first
    // and then eases in. With a rate of 5 and 0.02 s, left takes the steering from 0 to -0.1 and
    // then to -0.19.
    const float rate = h.reciprocal;
    if (cmd & kCmdSteerLeft)
      ph.steering -= (ph.steering + 1.0f) * rate * dt;
    else if (cmd & kCmdSteerRight)
      ph.steering -= (ph.steering - 1.0f) * rate * dt;
    else
      ph.steering -= ph.steering * rate * dt;
    // A rate so large that a frame overshoots keeps the steering in its range.
    ph.steering = std::clamp(ph.steering, -1.0f, 1.0f);
  }

  // Runs before the contacts and the physics step of this frame, which therefore see the shifted
  // and turned body.
  AssistFromLine(car);

  // Pedals: a held key ramps the pedal in, an axis sets it, neither lets it go.
  if (cmd & kCmdThrottle)
    ph.throttle += h.acceleratorRate * dt;
  else if (cmd & kCmdThrottleAxis)
    ph.throttle = std::max(-2.0f * frame.axisB, 0.0f);
  else
    ph.throttle = 0.0f;
  if (cmd & kCmdBrake)
    ph.brake += h.brakeRate * dt;
  else if (cmd & kCmdBrakeAxis)
    ph.brake = std::max(2.0f * frame.axisB, 0.0f);
  else
    ph.brake = 0.0f;
  // One axis serves both pedals, its negative half the throttle and its positive half the brake.
  // It is doubled, so -0.25 gives half throttle, and -0.5 or beyond is held at full here.
  ph.throttle = std::min(ph.throttle, 1.0f);
  ph.brake = std::min(ph.brake, 1.0f);

  // Gears run from -1 (reverse) through 0 (neutral) to gearCount. With automatic transmission
  // AutomaticGear replaces this choice later in the same frame.
  if ((cmd & kCmdGearUp) && ph.gear < static_cast<int32_t>(h.gearCount)) ++ph.gear;
  if ((cmd & kCmdGearDown) && ph.gear > -1) --ph.gear;

  // Cleared in the frame and not in cmd, which was copied earlier; the fire and power-up tests
  // below therefore read frame.commands.
  if (!IsRacing()) frame.commands &= ~(kCmdFire | kCmdPowerUp);
  if (frame.commands & kCmdFire) {
    FireGun(p, false);
  } else {
    // Letting go of fire releases the latch, so the next press can fire at once again. A charge
    // built up while the key was held leaves as a charged shot.
    car->fireLatch = 0;
    if (car->charge > 0.0f) {
      FireGun(p, true);
    } else {
      car->charge = 0.0f;
      car->chargeTime = 0.0f;
    }
  }

  // Kinds from antimatter to repair are used as soon as they are pending, without the button;
  // kinds outside that range wait for the power-up command.
  if (car->pendingPowerUp >= POWERUP_ANTIMATTER && car->pendingPowerUp <= POWERUP_REPAIR)
    UsePendingPowerUp(car);
  else if (frame.commands & kCmdPowerUp)
    UsePendingPowerUp(car);
  if (cmd & kCmdViewThisCar) {
    // In a network game a command from another player's car must not change whose car this machine
    // follows.
    const bool network = gRaceSelection.IsNetworkGame();
    if (!network || GetCarIndex(car) == NetGetLocalSlot()) SetPlayerCar(car);
  }
}

void ReactToContacts(Car* car, Process* p) {
  Collider* c = car->collider;
  if (!c) return;
  const CarServices& s = gServices;
  const bool local = IsLocal(car);
  if (ColliderHasTouch(c, kColliderComputerCar) && local) {
    PlayCarVoice(car, &car->impactVoice, kSoundImpact, 0, 20, 0, &gSound3DEffect);
    Call(s.pulseLamp, "pulseLamp");
    if (s.flashLamp) s.flashLamp(1);
    if (s.ledEvent) s.ledEvent(1);
    if (car->activePowerUp == POWERUP_ANTIMATTER)
      PlayCarVoice(car, &car->antimatterHitVoice, kSoundAntimatterHit, 0, 40, 0, &gSound3DEffect);
  }
  // The ground is looked at first, and the wall feedback plays only when no ground touch exists.
  if (ColliderTouch* ground = FindColliderTouch(c, kWorldGround)) {
    if (local && ground->impulse > 1000.0f) {
      PlayCarVoice(car, &car->hardContactVoice, kSoundHardContact, 0, 30, 0, &gSound3DEffect);
      if (ground->impulse > 10000.0f) {
        Call(s.pulseLamp, "pulseLamp");
        if (s.ledEvent) s.ledEvent(1);
      }
    }
  } else if (ColliderTouch* wall = FindColliderTouch(c, kWorldWalls | kWorldEdges)) {
    if (local) {
      // A light touch, up to an impulse of 1000, takes the hard-contact sound and a heavier one
      // the scrape; both use the scrape voice, so they do not overlap.
      PlayCarVoice(car, &car->scrapeVoice, wall->impulse <= 1000.0f ? kSoundHardContact : kSoundScrape, 0, 30,
                   0, &gSound3DEffect);
      Call(s.pulseLamp, "pulseLamp");
      if (s.ledEvent) s.ledEvent(1);
    }
  }
  // Touching a wall gives the car ten control steps of line guidance, unless guidance is already
  // running.
  if (ColliderHasTouch(c, kWorldWalls) && car->alignmentCounter == 0) car->alignmentCounter = 10;

  if (IsRacing() && gGameDb.IsParticleEffectsOn())
    ScrapeSparks(c, &car->physics->scrapeEmitter, &car->body);
  else
    N3D_PauseEmitter(car->physics->scrapeEmitter);

  // Crash damage from the hardest hit by the world or another car.
  if (car->flags() & kCarRespawning) return;
  // The ground is not in the mask, so landings make noise but do no crash damage.
  constexpr uint32_t kCrashMask = kColliderPlayerCar | kColliderComputerCar | kWorldWalls | kWorldEdges;
  const ColliderTouch* hardest = nullptr;
  for (ColliderTouch* t = FindColliderTouch(c, kCrashMask); t; t = FindNextColliderTouch(c, t, kCrashMask))
    if (!hardest || t->impulse > hardest->impulse) hardest = t;
  if (!hardest || hardest->impulse <= kCrashImpulse) return;
  // Stays -1 when the world was hit or the other collider belongs to no car.
  int32_t attacker = -1;
  if ((hardest->category & (kColliderPlayerCar | kColliderComputerCar)) && hardest->other)
    if (CarBase* other = FindCarByCollider(hardest->other)) attacker = GetCarIndex(other);
  const Vec3 point = hardest->point;
  car->TakeDamage(p, 0, std::min(hardest->impulse * kCrashDamageScale, kCrashDamageMax), &point, attacker);
}

void UpdateSteeringAngle(Car* car, CarPhysics& ph, const CarHandling& h) {
  const RigidBody& body = car->body;
  const Vec3 F = Row(body.matrix, 0), A = Row(body.matrix, 1);
  const float v = Vec3Dot(body.velocity, F);
  // The record keeps this value as a raw word; its bits are read as a float.
  const float k = std::bit_cast<float>(h.carDataWordA);
  // Full lock up to a speed of 10, then less as the car gets faster: with k = 0.05 a speed of 30
  // gives 1 / (20 * 0.05 + 1), half the lock.
  const float f = v <= 10.0f ? 1.0f : 1.0f / ((std::fabs(v) - 10.0f) * k + 1.0f);
  // The angle between where the car moves and where it points. The clamp at 0 makes a car that
  // slides backwards count as 90 degrees.
  const float drift = std::acos(std::clamp(Vec3Dot(body.direction, F), 0.0f, 1.0f));
  const float lim = std::clamp(drift * h.slideOverSteer, -h.slideMaxSteerAngle, h.slideMaxSteerAngle);
  const float lock = h.angle;
  // In a slide the wheels may turn beyond the speed-reduced lock, but only when the steering and
  // the across part of the motion have opposite signs; otherwise the usual lock applies.
  if (lock * f < lim && Vec3Dot(body.direction, A) * ph.steering < 0.0f)
    ph.steeringAngle = lim * ph.steering;
  else
    ph.steeringAngle = ph.steering * lock * f;
  if (!IsLocal(car)) return;
  const CarServices& s = gServices;
  // Either on or off is sent on each call, so a lamp goes out once the angle drops back and no
  // lamp state has to be remembered.
  if (auto lamp = ph.steeringAngle < -kSteerLampAngle ? s.lampsOn : s.lampsOff) lamp(kCarLampLeft);
  if (auto lamp = ph.steeringAngle > kSteerLampAngle ? s.lampsOn : s.lampsOff) lamp(kCarLampRight);
}

void AutomaticGear(CarPhysics& ph, const CarHandling& h, float v) {
  // Takes the highest gear whose lower neighbour has passed its change-up point, so several gears
  // can be skipped at once. With a gear value of 0.1 and a change-up speed of 200, the next gear
  // starts above a speed of 20.
  int32_t gear = 1;
  for (int32_t g = 2; g <= static_cast<int32_t>(h.gearCount) && g < kCarGearValues; ++g)
    if (h.gearValues[g - 1] * h.changeUpSpeed < v) gear = g;
  if (ph.engineSpeed < 110.0f && ph.throttle == 0.0f) gear = 0;
  // Tested last, so it wins over neutral: holding the brake when nearly at rest engages reverse.
  if (v < 5.0f && ph.brake > 0.0f) gear = -1;
  ph.gear = gear;
}

void UpdateWheelEffects(Car* car, CarPhysics& ph, float v) {
  const bool shown = !car->modelHidden;
  if (gGameDb.IsSmokeAndDebrisOn() && !gSoftwareDevice) {
    // The speed the engine would give the wheels in this gear. In neutral it is set to the car's
    // own speed, so no wheel spin is found.
    const float w = ph.gear == 0 ? v : ph.engineSpeed * ph.gearValue;
    const bool spinning = std::fabs(w - v) > ph.handling->wheelSpinLevel && shown;
    for (int i = 2; i < 4; ++i) {
      CarWheel& wheel = ph.wheels[i];
      if (spinning && wheel.contact) {
        // Also feeds the skid-mark block below, which draws a strip for a wheel whose skid is not
        // 0.
        wheel.skid = 1.0f;
        N3D_StartEmitter(wheel.dust);
      } else {
        N3D_PauseEmitter(wheel.dust);
      }
    }
  }
  if (gGameDb.IsSkidMarksOn()) {
    float total = 0.0f;
    for (CarWheel& wheel : ph.wheels) {
      total += wheel.skid;
      if (wheel.skid != 0.0f && shown)
        N3D_StartEmitter(wheel.skidStrip);
      else
        N3D_PauseEmitter(wheel.skidStrip);
    }
    if (IsLocal(car) && total > 2.0f && Installed(gServices.flashLamp, "flashLamp")) gServices.flashLamp(2);
  }
  if (gGameDb.IsSmokeAndDebrisOn()) {
    const int32_t max = GetCarMaxEnergy(car);
    // The share of energy lost, 0 when intact and 1 when empty. The test avoids dividing by 0 or
    // by the -1 given for a car without a record.
    const float level = max > 0 ? 1.0f - car->energy / static_cast<float>(max) : 0.0f;
    // The two damageSmoke words hold the bits of a float timer and an on flag; they are unpacked
    // for the call and packed again after it.
    float timer = std::bit_cast<float>(car->damageSmoke[0]);
    uint8_t on = static_cast<uint8_t>(car->damageSmoke[1]);
    UpdateDamageSmoke(car->exhaustEmitter, level, &timer, &on);
    car->damageSmoke[0] = std::bit_cast<uint32_t>(timer);
    car->damageSmoke[1] = on;
  }
}

// Pauses the emitters and keeps their pointers, unlike CarStopEmitters, which gives them up.
void PauseCarEmitters(Car* car) {
  if (CarPhysics* ph = car->physics) {
    for (CarWheel& wheel : ph->wheels) {
      N3D_PauseEmitter(wheel.skidStrip);
      N3D_PauseEmitter(wheel.dust);
    }
    N3D_PauseEmitter(ph->scrapeEmitter);
  }
  N3D_PauseEmitter(car->exhaustEmitter);
}

// The car put back on its racing line after the de-res.
void PutCarBack(Car* car, Process* p) {
  RailTracker& rail = car->rail;
  int32_t i = CutToInt(rail.index);
  // Race positions count from 0, so this is fourth place or lower: such a car comes back at the
  // place of the car ahead of it, if that one is still in the race.
  if (car->racePosition > 2) {
    CarBase* ahead = GetCarAhead(car);
    if (ahead && ahead != car && !(ahead->flags() & kCarOutOfRace)) i = CutToInt(ahead->rail.index);
    if (gRaceSelection.IsNetworkGame()) {
      // Ahead to the nearest human car still in the race, not past the leader.
      for (CarBase* c = GetCarAhead(car); c && c != car; c = GetCarAhead(c)) {
        if (c->IsHuman() && !(c->flags() & kCarOutOfRace)) {
          i = CutToInt(c->rail.index);
          break;
        }
        // Position 0 is the leader; the search ends there and keeps the index chosen above.
        if (c->racePosition == 0) break;
      }
    }
  }
  RailSample sample{};
  const uint8_t* buffer = nullptr;
  const int32_t count = GetGhostPath(rail.line, &buffer);
  bool onLine = LineSample(car, i, &sample);
  // A sample at a height of exactly 0 is not used, and the car's own index is tried instead.
  if (onLine && sample.position.z == 0.0f) {
    i = CutToInt(rail.index);
    onLine = LineSample(car, i, &sample);
  }
  // Walks forward 10 samples at a time, wrapping at the end. The guard ends the walk after about
  // one lap: with 95 samples, at most 10 steps.
  for (int guard = 0; onLine && sample.position.z < kRespawnGap && guard < count; guard += 10) {
    i = (i + 10) % count;
    onLine = LineSample(car, i, &sample);
  }

  // The car is about to jump. If the camera follows it, the listener is reset; otherwise the car's
  // voices are marked as moved.
  if (GetCameraCar() == car) {
    ResetCameraListener();
  } else {
    uint32_t* voices[] = {&car->impactVoice, &car->scrapeVoice, &car->hardContactVoice, &car->antimatterHitVoice,
                          &car->effectVoices[0], &car->effectVoices[1], &car->effectVoices[2]};
    for (uint32_t* v : voices)
      if (*v) CHORUS_MarkMoved(*v);
    if (car->engineSound) {
      if (car->engineSound->engineVoice) CHORUS_MarkMoved(car->engineSound->engineVoice);
      if (car->engineSound->skidVoice) CHORUS_MarkMoved(car->engineSound->skidVoice);
    }
  }

  RigidBody& body = car->body;
  Vec3 centre;
  Quat orientation;
  if (onLine) {
    // Both indices get the same value, so the follower holds no movement between the old place and
    // the new one.
    rail.index = rail.previousIndex = static_cast<float>(i);
    if (Installed(gServices.railAttachAtIndex, "railAttachAtIndex"))
      gServices.railAttachAtIndex(&rail, static_cast<float>(i));
    centre = Vec3Add(sample.position, {0.0f, 0.0f, kRespawnLift});
    orientation = HasOrientation(rail.current.orientation) ? rail.current.orientation : sample.orientation;
  } else {
    // No line: back where the car last stood on all four wheels.
    const CarPhysics& ph = *car->physics;
    const bool grounded = HasOrientation(ph.lastGroundedOrientation);
    centre = Vec3Add(grounded ? ph.lastGroundedCentre : car->startPosition, {0.0f, 0.0f, kRespawnLift});
    orientation = grounded ? ph.lastGroundedOrientation : car->startOrientation;
  }
  RigidBodySetOrientation(&body, orientation);
  RigidBodySetPosition(&body, centre);
  RigidBodySetAngularMomentum(&body, {0.0f, 0.0f, 0.0f});
  // Without this the de-res test in the CarUpdate that follows would check the whole jump as if
  // driven, and could take the car off again.
  car->previousPosition = centre;
  // The car keeps half its speed, up to 70: a speed of 100 comes back as 50, one of 200 as 70.
  RigidBodySetVelocity(&body, Vec3Scale(body.direction, std::min(body.speed * 0.5f, kRespawnSpeedMax)));
  if (car->collider) ScheduleColliderPairs(car->collider);

  // Its first frame runs now, and only now.
  ProcessRunNow(StartCarEffect(kEffectProcessType + NextEffectId(), gServices.reResStart, car, "reResStart"));
  car->respawnDelay = kRespawnDelay;
  // CarRespawn still calls CarUpdate after this, so the flags are cleared first and that update
  // already treats the car as back in the race.
  ProcessSetFunction(p, CarProcess);
  car->flags() &= ~(kCarRespawning | kCarImmune);

  const int32_t track = gTrackNumber;
  // The table holds seconds and the counter steps at 60 a second: track 4 has 12 seconds, which
  // makes 720 steps. A track number outside the table gives none.
  car->alignmentCounter = 60 * (track >= 0 && track < 12 ? kRespawnGuidance[track] : 0);
  // Outside network games a local player with a score of 1500 or more gets just two steps of help.
  if (!gRaceSelection.IsNetworkGame() && IsLocal(car) && gRaceSelection.playerScore >= 1500)
    car->alignmentCounter = 2;
  StartCarEffect(kRespawnGlowType, gServices.respawnGlowStart, car, "respawnGlowStart");
}

}  // namespace

void SetCarServices(const CarServices& services) { gServices = services; }
const CarServices& GetCarServices() { return gServices; }

uint32_t CarMotionsPutBack() { return gMotionsPutBack; }

bool CarMotionUsable(const RigidBody& body) {
  const Quat& q = body.orientation;
  // A unit quaternion's parts lie within 1; the integration keeps them
  // near it.
  constexpr float kMostQuatPart = 2.0f;
  float most = kMostCarSpin;
  // The spin the angular momentum gives about the body's easiest axis.
  if (const RigidBodyShape* shape = body.shape) {
    const float inverse = std::max({shape->inverseInertia[0], shape->inverseInertia[1], shape->inverseInertia[2]});
    // Spin is momentum times inverse inertia, so the limit is divided by the largest inverse. With
    // a spin limit of 100 and an inverse of 0.5, a momentum of 200 is still accepted. Without an
    // inverse the largest float is the bound.
    most = inverse > 0.0f ? kMostCarSpin / inverse : std::numeric_limits<float>::max();
  }
  bool usable = CollisionPointWithin(body.centre, kTrackReach) && CollisionPointWithin(body.velocity, kMostCarSpeed) &&
                CollisionPointWithin(body.angularVelocity, kMostCarSpin) &&
                CollisionPointWithin(body.angularMomentum, most) && CollisionValueWithin(q.w, kMostQuatPart) &&
                CollisionPointWithin({q.x, q.y, q.z}, kMostQuatPart);
  // The world inverse inertia the contacts use, made from the orientation.
  for (float m : body.inverseInertiaWorld.m) usable = usable && std::isfinite(m);
  return usable;
}

void PutCarBackAtRest(CarBase* car, const Vec3& centre, const Quat& orientation) {
  ++gMotionsPutBack;
  // One message per car; ResetCarRaceFields clears the mark.
  if (!car->motionPutBackLogged) {
    car->motionPutBackLogged = 1;
    // A player car (also once handed over) by its number, a computer car
    // by its record's.
    const int32_t type = car->process ? car->process->type : 0;
    const bool player = IsCarProcess(car->process);
    platform::DebugPrintf("Race: %s car %d moves by values that are no number or past what a race reaches (a car or "
                          "track file holds values the race cannot take); it is put back at rest\n",
                          player ? "player" : "computer", player ? type : type - kAiCarProcessType);
  }
  // A pose the race cannot take either (a grid place far off the track)
  // gives way to the follower's place on the line, then to the world's
  // origin.
  Vec3 at = centre;
  Quat q = orientation;
  if (!CollisionPointWithin(at, kTrackReach)) {
    at = car->rail.current.position;
    q = car->rail.current.orientation;
  }
  if (!CollisionPointWithin(at, kTrackReach)) at = {};
  // Accepts lengths between 0.5 and 2 and makes them exactly 1. A value that is not a number fails
  // both comparisons and so ends at the identity.
  const float square = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  if (square > 0.25f && square < 4.0f)
    QuatNormalize(q);
  else
    q = {1.0f, 0.0f, 0.0f, 0.0f};
  RigidBody& body = car->body;
  RigidBodySetOrientation(&body, q);
  RigidBodySetPosition(&body, at);
  // Stopped, with every value it derives from the bad ones (the world
  // inverse inertia, the turn) made again.
  if (body.shape) RigidBodyHalt(&body);
  // Keeps the de-res test from taking the jump for a path the car drove.
  car->previousPosition = body.centre;
}

Car* CarOfProcess(Process* p) {
  // Types start at 1 and the array at 0. Computer cars have types from 0x40000 up and get null
  // here, as does any type beyond the player cars.
  if (!p || p->type < 1 || p->type > kPlayerCarCount) return nullptr;
  return &gCars[p->type - 1];
}

namespace {

void CarCreate(Process* p) {
  Car* car = CarOfProcess(p);
  const int slot = p->type - 1;
  gPlayerRaceEnded = 0;
  // Copies the template over the whole car; CarClear then resets the race fields but keeps the
  // template's flags.
  CarCopy(car, gCarTemplate);
  car->stuckTimer = 0.0f;
  CarClear(car);

  const uint32_t carIndex = gGameDb.GetPlayerCarIndex(slot);
  CarRecord* record = gGameDb.GetCarRecord(carIndex);
  // Taken from the process, and possibly null: the uses below test it.
  car->physics = static_cast<CarPhysics*>(ProcessAlloc(p, sizeof(CarPhysics)));
  // The detail level applies to the models created here and is set back to 0 right after, so later
  // ones are not affected.
  if (gGameDb.GetCarLod() > 1) SetFirstLodLevel(1);
  if (record) {
    car->bodyMob = MobCreate(static_cast<int32_t>(record->bodyModel), nullptr, nullptr);
    // The wheels are children of the body Mob, so their positions are given relative to the body.
    for (int i = 0; i < 4; ++i)
      car->wheelMobs[i] = MobCreate(static_cast<int32_t>(record->wheelModels[i]), nullptr, car->bodyMob);
  }
  SetFirstLodLevel(0);
  car->process = p;
  p->data = car;

  gGameDb.GetPlayerCarColour(car->paint, slot);
  if (Installed(gServices.tintCarTextures, "tintCarTextures") && car->bodyMob)
    gServices.tintCarTextures(car->bodyMob->slot, car->paint, static_cast<int32_t>(carIndex % 4));
  CarPhysics* ph = car->physics;
  if (ph) {
    // Readers follow these pointers without knowing what kind of car they belong to; a computer
    // car keeps its gear and engine speed elsewhere.
    car->engineSpeed = &ph->engineSpeed;
    car->gear = &ph->gear;
    ph->engineSpeed = kCarMinEngineSpeed;
    ph->transmission = gGameDb.GetPlayerTransmission(slot) ? 1 : 0;
  }
  if (Installed(gServices.shadowAttach, "shadowAttach")) gServices.shadowAttach(car);

  const bool local = gRaceSelection.IsNetworkGame() ? NetIsLocalSlot(slot) : slot == 0;
  if (local) {
    SetPlayerCar(car);
    car->flags() |= kCarLocalPlayer;
  } else {
    car->flags() |= kCarOtherHuman;
  }

  // EngineSoundStart chooses the engine sound from the record and gives the skid voice to a local
  // car, so the record and the local flag must both be set before it.
  car->record = record;
  EngineSoundStart(car, p);
  car->controlRecord = static_cast<int32_t>(gGameDb.GetPlayerNumber(slot));
  car->lapState = kLapStateBeforeStart;
  car->sectionIndex = -1;
  const int gridSlot = gGameDb.GetGridSlotOf(slot + 1);
  car->entrantNumber = gridSlot >= 0 && gridSlot < kGridEntrants
                           ? static_cast<uint32_t>(gRaceSelection.grid.order[gridSlot])
                           : 0;
  car->playerSlot = gGameDb.GetPlayerSlot(slot);

  // On the grid, on the main line.
  car->rail.line = 0;
  // The line is attached twice. This first attachment at index 0 gives CarGridPlace a line to
  // measure against and a place to fall back on; the second one uses the position it returns.
  if (Installed(gServices.railAttachAtIndex, "railAttachAtIndex")) gServices.railAttachAtIndex(&car->rail, 0.0f);
  AddToRunningOrder(car);
  Vec3 position = CarGridPlace(car, gGameDb.FindGridIndex(slot + 1));
  if (Installed(gServices.railAttach, "railAttach")) gServices.railAttach(&car->rail, position);

  car->netCounter = 0;
  car->pendingPowerUp = car->activePowerUp = POWERUP_NONE;
  car->stealthLevel = 0.0f;
  // Needs the process and the record set above, as both enter into the maximum.
  car->energy = static_cast<float>(GetCarMaxEnergy(car));
  car->carriedSeconds = static_cast<int32_t>(gGameDb.GetPlayerRacePoints(slot));
  car->alignmentCounter = 0;
  if (gGameDb.IsReflectionsOn() && car->bodyMob) ApplyCarReflection(car->bodyMob->slot, &car->normalBodySlot);

  // Without a record or physics block the car gets no body setup, collider or emitters, and
  // CarUpdate returns at once for it.
  if (!record || !ph) return;
  RigidBody& body = car->body;
  InitRigidBody(&body, &record->shape);
  const CarData& data = record->carData;
  body.centreOffset = {-data.Float(CarData::kCentreOfMass), -data.Float(CarData::kCentreOfMass + 1),
                       -data.Float(CarData::kCentreOfMass + 2)};
  const Quat orientation =
      HasOrientation(car->rail.current.orientation) ? car->rail.current.orientation : GridOrientation(position);
  RigidBodySetOrientation(&body, orientation);
  RigidBodySetPosition(&body, position);
  // CarUpdate holds the car at startPosition until the green light; the start pose is also the
  // fallback while no grounded pose exists.
  car->previousCentre = car->previousPosition = car->startPosition = position;
  car->startOrientation = orientation;
  ph->handling = &record->handling;

  car->collider = AddCollider(&body, kColliderPlayerCar, 0xFFFFFFFFu, 0xFFFFFBFFu, 0, 0xFFFFF7FFu);
  if (car->collider) {
    SetColliderGroup(car->collider, CarColliderGroup(car));
    SetColliderAngularScale(car->collider, 0.2f);
    SetColliderCallback(car->collider, PlaceCarBodyCallback, p);
  }

  const CarHandling& h = record->handling;
  // A record may name more wheels than the four the car has room for.
  for (uint32_t i = 0; i < std::min<uint32_t>(h.wheelCount, 4); ++i) {
    ph->wheels[i].skidStrip = CreateSkidStripEmitter(&body, h.wheels[i].mount, h.wheels[i].width);
    ph->wheels[i].dust = CreateDustEmitter(&body, h.wheels[i].mount);
  }
  const float exhaust[3] = {-0.5f, 0.4f, 1.2f};
  car->exhaustEmitter = CreateExhaustEmitter(&body, exhaust);
  // Puts the body Mob on the grid at once, without waiting for the first update.
  CarPlaceBody(p);
}

}  // namespace

uint32_t CarProcessEntry(Process* p) {
  CarCreate(p);
  ProcessSetFunction(p, CarProcess);
  return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
}

uint32_t CarProcess(Process* p) {
  Car* car = CarOfProcess(p);
  if (p->wakeBits & PROCESS_STOPPING) {
    car->Destroy();
    return 0;
  }
  // Set afresh on each run, so the catch-up bonus disappears as soon as the gap closes.
  car->speedFactor = 0.25f;
  if (gRaceSelection.IsNetworkGame() && gGameDb.IsCatchUpOn() && car->record) {
    float g = GetGapToLeader(car);
    if (g > 1.0f) {
      g = std::min(g, 1000.0f);
      // Grows in a straight line with the gap: at 1000 or more a rating of 100 adds 999 * 100 *
      // 0.00001001, about 1, for a factor of 1.25; at a gap of 1 it is 0.25.
      car->speedFactor = (g - 1.0f) * static_cast<float>(car->record->rating100) * 1.001001e-05f + 0.25f;
    }
  }
  CarUpdate(p);
  // CarRespawn leaves this out, so the gun does not recharge while the car is away.
  CarEnergyTick(p);
  if (!gDemoRace) Call(gServices.ledShowValue, "ledShowValue");
  return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
}

uint32_t CarRespawn(Process* p) {
  Car* car = CarOfProcess(p);
  if (p->wakeBits & PROCESS_STOPPING) {
    car->Destroy();
    return 0;
  }
  // StartRespawn sets only the respawning flag; immunity to damage begins here, and PutCarBack
  // ends both.
  car->flags() |= kCarRespawning | kCarImmune;
  // Once more than 0.6 of the 1.1 seconds have passed, touching the ground or a wall ends the wait
  // early.
  if (car->respawnDelay < 0.5f && car->collider && ColliderHasTouch(car->collider, kWorldGround | kWorldWalls))
    car->respawnDelay = 0.0f;
  if (car->respawnDelay > 0.0f)
    car->respawnDelay -= gFrameTime;
  else
    PutCarBack(car, p);
  CarUpdate(p);
  return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
}

void CarUpdate(Process* p) {
  Car* car = CarOfProcess(p);
  if (!car || !car->physics || !car->record) return;
  CarPhysics& ph = *car->physics;
  const CarHandling& h = car->record->handling;
  const float dt = gFrameTime;
  RigidBody& body = car->body;

  // Tested before anything else: a car that has left play goes to the computer driver, and the
  // player's controls and physics below no longer run for it.
  if (IsCarOutOfPlay(car)) {
    CancelPowerUp(car);
    if (Installed(gServices.aiHandOver, "aiHandOver")) gServices.aiHandOver(p);
    PauseCarEmitters(car);
    if (IsLocal(car)) EndRaceForPlayer();
    return;
  }

  // Checked before the controls for what was left in the body since the last step, and again after
  // the physics step, before the new pose reaches the Mobs, the line and the race progress.
  KeepTheMotionUsable(car, ph);
  ReadControls(car, p, ph, h, dt);
  ReactToContacts(car, p);

  // Flipped or stuck: put back on the line.
  const Vec3 U = Row(body.matrix, 2);
  // The contacts above may just have wrecked the car, so the flags are read only now.
  if (!(car->flags() & (kCarWrecked | kCarRespawning))) {
    // Lying on its roof starts a respawn at once. Hanging in the air slowly has to last over a
    // second, and any other state clears that time.
    if (car->collider && ColliderHasTouch(car->collider, kWorldGround) && U.z < kUpsideDown) {
      StartRespawn(car, p);
    } else if (ph.wheelsOnGround == 0 && body.speed < kStuckSpeed) {
      car->stuckTimer += gFrameTime;
      if (car->stuckTimer > kStuckTime) StartRespawn(car, p);
    } else {
      car->stuckTimer = 0.0f;
    }
  }

  if (IsLocal(car)) Call(ph.wheelsOnGround == 0 ? gServices.airborneLampTick : gServices.airborneLampReset,
                         "airborneLampTick or airborneLampReset");

  UpdateSteeringAngle(car, ph, h);
  const float v = Vec3Dot(body.velocity, Row(body.matrix, 0));
  if (ph.transmission) AutomaticGear(ph, h, v);
  // Kept as the place to go back to when there is no racing line or when the motion becomes
  // unusable.
  if (ph.wheelsOnGround == 4) {
    ph.lastGroundedCentre = body.centre;
    ph.lastGroundedOrientation = body.orientation;
  }
  UpdateWheelEffects(car, ph, v);

  // Comes after the gear choice so that neutral wins. Only x and y are pinned; z is left alone so
  // that the height from the physics step is kept.
  if (!IsRacing()) {
    // Held on the grid until the green light.
    ph.gear = 0;
    RigidBodySetPosition(&body, {car->startPosition.x, car->startPosition.y, body.centre.z});
    RigidBodySetVelocity(&body, {0.0f, 0.0f, 0.0f});
    body.velocity = {0.0f, 0.0f, 0.0f};
    body.speed = 0.0f;
    body.direction = {0.0f, 0.0f, 0.0f};
    RigidBodySetAngularMomentum(&body, {0.0f, 0.0f, 0.0f});
  }

  CarPhysicsStep(car, &body, dt);
  KeepTheMotionUsable(car, ph);

  if (!(car->flags() & (kCarWrecked | kCarRespawning))) {
    // Tests the whole path since the last frame, so a fast car cannot pass through a de-res
    // surface between two frames. previousPosition may only be moved on after this.
    if (SegmentCrossesDeres(car->previousPosition, Vec3Sub(body.centre, car->previousPosition)))
      StartRespawn(car, p);
  }
  car->previousPosition = body.centre;

  if (car->bodyMob) std::memcpy(car->bodyMob->orientation, &body.orientation, sizeof(float) * 4);
  CarPlaceBody(p);
  if (Installed(gServices.railTrack, "railTrack")) gServices.railTrack(&car->rail, body.centre);
  UpdateCarProgress(car);

  // The car ahead on the track, when it is near or in front.
  CarBase* ahead = GetCarAheadOnTrack(car);
  // The search can return the car itself, which is no target.
  if (ahead == car) ahead = nullptr;
  if (ahead) {
    const Vec3 to = Vec3Sub(ahead->body.centre, body.centre);
    const float distance = Vec3Length(to);
    // Beyond 1 unit the other car must lie within about 45 degrees of straight ahead. Nearer than
    // that any direction will do, and the division by a tiny distance is avoided.
    if (distance > 1.0f && Vec3Dot(Vec3Scale(to, 1.0f / distance), Row(body.matrix, 0)) < 0.707f) ahead = nullptr;
  }
  car->targetAhead = ahead;

  for (int i = 0; i < 4; ++i) {
    Mob* wheel = car->wheelMobs[i];
    if (!wheel) continue;
    std::memcpy(wheel->orientation, &ph.wheels[i].drawn, sizeof(float) * 4);
    wheel->position[0] = h.wheels[i].mount[0];
    wheel->position[1] = h.wheels[i].mount[1];
    // The wheel moves up and down with its spring about the mounting point, in the body's own
    // frame.
    wheel->position[2] = h.wheels[i].mount[2] + ph.wheels[i].spring.x;
  }

  EngineSoundUpdate(car);

  if (car->flags() & kCarInRepairZone) {
    const int32_t quarter = GetCarQuarterEnergy(car);
    if (car->energy > static_cast<float>(quarter)) StopVoice(&WarningVoice(car));
    // The mark lets the sparkle start once per visit to the zone; leaving the zone clears it.
    if (!car->repairSparkleStarted) {
      car->repairSparkleStarted = 1;
      StartCarEffect(kEffectProcessType + NextEffectId(), gServices.repairSparkleStart, car, "repairSparkleStart");
    }
  } else {
    car->repairSparkleStarted = 0;
  }

  // Comes after railTrack, so the terms compare the new body with the follower's newest sample.
  WriteAlignmentTerms(car);
}

void CarPlaceBody(Process* p) {
  Car* car = CarOfProcess(p);
  if (!car || !car->bodyMob) return;
  Mob* mob = car->bodyMob;
  const Vec3& c = car->body.centre;
  mob->position[0] = c.x;
  mob->position[1] = c.y;
  mob->position[2] = c.z;
  // Lifts the drawn body by the difference between the flat and the curved ground height: 10 flat
  // and 9.6 curved raise it by 0.4. The body's own centre is unchanged, and the switch is set back
  // to 1 for the other users.
  if (gGroundCurvedPatches) {
    gGroundCurvedPatches = 0;
    const float flat = GroundHeightAt(c);
    gGroundCurvedPatches = 1;
    const float curved = GroundHeightAt(c);
    if (flat != kNoGround && curved != kNoGround) mob->position[2] += flat - curved;
  }
  gLeadingRaceDistance = std::max(gLeadingRaceDistance, car->raceDistance);
}

bool Car::TakeDamage(Process* victim, int32_t cause, float amount, const Vec3* point, int32_t attacker) {
  (void)cause, (void)point, (void)attacker;
  // False tells the caller that the hit was not taken.
  if (flags() & (kCarImmune | kCarReResRunning | kCarWrecked)) return false;
  const bool local = IsLocal(this);
  if (activePowerUp == POWERUP_ANTIMATTER || activePowerUp == POWERUP_SHIELD) {
    // Antimatter halves the damage and the shield takes it to 0; the rest of the method still runs
    // with that amount.
    amount = activePowerUp == POWERUP_ANTIMATTER ? amount * 50.0f / 100.0f : 0.0f;
    if (local) {
      uint32_t handle = 0;
      PlayEffect3D(&handle, kSoundShieldHit, 0, 70, 0, bodyMob, &gSound3DEffect, process);
    }
  }
  if (gRaceSelection.gameMode == kGameModeNetwork) amount /= 3.0f;
  const float quarter = static_cast<float>(GetCarQuarterEnergy(this));
  const float before = energy;
  energy -= amount;
  // A hit from above the low-energy mark never wrecks at once.
  if (before > quarter && energy <= 0.0f) energy = 3.0f;
  if (energy <= 0.0f) {
    flags() |= kCarWrecked;
    if (local) platform::DebugPrintf("Race: the player's car is wrecked after %.2f s of racing\n", gRaceTime);
    // The process goes over to the explosion as its next state, which also ends CarProcess for
    // this car.
    if (victim && Installed(gServices.carExplode, "carExplode")) ProcessSetFunction(victim, gServices.carExplode);
    CarStopEmitters(this);
    if (local) {
      SelectCameraMode(kCameraModeWreck);
      EnableCameraSwitch(false);
    }
  }
  if (energy <= quarter && local) {
    // The warning loops; PlayCarVoice leaves a running one alone, so further hits do not stack it.
    PlayCarVoice(this, &WarningVoice(this), kSoundLowEnergy, 1, 110, 0, &gSound3DEffect);
    if (Installed(gServices.flashLamp, "flashLamp")) gServices.flashLamp(3);
  }
  return true;
}

void Car::Destroy() {
  RemoveCollider(collider);
  collider = nullptr;
  // After the race has finished the car keeps its place in the running order, its Mobs and its
  // sounds; just the collider and the exhaust go.
  if (!gRaceFinished) {
    EngineSoundStop(this);
    flags() |= kCarWrecked;
    // Read before the car is removed, so it gets the last place: 7 in a field of 8.
    const int32_t count = GetRunningOrderCount();
    RemoveFromRunningOrder(this);
    racePosition = trackOrderIndex = count - 1;
    SetCarMobsHidden(this, true);
    RemoveCarShadow(this);
    if (process) ProcessSetFunction(process, CarHidden);
  }
  N3D_StopEmitter(exhaustEmitter);
  exhaustEmitter = nullptr;
}

float GetDamage(int32_t cause, bool twin, int32_t firepower, float charge) {
  switch (cause) {
    case 0: {
      // In 64 bits: no firepower overflows the product.
      if (charge < 10.0f) return static_cast<float>(int64_t{firepower} * (twin ? 9 : 12) / 100);
      // Damage grows with the square of the charge. At firepower 100 a full charge gives 70, or 99
      // with the twin gun; half a charge gives 26 or 31.
      const float k = charge * charge / 10000.0f;
      const float base = twin ? 90.0f * k + 9.0f : 58.5f * k + 12.0f;
      return std::trunc(base * static_cast<float>(firepower) / 100.0f);
    }
    case POWERUP_GUIDED_MISSILE:
      return 25.0f;
    case POWERUP_SEEKER_MISSILE:
      return 75.0f;
    case POWERUP_TORPEDO:
      return 100.0f;
    case POWERUP_CLUSTER_BOMB:
      return 20.0f;
    default:
      return 0.0f;
  }
}

int32_t GetCarMaxEnergy(const CarBase* car) {
  if (!car || !car->record) return -1;
  // Worked out in 64 bits and held to the energy a car can keep, whatever
  // the rating.
  constexpr int64_t kMostEnergy = INT32_MAX;
  const uint32_t rating = car->record->strength;
  // A handed-over player car keeps its process type and so its full energy. A car without a
  // process is treated as a computer car.
  const int32_t type = car->process ? car->process->type : 0;
  if (type >= 1 && type <= 0xFFFF) return static_cast<int32_t>(std::min<int64_t>(3 * int64_t{rating}, kMostEnergy));
  // For a strength of 100 a player has 300, a computer car 165, or 247 with strong opponents.
  const float share = gGameDb.IsStrongAi() ? 0.825f : 0.55f;
  return std::max(0, CutToInt(3.0f * static_cast<float>(rating) * share, INT32_MAX));
}

Vec3 CarGridPlace(const CarBase* car, int gridIndex) {
  // The track's grid places stand beside the line, a few units across it.
  constexpr float kGridPlaceReach = 100.0f;
  float grid[3] = {};
  // A negative index leaves the place at the origin; if that lies far from the line, the test
  // below moves the car onto the line.
  if (gridIndex >= 0) gGameDb.GetGridPosition(gridIndex, grid);
  Vec3 place{grid[0], grid[1], grid[2]};
  if (car->rail.samples && car->rail.count > 0 && !RailPassesNear(car->rail, place, kGridPlaceReach)) {
    platform::DebugPrintf("Race: grid place %d (%g, %g, %g) lies far from the racing line: the car starts on the "
                          "line\n",
                          gridIndex, place.x, place.y, place.z);
    place = car->rail.current.position;
  }
  const float ground = GroundHeightAt(place);
  if (ground != kNoGround) place.z = ground;
  return place;
}

int32_t GetCarQuarterEnergy(const CarBase* car) {
  // This is also the low-energy mark. For a car without a record the -1 becomes 0.
  return static_cast<int32_t>(int64_t{GetCarMaxEnergy(car)} * 25 / 100);
}

bool FireGun(Process* p, bool released) {
  Car* car = CarOfProcess(p);
  if (!car) return false;
  const bool twin = car->playerSlot && car->playerSlot->gunType != 0;
  const ProcessFunction shot = twin ? gServices.twinGunFire : gServices.gunFire;
  // A released, charged shot needs no gun energy and ignores the latch.
  if (released) {
    StartCarEffect(kEffectProcessType + NextEffectId(), shot, car, twin ? "twinGunFire" : "gunFire");
    CancelStealth(car);
    return true;
  }
  // The first frame of a press fires a plain shot for 10 energy. The latch then holds back further
  // ones until the key is let go, and the frames that follow build up the charge.
  if (car->gunEnergy >= 10.0f && !car->fireLatch) {
    StartCarEffect(kEffectProcessType + NextEffectId(), shot, car, twin ? "twinGunFire" : "gunFire");
    CancelStealth(car);
    car->gunEnergy -= 10.0f;
    car->charge = 0.0f;
    car->chargeTime = 0.0f;
    car->fireLatch = 1;
    return true;
  }
  if (IsRacing()) {
    car->chargeTime += gFrameTime;
    car->charge = GetGunCharge(car);
  }
  return false;
}

float GetGunCharge(const CarBase* car) {
  // The first second gives no charge. After it the root makes the charge rise quickly at first:
  // 1.65 seconds later it is 50, and 6.6 seconds later 100. With carFlag set it takes twice as
  // long.
  if (car->chargeTime < 1.0f) return 0.0f;
  const bool strong = car->record && car->record->carFlag;
  const float rate = strong ? 0.07575757f : 0.15151514f;
  return std::sqrt(std::min(1.0f, (car->chargeTime - 1.0f) * rate)) * 100.0f;
}

// The power-up's name in the log.
static const char* PowerUpLogName(int32_t kind) {
  static const char* const kNames[] = {"",       "mystery pod", "guided missile", "seeker missile",
                                       "torpedo", "antimatter",  "shield",         "stealth",
                                       "cluster bomb", "repair", "unused power-up", "nitro"};
  // Indexed by kind, so the names must stay in the order of the power-up constants.
  return kind >= 0 && kind <= POWERUP_NITRO ? kNames[kind] : "power-up";
}

void UsePowerUp(CarBase* car) {
  const int32_t k = car->pendingPowerUp;
  if ((car->flags() & kCarRespawning) || k < POWERUP_GUIDED_MISSILE || k > POWERUP_NITRO) return;
  if (k == POWERUP_UNUSED) return;
  if (car->flags() & kCarLocalPlayer) platform::DebugPrintf("Race: the player's car uses its %s\n", PowerUpLogName(k));
  StartCarEffect(kEffectProcessType + NextEffectId(), gServices.powerUpStart[k], car, "powerUpStart");
  // Cleared whether or not the effect could start, so one pick-up is used once.
  car->pendingPowerUp = POWERUP_NONE;
  // Counted in ticks of CarEnergyTick, one per run: 450 is 7.5 seconds at 60 a second. Weapons and
  // repair have no running time and leave through the default without becoming active.
  int32_t frames = 0;
  switch (k) {
    case POWERUP_ANTIMATTER: frames = 450; break;
    case POWERUP_SHIELD: frames = 300; break;
    case POWERUP_STEALTH: frames = 300; break;
    case POWERUP_NITRO: frames = 30; break;
    default: return;
  }
  car->activePowerUp = k;
  car->powerUpTimer = static_cast<float>(frames);
}

void PowerUpSound(Car* car, int32_t kind, bool start) {
  if (!start) {
    StopVoice(&PowerUpVoice(car));
    return;
  }
  if (!IsLocal(car)) return;
  int32_t sound = 0, category = 0;
  bool loop = false;
  switch (kind) {
    case POWERUP_GUIDED_MISSILE: sound = 22; category = 7; break;
    case POWERUP_SEEKER_MISSILE: sound = 24; category = 7; break;
    case POWERUP_TORPEDO: sound = 26; category = 7; break;
    case POWERUP_CLUSTER_BOMB: sound = 30; break;
    case POWERUP_REPAIR: sound = 33; break;
    case POWERUP_NITRO: sound = 34; break;
    case POWERUP_ANTIMATTER: sound = 28; loop = true; break;
    case POWERUP_SHIELD: sound = 32; loop = true; break;
    case POWERUP_STEALTH: sound = 35; loop = true; break;
    default: return;
  }
  // A loop keeps its handle in the car so that it can be stopped later; a single sound plays out
  // on a local handle nobody needs again.
  if (loop) {
    StopVoice(&PowerUpVoice(car));
    PlayEffect3D(&PowerUpVoice(car), sound, 1, 70, category, car->bodyMob, &gSound3DEffect, car->process);
  } else {
    uint32_t handle = 0;
    PlayEffect3D(&handle, sound, 0, 70, category, car->bodyMob, &gSound3DEffect, car->process);
  }
}

void CancelPowerUp(Car* car) {
  // Stops the loop first; with no power-up active the call does no harm.
  PowerUpSound(car, car->activePowerUp, false);
  if (car->activePowerUp == POWERUP_STEALTH) car->stealthLevel = 0.0f;
  car->activePowerUp = POWERUP_NONE;
  car->powerUpTimer = 0.0f;
}

void EndActivePowerUp(CarBase* car) {
  Car* player = IsCarProcess(car->process) ? CarOfProcess(car->process) : nullptr;
  // A handed-over car still has a player's process, yet CarOfProcess returns the gCars entry and
  // not this record. Comparing the pointers keeps its power-up apart from the original car's.
  if (player == car) return CancelPowerUp(player);
  if (car->activePowerUp == POWERUP_STEALTH) car->stealthLevel = 0.0f;
  car->activePowerUp = POWERUP_NONE;
  car->powerUpTimer = 0.0f;
}

void StopLowEnergyWarning(Car* car) { StopVoice(&WarningVoice(car)); }

void CarEnergyTick(Process* p) {
  Car* car = CarOfProcess(p);
  if (!car) return;
  if (IsRacing() && car->gunEnergy < 100.0f) {
    const bool strong = car->record && car->record->carFlag;
    // Adds 13 energy a second, or 19.5 with carFlag set, so the 10 spent on a plain shot are back
    // in about 0.8 seconds.
    car->gunEnergy = std::min(100.0f, car->gunEnergy + 10.0f * gFrameTime * (strong ? 1.95f : 1.3f));
  }
  if (car->powerUpTimer != 0.0f) {
    car->powerUpTimer -= 1.0f;
    if (car->powerUpTimer <= 0.0f) CancelPowerUp(car);
  }
}

int32_t NextEffectId() {
  // Ids run from 0 to 999 and then repeat, which keeps effect types within a fixed range.
  if (++gNextEffectId >= 1000) gNextEffectId = 0;
  return gNextEffectId;
}

Car* GetCarByIndex(int32_t i) { return i >= 0 && i < kPlayerCarCount ? &gCars[i] : nullptr; }

// Taken from the process type and not from the array, so a handed-over car keeps its player's
// index.
int32_t GetCarIndex(const CarBase* car) { return car && car->process ? car->process->type - 1 : -1; }

bool IsCarProcess(const Process* p) { return p && p->type >= 1 && p->type <= 0xFFFF; }

uint32_t CarColliderGroup(const CarBase* car) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(car));
}

bool IsCarOutOfPlay(const CarBase* car) {
  if (gRacePhase == kRacePhaseFinished) return true;
  if (car->lapState == kLapStateFinished || car->lapState == kLapStateOutOfTime) return true;
  if (car->flags() & kCarWrecked) return true;
  // A human car whose player slot is in any net state but 2 is out; one without a slot stays in
  // play.
  return car->IsHuman() && car->playerSlot && car->playerSlot->netState != 2;
}

void EngineSoundStart(Car* car, Process* p) {
  // Belongs to the process. The voice handles are cleared before the block is tested, so they are
  // valid to check even without it.
  car->engineSound = static_cast<EngineSoundBlock*>(ProcessAlloc(p, sizeof(EngineSoundBlock)));
  for (uint32_t& v : car->effectVoices) v = 0;
  car->impactVoice = car->scrapeVoice = car->hardContactVoice = car->antimatterHitVoice = 0;
  if (!car->engineSound) return;
  if (IsLocal(car))
    PlayEffect3D(&car->engineSound->skidVoice, kSoundSkid, 1, 100, 8, car->bodyMob, &gSound3DCarEngine, p);
  PlayEffect3D(&car->engineSound->engineVoice, EngineSoundOf(car->record), 1, 100, 8, car->bodyMob,
               &gSound3DCarEngine, p);
}

void EngineSoundUpdate(Car* car) {
  EngineSoundBlock* block = car->engineSound;
  if (!block || !car->physics) return;
  const float factor = EngineClassFactor(car->record ? car->record->behaviourClass : 0);
  const float r = car->physics->engineSpeed * 5.729578f + 500.0f;
  if (block->engineVoice) {
    CHORUS_SetFrequency(block->engineVoice, r / 2500.0f * factor);
    const int32_t level = LevelToAttenuation(SmoothStepWindow(r, 500.0f, 2000.0f, 15000.0f) * 1.0f * 0.4f);
    SetEffectVolume(block->engineVoice, level * gEngineVolume / 10, 6);
  }
  int skidding = 0;
  for (const CarWheel& w : car->physics->wheels) skidding += w.skid != 0.0f;
  gSkidLevel *= car->body.speed * 3.6f / 400.0f;
  // Moves a fifth of the way to the target, which is 0.5 with all four wheels skidding and 0.25
  // with two, so short slips do not make the sound jump.
  gSkidLevel += (static_cast<float>(skidding) / 4.0f * 0.5f - gSkidLevel) * 0.2f;
  if (block->skidVoice) {
    const int32_t target = LevelToAttenuation(gSkidLevel);
    gSkidVolume += std::clamp(target - gSkidVolume, -2000, 2000);
    SetEffectVolume(block->skidVoice, gSkidVolume, 8);
  }
}

namespace {

// By class: 0, 1 and 2 the three engine kinds, 3 the fourth; a class past
// the table (or a car without a record) takes the first kind's.
constexpr uint32_t kEngineKinds = 4;
uint32_t EngineKindOf(uint32_t behaviourClass) { return behaviourClass < kEngineKinds ? behaviourClass : 0; }

}  // namespace

float EngineClassFactor(uint32_t behaviourClass) {
  static constexpr float kFactor[kEngineKinds] = {1.1f, 1.0f, 1.2f, 0.9f};
  return kFactor[EngineKindOf(behaviourClass)];
}

int32_t EngineSoundOf(const CarRecord* record) {
  // The engine sounds are numbered in a row from kSoundEngine, in the order of the classes.
  return kSoundEngine + static_cast<int32_t>(EngineKindOf(record ? record->behaviourClass : 0));
}

void EngineSoundStop(Car* car) {
  for (uint32_t& v : car->effectVoices) StopVoice(&v);
  if (EngineSoundBlock* block = car->engineSound) {
    StopVoice(&block->skidVoice);
    StopVoice(&block->engineVoice);
  }
  // EngineSoundUpdate does nothing from here on; the block itself belongs to the process.
  car->engineSound = nullptr;
}

void CarStopEmitters(Car* car) {
  if (CarPhysics* ph = car->physics) {
    N3D_StopEmitter(ph->scrapeEmitter);
    // The pointers are cleared with the emitters, so later code does not use one that was stopped.
    ph->scrapeEmitter = nullptr;
    for (CarWheel& w : ph->wheels) {
      N3D_StopEmitter(w.skidStrip);
      N3D_StopEmitter(w.dust);
      w.skidStrip = w.dust = nullptr;
    }
  }
  N3D_StopEmitter(car->exhaustEmitter);
  car->exhaustEmitter = nullptr;
}

void ResetCarRaceFields(CarBase* car, float lateralStiffness, float lateralDamping) {
  // Also wipes the car's flags, which live in the follower; a caller that needs them has to save
  // them first, as CarClear does.
  car->rail = RailTracker{};
  car->rail.lateralStiffness = lateralStiffness;
  car->rail.lateralDamping = lateralDamping;
  car->racePosition = 0;
  car->trackOrderIndex = 0;
  car->explosion = nullptr;
  for (float& t : car->lapTimes) t = 0.0f;
  car->finishTime = car->lapProgress = car->lapTime = car->bestLap = car->lastLap = 0.0f;
  car->lapsCompleted = -1;
  car->lapState = kLapStateBeforeStart;
  car->sectionKind = 0;
  car->sectionIndex = -1;
  car->pickupLatch = 0;
  car->raceDistance = 0.0f;
  car->previousCentre = {};
  car->lastAllowance = car->timeLeft = 0.0f;
  car->carriedSeconds = 0;
  car->motionPutBackLogged = 0;
}

void CarClear(Car* car) {
  const uint32_t flags = car->flags();
  ResetCarRaceFields(car, 10.0f, 6.3f);
  car->rail.flags = flags;
}

void CarCopy(Car* car, const Car& from) { *car = from; }

void EndRaceForPlayer() {
  // CarUpdate comes here on each frame that a local car is out of play; the mark lets the rest run
  // once, until CarCreate clears it for a new race.
  if (gPlayerRaceEnded) return;
  gPlayerRaceEnded = 1;
  gSceneCarryOver = 0;
  if (!gRaceSelection.IsNetworkGame()) return;
  EnableCameraSwitch(true);
  Call(gServices.hudShow, "hudShow");
  Call(gServices.netSetRaceOver, "netSetRaceOver");
}

void CarTurnWheels(CarBase* car, float* wheelSpin) {
  *wheelSpin += 1.3141593f * car->body.speed;
  // The double remainder brings negative spins into 0..255 too: 64 gives k = 191, -1 gives k = 0.
  const int32_t k = 255 - (CutToInt(*wheelSpin) % 256 + 256) % 256;
  // A quaternion takes half the angle, so k / 256 of a full turn becomes pi * k / 256; w and y
  // then describe a turn about the wheel's y axis.
  const float half = std::numbers::pi_v<float> * static_cast<float>(k) / 256.0f;
  // The wheel-turn table holds its quaternions to six decimals.
  const float w = std::round(std::cos(half) * 1e6f) / 1e6f, y = std::round(std::sin(half) * 1e6f) / 1e6f;
  for (Mob* wheel : car->wheelMobs) {
    if (!wheel) continue;
    wheel->orientation[0] = w;
    wheel->orientation[1] = 0.0f;
    wheel->orientation[2] = y;
    wheel->orientation[3] = 0.0f;
  }
}
