/*
 * Runs the guided missile, the seeker and the torpedo as processes, from launch through flight to
 * blast. A launch function has LaunchMissile build the shared Missile record, adds its own looks,
 * sets its flight function as the process function and runs it once at once. A flight step first
 * checks for timeout and hits, then moves the body and places sprites, shadow, light and emitter.
 * On a hit or a timeout StartBlast changes the process function to MissileBlast, which plays the
 * burst for 0.66 s and then ends in MissileDestroy, where the remaining resources are released.
 * The guided missile rides a copy of its car's rail tracker, the seeker steers at its target and
 * the torpedo flies by thrust alone.
 */
#include "race/missiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/material.h"
#include "engine/lights.h"
#include "gamedata/gamedb.h"
#include "engine/particles.h"
#include "engine/sprites.h"
#include "kernel/process.h"
#include "math/cut_to_int.h"
#include "math/quaternion.h"
#include "math/random.h"
#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "physics/rigid_body_shape.h"
#include "race/car.h"
#include "race/car_effects.h"
#include "race/effect_textures.h"
#include "race/race_clock.h"
#include "race/player_controls.h"
#include "race/race_control.h"
#include "race/racing_line.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "race/weapon_parts.h"
#include "sound/audio_front.h"

namespace {

// Shared by the blasts and made on first need by EnsureMissileBlastMaterial.
N3D_MATERIAL* gMissileBlastMaterial = nullptr;

constexpr float kBlastTime = 0.66f;
constexpr int kTrailSegments = 8;
constexpr int kCorners = 8;

// The values are the power-up numbers, so a kind can go straight to GetDamage and serve as the
// cause of the damage.
enum MissileKind : int32_t { kGuided = POWERUP_GUIDED_MISSILE, kSeeker = POWERUP_SEEKER_MISSILE, kTorpedo = POWERUP_TORPEDO };

struct TrailSegment {
  N3D_SPRITE* sprite;
  Vec3 position;
  Vec3 velocity;
  // Runs from 0 to 1 over the segment's life; beyond 1 it may be emitted again.
  float age;
};

// The record of any of the three; each uses the parts its flight needs.
struct Missile {
  Mob* anchor;
  // Lets the hit test leave out the car that fired.
  RigidBody* shooterBody;
  RigidBody body;
  Collider* collider;
  // Handed to each ground lookup of this missile, so it must live as long as the missile does.
  uint32_t groundCache;
  int32_t damage;
  int32_t attacker;  // the firing car's number - 1, passed with every hit
  int32_t cause;
  RigidBodyShape shape;
  // Guided.
  RailTracker rail;
  N3D_SPRITE* rays[4];
  N3D_SPRITE* pod;
  int32_t frameCounter;
  // Grows from 0.1 to 1 after launch and is also the height kept above the line and the ground.
  float scale;
  // Index of the segment emitted last; the trail joins the missile there.
  int32_t newest;
  TrailSegment trail[kTrailSegments];
  // The path flown without the line. It goes on during the blend after the missile joins the line,
  // and is no longer stepped after that.
  Vec3 freePosition;
  Vec3 freeVelocity;
  // Set while the missile has yet to find the racing line.
  uint8_t attachPending;
  // The timer's value on joining the line; zero for a missile launched on it, which therefore
  // blends from the start.
  float blendStart;
  // Stops segments from being emitted again; they then fade and are dropped.
  uint8_t trailFading;
  // Seeker.
  N3D_SPRITE* glow;
  // Two separate spins, about x and about y, multiplied together to place the corner sprites.
  Quat tumble[2];
  N3D_SPRITE* corners[kCorners];
  // Torpedo.
  N3D_SPRITE* exhaust[3];
  // Shared.
  N3D_SPRITE* shadow;
  N3D_LIGHT* light;
  N3D_EMITTER* emitter;
  N3D_SPRITE* blastA;
  N3D_SPRITE* blastB;
  // Flight time in seconds, started again from zero for the blast.
  float timer;
  CarRef target;
  CarRef victim;
  Vec3 hitOffset;  // in the victim's frame
  Vec3 hitPoint;
  // The missile burst without a hit, which makes the blast smaller.
  uint8_t spent;
  int32_t kind;
  uint8_t byPlayer;  // launched by a player's car
};

Missile* MissileOf(Process* p) { return static_cast<Missile*>(p->data); }

uint32_t GuidedFly(Process* p);
uint32_t SeekerFly(Process* p);
uint32_t TorpedoFly(Process* p);
uint32_t MissileBlast(Process* p);

float Frac(float x) { return x - std::floor(x); }

// The flight's own sprites, emitter and light.
void DropFlightLooks(Missile* m) {
  // Runs at the blast and again in MissileDestroy, which may also end a missile still in flight.
  // Members that a kind does not use are null from the memset in LaunchMissile and go through the
  // same calls.
  for (N3D_SPRITE*& s : m->rays) DropSprite(s);
  for (N3D_SPRITE*& s : m->corners) DropSprite(s);
  for (N3D_SPRITE*& s : m->exhaust) DropSprite(s);
  DropSprite(m->pod);
  DropSprite(m->glow);
  DropSprite(m->shadow);
  DropEmitter(m->emitter);
  DropLight(m->light);
}

// What the record points to is given back before ProcessKill, because the record was allocated on
// the process and must not be used afterwards.
uint32_t MissileDestroy(Process* p) {
  Missile* m = MissileOf(p);
  DropFlightLooks(m);
  for (TrailSegment& s : m->trail) DropSprite(s.sprite);
  DropSprite(m->blastA);
  DropSprite(m->blastB);
  RemoveCollider(m->collider);
  m->collider = nullptr;
  DropAnchor(m->anchor);
  ProcessKill(p);
  return 0;
}

// The target the firing car's aim gives at launch: its car-ahead field (a
// player car's the car ahead of it, a computer car's the human its driver
// chose).
CarBase* CarAheadOf(CarBase* car) { return car->targetAhead == car ? nullptr : car->targetAhead; }

// The common launch: record, damage, body shape, collider and sound anchor.
// Null, with the process ended, when no collider is free.
Missile* LaunchMissile(Process* p, int32_t kind, uint32_t collideMask, uint32_t responseMask) {
  CarBase* car = CarOfEffect(p);
  auto* m = car ? static_cast<Missile*>(ProcessAlloc(p, sizeof(Missile))) : nullptr;
  // One test covers both a missing car and a failed allocation.
  if (!m) {
    ProcessKill(p);
    return nullptr;
  }
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  // These types are given their own default values after the memset, since a default need not be
  // all zero bits.
  m->shape = RigidBodyShape{};
  m->target = m->victim = CarRef{};
  m->kind = kind;
  m->byPlayer = IsCarProcess(car->process) ? 1 : 0;
  m->shooterBody = &car->body;
  m->attacker = GetCarIndex(car);
  // Fixed at launch; TestHit passes this same amount whatever the flight was like.
  m->damage = static_cast<int32_t>(GetDamage(kind, false, 100, 0.0f));
  m->cause = kind;
  if (kind == kTorpedo) {
    InitSphereShape(m->shape, 1.2f, 40.0f);
    // The same limit that TorpedoFly puts on the speed.
    m->shape.maxSpeed = 200.0f;
  } else {
    InitSphereShape(m->shape, 1.5f, 20.0f);
  }
  InitRigidBody(&m->body, &m->shape);
  RigidBodySetOrientation(&m->body, car->body.orientation);
  // The body starts at the car's centre. The seeker and torpedo launches move it to the front
  // mount, while the guided missile gets there through its free position.
  RigidBodySetPosition(&m->body, car->body.centre);
  m->collider = AddCollider(&m->body, kColliderShot, collideMask, responseMask, 0, 0xFFFFFFFFu);
  // Nothing but the record has been acquired yet, so ending the process is enough. Resources added
  // above this point would have to be released here.
  if (!m->collider) {
    ProcessKill(p);
    return nullptr;
  }
  SetColliderGroup(m->collider, CarColliderGroup(car));
  m->anchor = SoundAnchor();
  m->tumble[0] = m->tumble[1] = Quat{1.0f, 0.0f, 0.0f, 0.0f};
  // MissileOf works from here on, so no flight step may run earlier.
  p->data = m;
  return m;
}

// The mount is given in the car's frame and turned into the world; a car without a record fires
// from its centre.
Vec3 FrontMount(const CarBase* car) {
  const float* f = car->record ? car->record->handling.weaponFrontMount : nullptr;
  const Vec3 mount = f ? Vec3{f[0], f[1], f[2]} : Vec3{};
  return Vec3Add(car->body.centre, BodyToWorld(car->body, mount));
}

// Moves the body and the sound anchor together, so that sounds bound to the anchor follow the
// missile.
void PlaceBody(Missile* m, const Vec3& position) {
  RigidBodyMoveTo(&m->body, position);
  MoveAnchor(m->anchor, position);
}

// The hit rules of all three: a wall touch, else the first car touched that
// is not the shooter, is in the running order and is not stealthed. True
// with the blast started.
bool TestHit(Process* p, Missile* m) {
  bool hit = false;
  Vec3 point{};
  if (ColliderTouch* wall = FindColliderTouch(m->collider, kWorldWalls)) {
    point = wall->point;
    hit = true;
  }
  CarBase* victim = nullptr;
  // Tested after the wall, so when both are touched the car's point replaces the wall's and the
  // car takes the damage.
  if (ColliderTouch* t = FindCarHit(m->collider, m->shooterBody, &victim)) {
    point = t->point;
    hit = true;
  }
  if (!hit) return false;
  // The spark emitter is parented to the body, so moving the body to the contact makes the sparks
  // leave from there. The guided missile keeps its own place.
  if (m->kind == kTorpedo) RigidBodySetPosition(&m->body, point);
  if (m->kind == kSeeker) RigidBodySetPosition(&m->body, point);
  const int32_t sound = m->kind == kGuided ? 23 : m->kind == kSeeker ? 25 : 27;
  uint32_t handle = 0;
  if (victim) {
    PlayEffect3D(&handle, sound, 0, 60, 0, victim->bodyMob, &gSound3DEffect, nullptr);
    const Vec3 at = m->kind == kGuided ? m->body.centre : point;
    victim->TakeDamage(victim->process, m->cause, static_cast<float>(m->damage), &at, m->attacker);
    LogPlayerHit(m->byPlayer, m->kind == kGuided ? "guided missile" : m->kind == kSeeker ? "seeker missile" : "torpedo",
                 victim);
    m->victim.Set(victim);
    // Kept in the victim's frame, so that MissileBlast can carry the blast along as the car moves
    // and turns.
    m->hitOffset = WorldToBody(victim->body, Vec3Sub(point, victim->body.centre));
  } else {
    PlayEffect3DAt(&handle, sound, 0, 60, 0, &point.x, &gSound3DEffect, nullptr);
    // With no car to follow, the body is stopped where it struck.
    RigidBodySetVelocity(&m->body, {0.0f, 0.0f, 0.0f});
  }
  m->hitPoint = point;
  return true;
}

// The blast at the point: two sprites pulled towards the camera and a
// one-shot burst of sparks; the flight's looks go.
void StartBlast(Process* p, Missile* m, const Vec3& point, bool spent) {
  m->spent = spent ? 1 : 0;
  m->hitPoint = point;
  m->blastA = FxSprite(kSpriteSpinning, 7);
  m->blastB = FxSprite(kSpriteBall, 11);
  for (N3D_SPRITE* s : {m->blastA, m->blastB}) {
    PlaceSprite(s, point);
    N3D_SetSpriteDepthOffset(s, 2.0f);
    // With neither blend mode on the device, the blast falls back on a half-transparent material.
    if (!gDeviceCapBlend800 && !gDeviceCapBlend100) N3D_SetSpriteMaterial(s, EnsureMissileBlastMaterial());
  }
  const uint32_t blend = SparkBlend();
  if (N3D_EMITTER* e = N3D_CreateEmitter(0, 25, &blend)) {
    N3D_SetEmitterInterval(e, 0.02f);
    N3D_SetEmitterLifetime(e, 2.0f);
    N3D_SetEmitterSize(e, 0.12f, 0.0f);
    if (m->kind == kGuided) N3D_SetEmitterColour(e, 0.0f, 0.4f, 1.0f);
    if (m->kind == kSeeker) N3D_SetEmitterColour(e, 0.8f, 0.4f, 1.0f);
    if (m->kind == kTorpedo) N3D_SetEmitterColour(e, 1.0f, 0.4f, 0.0f);
    N3D_SetEmitterFadeOut(e);
    N3D_SetEmitterDrag(e, 2.0f);
    N3D_SetEmitterTexture(e, GetFxTexture(9));
    N3D_SetEmitterFlags(e, 0x150);
    const float v[3] = {0.0f, 0.0f, 25.0f};
    N3D_SetEmitterVelocity(e, v);
    N3D_SetEmitterGravity(e, 0.0f, 0.0f, -10.0f);
    N3D_SetEmitterPhase(e, 1.0f);
    N3D_SetEmitterParent(e, &m->body);
    // Disabled and dying, its parent kept: the whole burst leaves from the
    // missile on the next step.
    N3D_RetireEmitter(e);
  }
  // The flight sprites, emitter and light go now, but the trail stays: GuidedTrail still needs its
  // segments to fade them out.
  DropFlightLooks(m);
  m->trailFading = 1;
  if (m->kind == kGuided) {
    // Taken away at the burst for the guided missile; the other two keep theirs until
    // MissileDestroy.
    RemoveCollider(m->collider);
    m->collider = nullptr;
  }
  // Must come before the call below: a guided missile may have flown 30 s, far beyond the blast
  // time, and would be destroyed at once.
  m->timer = 0.0f;
  ProcessSetFunction(p, MissileBlast);
  // Run directly, so that the blast has its size and colour in the frame of the hit.
  MissileBlast(p);
}

// Guided missile trail: eight segments re-emitted behind the missile while
// it flies, only fading away once it burst.
void GuidedTrail(Missile* m) {
  // A ring of segments: the one that has aged out moves to the missile and becomes the newest, and
  // each is stretched towards the one emitted after it.
  const Vec3 v = m->body.velocity;
  const Vec3 side{v.y, -v.x, v.z};
  const float wobble = std::sin(15.0f * m->timer);
  // Ends the trail before the 30 s timeout. A segment lives 8/15 s, so the last are gone well
  // before the burst.
  const bool fading = m->trailFading || m->timer > 28.125f;
  for (int i = 0; i < kTrailSegments; ++i) {
    TrailSegment& s = m->trail[i];
    if (s.age > 1.0f) {
      if (fading) {
        DropSprite(s.sprite);
      } else {
        N3D_ShowSprite(s.sprite);
        s.position = m->body.centre;
        // A new segment drifts slowly back and is pushed to alternating sides by the sine, which
        // gives the trail its wave.
        s.velocity = Vec3Add(Vec3Scale(v, -0.1f), Vec3Scale(side, 0.1f * wobble));
        s.age = 0.0f;
        m->newest = i;
      }
    }
    // The next index was emitted later, so it lies nearer the missile; the newest segment reaches
    // to the missile itself.
    const Vec3 to = i == m->newest ? m->body.centre : m->trail[(i + 1) % kTrailSegments].position;
    PlaceSprite(s.sprite, s.position);
    SpriteAxis(s.sprite, Vec3Scale(Vec3Sub(to, s.position), 1.3f));
    const float a = std::min(s.age, 1.0f);
    // Green falls with the square and blue evenly, so the trail turns bluer as it dims: at age 0.5
    // green is 0.25 and blue 0.5.
    N3D_SetSpriteColourRGB(s.sprite, 0.0f, (1.0f - a) * (1.0f - a), 1.0f - a);
    s.position = Vec3Add(s.position, Vec3Scale(s.velocity, gFrameTime));
    // Eight segments spaced an eighth apart in age give one new segment every 1/15 s.
    s.age += gFrameTime * 15.0f / 8.0f;
  }
  float size = 0.75f;
  for (int k = 0; k < kTrailSegments; ++k) {
    // Walks back from the newest segment. Adding the count keeps the index from going negative
    // when k is larger than newest.
    N3D_SPRITE* s = m->trail[(m->newest - k + kTrailSegments) % kTrailSegments].sprite;
    N3D_SetSpriteSize(s, size, size);
    // Each older segment is a fifth larger, from 0.75 for the newest to about 2.7 for the eighth.
    size *= 1.2f;
  }
}

// Sizes and colours are computed afresh from the timer; t runs from 0 to 1 and u back from 1 to 0.
uint32_t MissileBlast(Process* p) {
  Missile* m = MissileOf(p);
  if (m->timer > kBlastTime) return MissileDestroy(p);
  const float t = m->timer / kBlastTime, u = 1.0f - t;
  const float pulse = (gDrawnFrameCounter & 1) ? 1.0f : 0.9f;
  const float d = 0.75f - t;
  const float half = m->spent ? 0.5f : 1.0f;
  // Grows fast and shrinks a little at the end: with the factor 4 it is 1.75 at t = 0, 4 at t =
  // 0.75 and 3.75 at t = 1.
  float aSize = (1.0f - d * d) * (m->kind == kTorpedo ? 3.0f : 4.0f);
  if (m->spent && m->kind != kGuided) aSize *= 0.5f;
  // Starts and ends at 1.5 with a peak near 3.9 between, before the pulse and the halving for a
  // spent missile.
  const float bSize = pulse * ((1.0f - u * u * u) * u * u * 7.5f + 1.5f) * half;
  SpriteSquare(m->blastA, aSize);
  SpriteSquare(m->blastB, bSize);
  if (gDrawnFrameCounter & 1) N3D_RotateSprite(m->blastA, 0.988468f, 0.151428f);
  if (m->kind == kGuided) {
    N3D_SetSpriteColourRGB(m->blastA, 0.0f, 0.6f * u, u);
    N3D_SetSpriteColourRGB(m->blastB, 0.0f, u * u, u);
  } else if (m->kind == kSeeker) {
    N3D_SetSpriteColourRGB(m->blastA, u, 0.0f, u);
    N3D_SetSpriteColourRGB(m->blastB, u * u, 0.0f, u);
  } else {
    N3D_SetSpriteColourRGB(m->blastA, u, u, u);
    N3D_SetSpriteColourRGB(m->blastB, u, u * u, 0.0f);
  }
  if (CarBase* victim = m->victim.Get()) {
    // The stored offset is turned back into the world, so the blast stays on the same spot of the
    // car. If the car is no longer there, the last point stands.
    m->hitPoint = Vec3Add(BodyToWorld(victim->body, m->hitOffset), victim->body.centre);
  } else {
    m->victim.Clear();
  }
  PlaceSprite(m->blastA, m->hitPoint);
  PlaceSprite(m->blastB, m->hitPoint);
  if (m->kind == kGuided) GuidedTrail(m);
  m->timer += gFrameTime;
  return NextFrame(p);
}

// The height of the ground under the point and its normal; kNoGround when
// there is none.
float GroundUnder(Missile* m, const Vec3& at, Vec3* n) {
  *n = {0.0f, 0.0f, 1.0f};
  // The lookup starts 5 units higher, so a point that has sunk slightly into the ground still
  // finds it.
  return GetGroundContact(Vec3Add(at, {0.0f, 0.0f, 5.0f}), n, &m->groundCache);
}

uint32_t GuidedFly(Process* p) {
  Missile* m = MissileOf(p);
  // Thirty seconds at most, but four for a missile still searching for the line. Without any line
  // to search for, it flies free for the whole time.
  if (m->timer > 30.0f || (m->attachPending && m->timer > 4.0f)) {
    StartBlast(p, m, m->body.centre, true);
    return NextFrame(p);
  }
  if (TestHit(p, m)) {
    StartBlast(p, m, m->hitPoint, false);
    return NextFrame(p);
  }
  const float dt = gFrameTime;
  const Vec3 old = m->body.centre;
  Vec3 position = old;
  const bool onLine = m->rail.samples != nullptr;
  CarBase* target = m->target.Get();
  Vec3 railPosition{};
  if (onLine) {
    // Aims for the target's own sideways offset on the line, or for the line itself when there is
    // no target.
    RailSetLateralTarget(&m->rail, target ? target->rail.lateralOffset : 0.0f);
    RailAdvance(&m->rail, dt);
    railPosition = m->rail.current.position;
    // Airborne samples are stored 20000 lower; without this the missile would dive far below the
    // track.
    if (railPosition.z < -10000.0f) railPosition.z += 20000.0f;
    railPosition.z += m->scale;
  }
  // The free flight: the missile's own path, kept above the ground.
  auto flyFree = [&] {
    m->freePosition = Vec3Add(m->freePosition, Vec3Scale(m->freeVelocity, dt));
    Vec3 n;
    const float h = GroundUnder(m, m->freePosition, &n);
    if (h != kNoGround && m->freePosition.z < h + m->scale) {
      // Takes away the part of the velocity that goes into the ground, so the missile slides along
      // it: (50, 0, -10) on level ground becomes (50, 0, 0).
      m->freeVelocity = Vec3Sub(m->freeVelocity, Vec3Scale(n, Vec3Dot(m->freeVelocity, n)));
      m->freePosition.z = h + m->scale;
    }
  };
  if (m->attachPending || !onLine) {
    flyFree();
    if (onLine && RailTrack(&m->rail, m->freePosition)) {
      // Hands the free flight's speed to the tracker, so that joining the line causes no sudden
      // change of pace.
      GuidedTakeLineVelocity(&m->rail, m->freeVelocity);
      m->attachPending = 0;
      m->blendStart = m->timer;
    }
    position = m->freePosition;
  } else {
    const float t = m->timer - m->blendStart;
    if (t < 1.0f) {
      flyFree();
      // Moves from the free path to the line over one second: at t = 0.25 the missile is a quarter
      // of the way across.
      position = Vec3Add(m->freePosition, Vec3Scale(Vec3Sub(railPosition, m->freePosition), t));
    } else {
      position = railPosition;
    }
  }
  // The velocity is worked out from the distance covered, since the position was set directly. A
  // frame of zero length keeps the old value instead of dividing by zero.
  if (dt > 0.0f) RigidBodySetVelocity(&m->body, Vec3Scale(Vec3Sub(position, old), 1.0f / dt));
  PlaceBody(m, position);

  PlaceSprite(m->pod, position);
  N3D_RotateSprite(m->pod, 0.984808f, -0.173648f);
  SpriteSquare(m->pod, 3.0f * m->scale);
  ++m->frameCounter;
  static const float kRaySin[4] = {-0.156434f, -0.104528f, -0.052336f, 0.0f};
  static const float kRayCos[4] = {0.987688f, 0.994522f, 0.998630f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    N3D_SPRITE* ray = m->rays[i];
    // Two of the four rays show in one frame and the other two in the next, which makes them
    // flicker.
    if ((m->frameCounter + i) & 1) {
      N3D_ShowSprite(ray);
      PlaceSprite(ray, position);
      N3D_RotateSprite(ray, kRaySin[i], kRayCos[i]);
      SpriteGrey(ray, (std::sin(static_cast<float>(i) * 1.0471976f) + 1.0f) / 2.0f);
      SpriteSquare(ray, 4.0f * m->scale);
    } else {
      N3D_HideSprite(ray);
    }
  }
  Vec3 n;
  const float h = GroundUnder(m, position, &n);
  // Raised slightly off the ground; with no ground below, it lies at the missile's own height.
  PlaceSprite(m->shadow, {position.x, position.y, (h != kNoGround ? h : position.z) + 0.05f});
  SpriteAxis(m->shadow, n);
  SpriteSquare(m->shadow, 2.5f * m->scale);
  // Grows by a step per frame, so full size comes nine frames after launch.
  if (m->scale < 1.0f) m->scale = std::min(1.0f, m->scale + 0.1f);
  MoveLight(m->light, position);
  // After PlaceBody, because the newest segment is joined to the body's present centre.
  GuidedTrail(m);
  m->timer += dt;
  return NextFrame(p);
}

uint32_t SeekerFly(Process* p) {
  Missile* m = MissileOf(p);
  if (m->timer > 3.0f) {
    StartBlast(p, m, m->body.centre, true);
    return NextFrame(p);
  }
  if (TestHit(p, m)) {
    StartBlast(p, m, m->hitPoint, false);
    return NextFrame(p);
  }
  const float dt = gFrameTime;
  Vec3 v = m->body.velocity;
  // Moves with last frame's velocity; the steering worked out below takes effect on the next step.
  Vec3 position = Vec3Add(m->body.centre, Vec3Scale(v, dt));
  Vec3 n;
  float h = GroundUnder(m, position, &n);
  // Stands in for missing ground: 10 units below is out of reach of both height tests, so neither
  // the lift nor the extra pull applies.
  if (h == kNoGround) h = position.z - 10.0f;
  if (position.z < h + 1.0f) {
    v = Vec3Sub(v, Vec3Scale(n, Vec3Dot(v, n)));
    position.z = h + 1.0f;
  } else if (position.z < h + 5.0f) {
    // Between 1 and 5 units up, a stronger pull keeps the seeker close to the ground.
    v.z -= 100.0f * dt;
  }
  v.z -= 20.0f * dt;
  if (CarBase* target = m->target.Get()) {
    // The pull grows with distance up to 150, reached 5 units from the target. The cap also means
    // that l is above zero in the division.
    Vec3 d = Vec3Scale(Vec3Sub(target->body.centre, position), 30.0f);
    const float l = Vec3Length(d);
    if (l > 150.0f) d = Vec3Scale(d, 150.0f / l);
    v = Vec3Add(v, Vec3Scale(d, dt));
  }
  v = Vec3Scale(v, 1.0f - 0.3f * dt);
  const float speed = Vec3Length(v);
  if (speed > 200.0f) v = Vec3Scale(v, 200.0f / speed);
  RigidBodySetVelocity(&m->body, v);
  PlaceBody(m, position);
  // Brightness by height: 1 at the normal height of one unit, 0 from eleven units up.
  const float g = std::max(0.0f, (10.0f - (position.z - h - 1.0f)) / 10.0f);
  PlaceSprite(m->glow, position);
  PlaceSprite(m->shadow, {position.x, position.y, h + 0.1f});
  SpriteAxis(m->shadow, n);
  N3D_SetSpriteColourRGB(m->shadow, 0.5f * g, 0.0f, 0.2f * g);
  SpriteSquare(m->shadow, g + 2.0f);
  const float r = static_cast<float>(RandA() & 1023);
  // Sparks take between a quarter and just under three quarters of the missile's velocity,
  // different in each frame.
  const Vec3 ev = Vec3Scale(v, r / 2048.0f + 0.25f);
  N3D_SetEmitterVelocity(m->emitter, &ev.x);
  Quat stepX, stepY, q;
  // Ten degrees per frame about each axis.
  QuatRotationX(stepX, 0.17453292f);
  QuatRotationY(stepY, 0.17453292f);
  QuatMul(m->tumble[0], m->tumble[0], stepX);
  QuatMul(m->tumble[1], m->tumble[1], stepY);
  // Repeated products drift away from unit length, which would distort the corner positions.
  QuatNormalize(m->tumble[0]);
  QuatNormalize(m->tumble[1]);
  QuatMul(q, m->tumble[0], m->tumble[1]);
  Mat3 axes;
  QuatToMatrix3(axes, q);
  for (int i = 0; i < kCorners; ++i) {
    // The three low bits of i choose the signs, giving the eight corners of a cube: i = 5 is (0.3,
    // -0.3, 0.3).
    const float sx = (i & 1) ? 0.3f : -0.3f, sy = (i & 2) ? 0.3f : -0.3f, sz = (i & 4) ? 0.3f : -0.3f;
    Vec3 corner;
    MatTransposeMulVec3(axes, corner, {sx, sy, sz});
    PlaceSprite(m->corners[i], Vec3Add(position, corner));
  }
  MoveLight(m->light, position);
  m->timer += dt;
  return NextFrame(p);
}

uint32_t TorpedoFly(Process* p) {
  Missile* m = MissileOf(p);
  const float dt = gFrameTime;
  // Advanced before the tests here, whereas the other two flights do it at the end.
  m->timer += dt;
  if (m->timer > 4.5f) {
    StartBlast(p, m, m->body.centre, true);
    return NextFrame(p);
  }
  if (TestHit(p, m)) {
    StartBlast(p, m, m->hitPoint, false);
    return NextFrame(p);
  }
  const Vec3 forward = BodyAxis(m->body, 0);
  // Thrust along the nose. The body's axis is used, not the direction of flight, so the torpedo
  // keeps pushing the way it was fired.
  Vec3 v = Vec3Add(m->body.velocity, Vec3Scale(forward, 80.0f * dt));
  v.z -= 20.0f * dt;
  float speed = Vec3Length(v);
  if (speed > 200.0f) v = Vec3Scale(v, 200.0f / speed);
  Vec3 position = Vec3Add(m->body.centre, Vec3Scale(v, dt));
  Vec3 n;
  float h = GroundUnder(m, position, &n);
  if (h == kNoGround) h = position.z - 10.0f;
  // The same ground rules as the seeker's, with a clearance of 1.3.
  if (position.z < h + 1.3f) {
    v = Vec3Sub(v, Vec3Scale(n, Vec3Dot(v, n)));
    position.z = h + 1.3f;
  } else if (position.z < h + 5.0f) {
    v.z -= 100.0f * dt;
  }
  RigidBodySetVelocity(&m->body, v);
  PlaceBody(m, position);
  PlaceSprite(m->shadow, {position.x, position.y, h + 0.1f});
  SpriteAxis(m->shadow, n);
  for (int i = 0; i < 3; ++i) {
    // Three puffs share a cycle of 0.3 s, a third apart. At f = 0.5, s is 0.25: the puff is 0.625
    // behind, 0.8 in size and 0.75 bright.
    const float f = Frac(m->timer / 0.3f + static_cast<float>(i) / 3.0f), s = f * f;
    PlaceSprite(m->exhaust[i], Vec3Sub(position, Vec3Scale(forward, 2.5f * s)));
    N3D_RotateSprite(m->exhaust[i], 0.957990f, -0.286803f);
    SpriteSquare(m->exhaust[i], 1.6f * s + 0.4f);
    SpriteGrey(m->exhaust[i], 1.0f - s);
  }
  const float a = static_cast<float>(RandA() % 200) * 0.01f - 1.0f;
  const float b = static_cast<float>(RandA() % 200) * 0.01f - 1.0f;
  Vec3 u = Vec3Add(Vec3Scale(BodyAxis(m->body, 1), a), Vec3Scale(BodyAxis(m->body, 2), b));
  const float l = Vec3Length(u);
  // Both random numbers can be zero, so the length is checked before dividing.
  u = l > 0.0f ? Vec3Scale(u, 1.0f / l) : Vec3{};
  const Vec3 ep = Vec3Add(position, Vec3Scale(u, 0.5f));
  // Sparks fly out sideways and take a quarter of the torpedo's velocity along.
  const Vec3 ev = Vec3Add(Vec3Scale(u, 5.0f), Vec3Scale(v, 0.25f));
  // The exhaust has no parent: it leaves from this fixed point, which
  // follows the torpedo.
  N3D_SetEmitterPosition(m->emitter, &ep.x);
  N3D_SetEmitterVelocity(m->emitter, &ev.x);
  MoveLight(m->light, position);
  return NextFrame(p);
}

}  // namespace

// A sample's true height: an airborne one keeps its height 20000 down.
static Vec3 TrueSamplePosition(const RailTracker& rail, int32_t i) {
  Vec3 at = DecodeRailSample(rail.samples + static_cast<size_t>(i) * kRailSampleBytes).position;
  // A stored height of -19985 stands for 15.
  if (at.z < -10000.0f) at.z += 20000.0f;
  return at;
}

// Splits the free velocity into a part along the line and a part across it. With the line along x,
// a velocity of (90, 10, 0) gives a speed of 90. An index outside the line leaves the tracker as
// it was.
void GuidedTakeLineVelocity(RailTracker* rail, const Vec3& freeVelocity) {
  const int32_t i = CutToInt(rail->index, -1);
  if (!rail->samples || i < 0 || i >= rail->count || i + 1 >= kRailMaxSamples) return;
  // True heights are needed on both ends: where one sample is airborne and the next is not, the
  // stored heights differ by about 20000 and the direction would point almost straight up or down.
  const Vec3 d = Vec3Sub(TrueSamplePosition(*rail, i + 1), TrueSamplePosition(*rail, i));
  const float l = Vec3Length(d);
  if (l > 0.0f) rail->speed = Vec3Dot(Vec3Scale(d, 1.0f / l), freeVelocity);
  rail->lateralVelocity = Vec3Dot(rail->current.right, freeVelocity);
}

// Creates the material once and returns the same one afterwards.
N3D_MATERIAL* EnsureMissileBlastMaterial() {
  if (gMissileBlastMaterial) return gMissileBlastMaterial;
  N3D_MATERIAL templ = {};
  for (int i = 0; i < 4; ++i) templ.diffuse[i] = 1.0f;
  templ.transparency = 0.5f;
  templ.shadingMode = 9;
  templ.flags = 0x203;
  N3D_CreateMaterial(&gMissileBlastMaterial, &templ, true);
  return gMissileBlastMaterial;
}

// Clears the pointer without releasing the material; the next EnsureMissileBlastMaterial then
// makes a new one.
void ForgetMissileBlastMaterial() { gMissileBlastMaterial = nullptr; }
N3D_MATERIAL* GetMissileBlastMaterial() { return gMissileBlastMaterial; }

uint32_t GuidedLaunch(Process* p) {
  CarBase* car = CarOfEffect(p);
  Missile* m = LaunchMissile(p, kGuided, 0x1203, 0xFFFFFDFFu);
  // LaunchMissile has already ended the process. A record also proves that car is not null, so it
  // needs no test of its own below.
  if (!m) return 0;
  m->target.Set(CarAheadOf(car));
  // A car that has lost the line fires a missile that must first find it.
  m->attachPending = (car->rail.flags & RAIL_TRACKER_LOST) ? 1 : 0;
  // The copy starts the missile at the car's place on the line. Clearing the flags below drops the
  // car's lost state from it.
  RailTrackerCopy(&m->rail, &car->rail);
  m->rail.flags = 0;
  m->rail.lateralStiffness = 100.0f;
  m->rail.lateralDamping = 20.0f;
  RailSetTargetSpeed(&m->rail, 200.0f, 3.0f);
  RailSetHeightOffset(&m->rail, 0.0f);
  RigidBodySetVelocity(&m->body, car->body.velocity);
  m->freePosition = FrontMount(car);
  // The car's velocity plus 100 along its nose: a car at 50 straight ahead gives 150.
  m->freeVelocity = Vec3Add(car->body.velocity, Vec3Scale(BodyAxis(car->body, 0), 100.0f));
  m->scale = 0.1f;
  m->shadow = FxSprite(kSpritePlane, 11);
  N3D_SetSpriteColourRGB(m->shadow, 0.0f, 0.0f, 1.0f);
  SpriteAxis(m->shadow, {0.0f, 0.0f, 1.0f});
  m->pod = FxSprite(kSpriteSpinning, 14);
  for (N3D_SPRITE*& ray : m->rays) {
    ray = FxSprite(kSpriteSpinning, 13);
    PlaceSprite(ray, m->freePosition);
    SpriteSquare(ray, 4.0f * m->scale);
  }
  m->light = FxLight(0.0f, 0.0f, 1.0f, 10.0f);
  for (int i = 0; i < kTrailSegments; ++i) {
    TrailSegment& s = m->trail[i];
    s.sprite = FxSprite(kSpriteCylinder, 26);
    N3D_SetSpriteSize(s.sprite, 1.0f, 1.0f);
    N3D_HideSprite(s.sprite);
    s.position = m->freePosition;
    // Ages spaced an eighth apart make the segments come due one after another, segment 0 first,
    // in the index order that GuidedTrail relies on.
    s.age = 1.0f - static_cast<float>(i) / 8.0f;
  }
  ProcessSetFunction(p, GuidedFly);
  GuidedFly(p);
  return NextFrame(p);
}

uint32_t SeekerLaunch(Process* p) {
  CarBase* car = CarOfEffect(p);
  Missile* m = LaunchMissile(p, kSeeker, 0x1202, 0);
  if (!m) return 0;
  RigidBodySetPosition(&m->body, FrontMount(car));
  const Vec3 forward = BodyAxis(car->body, 0);
  // The forward speed counts twice: a car doing 50 straight ahead launches at 50 + 50 + 100 = 200.
  RigidBodySetVelocity(&m->body,
                       Vec3Add(car->body.velocity, Vec3Scale(forward, Vec3Dot(car->body.velocity, forward) + 100.0f)));
  m->target.Set(CarAheadOf(car));
  m->shadow = FxSprite(kSpritePlane, 11);
  N3D_SetSpriteColourRGB(m->shadow, kSeekerShadowRed, 0.0f, 0.2f);
  SpriteSquare(m->shadow, 3.0f);
  m->glow = FxSprite(kSpriteBall, 10);
  SpriteSquare(m->glow, 1.5f);
  for (N3D_SPRITE*& c : m->corners) {
    c = FxSprite(kSpriteBall, 11);
    SpriteSquare(c, 0.4f);
    N3D_SetSpriteColourRGB(c, 1.0f, 0.7f, 1.0f);
  }
  m->light = FxLight(1.0f, 0.0f, 1.0f, 10.0f);
  const uint32_t blend = SparkBlend();
  if ((m->emitter = N3D_CreateEmitter(0, 40, &blend))) {
    N3D_EMITTER* e = m->emitter;
    N3D_SetEmitterInterval(e, 0.01f);
    N3D_SetEmitterLifetime(e, 0.4f);
    N3D_SetEmitterSize(e, 0.1f, 0.0f);
    N3D_SetEmitterFadeOut(e);
    N3D_SetEmitterSpin(e, 9.0f);
    N3D_SetEmitterTexture(e, GetFxTexture(12));
    N3D_SetEmitterSwirl(e, 1.0f, 0.5f);
    // With the body as parent the sparks leave from the missile, so SeekerFly has just the
    // velocity to set.
    N3D_SetEmitterParent(e, &m->body);
    N3D_SetEmitterFlags(e, 0x10300);
  }
  ProcessSetFunction(p, SeekerFly);
  SeekerFly(p);
  return NextFrame(p);
}

uint32_t TorpedoLaunch(Process* p) {
  CarBase* car = CarOfEffect(p);
  Missile* m = LaunchMissile(p, kTorpedo, 0x1202, 0);
  if (!m) return 0;
  RigidBodySetPosition(&m->body, FrontMount(car));
  const float boost = IsCarProcess(car->process) && CarOfProcess(car->process) ? CarOfProcess(car->process)->speedFactor : 0.25f;
  // Launch speed depends on the car's: with the factor 0.25 a car at 60 fires at 75. From a
  // standing car the torpedo starts at rest and is driven by the thrust in TorpedoFly.
  RigidBodySetVelocity(&m->body, Vec3Scale(car->body.velocity, 1.0f + boost));
  // Sine and cosine of 0, 60 and 120 degrees, so that the three puffs do not look alike.
  static const float kTurn[3][2] = {{0.0f, 1.0f}, {0.866f, 0.5f}, {0.866f, -0.5f}};
  for (int i = 0; i < 3; ++i) {
    m->exhaust[i] = FxSprite(kSpriteSpinning, 15);
    SpriteSquare(m->exhaust[i], 1.0f);
    N3D_RotateSprite(m->exhaust[i], kTurn[i][0], kTurn[i][1]);
  }
  const uint32_t blend = SparkBlend();
  if ((m->emitter = N3D_CreateEmitter(0, 20, &blend))) {
    N3D_EMITTER* e = m->emitter;
    N3D_SetEmitterInterval(e, 1.0f / 45.0f);
    N3D_SetEmitterLifetime(e, 0.4f);
    N3D_SetEmitterSize(e, 0.06f, 0.0f);
    N3D_SetEmitterColourRate(e, -2.5f, -2.5f, -1.5f);
    N3D_SetEmitterTexture(e, GetFxTexture(20));
    N3D_SetEmitterFlags(e, 0x10000);
  }
  m->shadow = FxSprite(kSpritePlane, 11);
  N3D_SetSpriteColourRGB(m->shadow, 0.5f, 0.4f, 0.0f);
  SpriteSquare(m->shadow, 2.0f);
  m->light = FxLight(1.0f, 1.0f, 0.0f, 5.0f);
  ProcessSetFunction(p, TorpedoFly);
  TorpedoFly(p);
  return NextFrame(p);
}
