/*
 * Fires the single and the twin gun and runs each bolt as a process of its own. GunFire and
 * TwinGunFire take the firing car from the process, have LaunchBolt build a GunBolt and make that
 * the process data; from then on the process function is the bolt's state: flight, impact, scorch
 * fade. BoltFly serves both guns and ends a bolt directly on a car hit or a timeout, while ground
 * and walls lead through StartImpact. The car's charge must stay intact until LaunchBolt has read
 * it, for a twin pair until the second bolt is launched.
 */
#include "race/guns.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/particles.h"
#include "engine/sprites.h"
#include "gamedata/gamedb.h"
#include "kernel/process.h"
#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "physics/rigid_body_shape.h"
#include "race/car.h"
#include "race/car_effects.h"
#include "race/effect_textures.h"
#include "race/race_clock.h"
#include "race/scene/object_slots.h"
#include "race/weapon_parts.h"
#include "sound/audio_front.h"

// Raised by TwinGunFire just around the nested call that launches a pair's second bolt; it keeps
// that call from paying energy again or launching a third.
uint8_t gTwinSecondBoltPending = 0;

namespace {

constexpr float kFlightTime = 3.0f;
constexpr float kImpactTime = 0.8f;
constexpr float kFadeTime = 2.0f;
constexpr float kBoltMaxSpeed = 300.0f;
// Four frames at 30 a second; over this time the flash shrinks from size 1 to 0.
constexpr float kMuzzleFlashTime = 0.13333f;
constexpr int kTrailSprites = 5;

// A bolt of either gun. The single gun's bolt has the trail and the light,
// the twin gun's the glow and the muzzle flash.
struct GunBolt {
  Mob* anchor;
  RigidBody* shooterBody;
  RigidBody body;
  Collider* collider;
  uint32_t groundCache;
  int32_t damage;
  int32_t attacker;  // the firing car's number - 1, passed with every hit
  int32_t cause;
  N3D_SPRITE* head;
  N3D_SPRITE* trail[kTrailSprites];
  N3D_SPRITE* glow;
  N3D_SPRITE* muzzle;
  N3D_LIGHT* light;
  N3D_SPRITE* flash;
  N3D_SPRITE* fireball;
  N3D_SPRITE* scorch;
  float headLength;
  N3D_EMITTER* swirl;
  // In the car's own axes. For the twin gun it is already mirrored to the side the bolt left from,
  // so the muzzle flash stays at that mount.
  Vec3 muzzleOffset;
  float size;
  // Seconds spent in the present stage; it restarts at 0 when flight turns to impact and impact to
  // fade.
  float timer;
  RigidBodyShape shape;
  Vec3 impactPoint;
  CarRef shooter;  // the twin's muzzle flash follows the car
  uint8_t twin;
  uint8_t byPlayer;  // fired by a player's car
};

uint32_t GunBoltFly(Process* p);
uint32_t TwinGunBoltFly(Process* p);
uint32_t GunBoltImpact(Process* p);
uint32_t GunBoltFade(Process* p);

GunBolt* BoltOf(Process* p) { return static_cast<GunBolt*>(p->data); }

// The record's rating, never read as a negative firepower.
int32_t Firepower(const CarBase* car) {
  return car->record ? static_cast<int32_t>(std::min<uint32_t>(car->record->rating108, INT32_MAX)) : 0;
}

// Everything the bolt holds let go, and the process ended.
uint32_t GunBoltDestroy(Process* p) {
  GunBolt* b = BoltOf(p);
  RemoveCollider(b->collider);
  b->collider = nullptr;
  for (N3D_SPRITE** s : {&b->head, &b->glow, &b->muzzle, &b->flash, &b->fireball, &b->scorch}) DropSprite(*s);
  for (N3D_SPRITE*& s : b->trail) DropSprite(s);
  DropEmitter(b->swirl);
  DropLight(b->light);
  DropAnchor(b->anchor);
  ProcessKill(p);
  return 0;
}

// The charged bolt's swirl of streaks about its flight.
N3D_EMITTER* Swirl(GunBolt* b, float spin) {
  const uint32_t blend = SparkBlend();
  N3D_EMITTER* e = N3D_CreateEmitter(0, 10, &blend);
  if (!e) return nullptr;
  N3D_SetEmitterInterval(e, 0.03f);
  N3D_SetEmitterLifetime(e, 0.4f);
  N3D_SetEmitterSize(e, 0.07f * b->size, 0.0f);
  N3D_SetEmitterColour(e, 0.0f, 1.0f, 1.0f);
  N3D_SetEmitterFadeOut(e);
  N3D_SetEmitterSpin(e, spin);
  N3D_SetEmitterTexture(e, GetFxTexture(12));
  N3D_SetEmitterSwirl(e, 0.5f * b->size, 5.0f);
  N3D_SetEmitterParent(e, &b->body);
  N3D_SetEmitterFlags(e, 0x10300);
  return e;
}

// The launch both guns share: record, body, velocity, collider and sound
// anchor. False, with the process killed and the car's trigger spent, when
// no collider is free: the shot is refused and costs no energy.
bool LaunchBolt(Process* p, CarBase* car, bool twin, GunBolt** out) {
  auto* b = static_cast<GunBolt*>(ProcessAlloc(p, sizeof(GunBolt)));
  if (b) {
    // The memory is raw, so zeroing gives null to the handles that only the other gun makes. The
    // two members assigned next need their own defaults, which zero bytes may not equal.
    std::memset(static_cast<void*>(b), 0, sizeof *b);
    b->shape = RigidBodyShape{};
    b->shooter = CarRef{};
  }
  const bool charged = car->charge >= 10.0f;
  if (!b || !car->record) {
    car->charge = car->chargeTime = 0.0f;
    ProcessKill(p);
    return false;
  }
  b->twin = twin ? 1 : 0;
  b->byPlayer = IsCarProcess(car->process) ? 1 : 0;
  b->shooterBody = &car->body;
  b->shooter.Set(car);
  b->attacker = GetCarIndex(car);
  b->damage = static_cast<int32_t>(GetDamage(0, twin, Firepower(car), car->charge));
  // The size is taken before TwinGunFire halves a pair's damage, so both bolts of a pair look as
  // big as the undivided shot.
  b->size = GunBoltSize(b->damage);
  const CarHandling& h = car->record->handling;
  b->muzzleOffset = twin ? Vec3{h.weaponSideMount[0], h.weaponSideMount[1], h.weaponSideMount[2]}
                         : Vec3{h.weaponFrontMount[0], h.weaponFrontMount[1], h.weaponFrontMount[2]};
  if (twin) {
    // The toggle flips at each launch, so successive twin bolts leave from alternate sides.
    // TwinGunFire reads it after the launch: 1 then means that this bolt took the mirrored mount.
    if (!car->twinGunSide) {
      b->muzzleOffset.y = -b->muzzleOffset.y;
      car->twinGunSide = 1;
    } else {
      car->twinGunSide = 0;
    }
  }

  InitSphereShape(b->shape, b->size, b->size * 20.0f);
  b->shape.maxSpeed = kBoltMaxSpeed;
  InitRigidBody(&b->body, &b->shape);
  RigidBodySetOrientation(&b->body, car->body.orientation);
  RigidBodySetPosition(&b->body, Vec3Add(car->body.centre, BodyToWorld(car->body, b->muzzleOffset)));
  // Only the car's speed along its first axis adds to the 150 of the gun: a car doing 40 that way
  // launches at 190, one sliding sideways at 40 launches at 150.
  const float s = Vec3Dot(car->body.velocity, BodyAxis(car->body, 0)) + 150.0f;
  const float* F = h.weaponFireDirection;
  RigidBodySetVelocity(&b->body, Vec3Add(Vec3Scale(BodyAxis(b->body, 0), s * F[0]), Vec3Scale(BodyAxis(b->body, 2), s * F[2])));

  b->collider = AddCollider(&b->body, kColliderShot, 0x1202, 0, 0, 0xFFFFFFFFu);
  if (!b->collider) {
    // A twin pair's second bolt may still follow; this one never flew.
    if (!twin) car->charge = car->chargeTime = 0.0f;
    ProcessKill(p);
    return false;
  }
  SetColliderGroup(b->collider, CarColliderGroup(car));
  b->anchor = SoundAnchor();
  MoveAnchor(b->anchor, b->body.centre);
  (void)charged;
  *out = b;
  return true;
}

void LaunchSound(CarBase* car, GunBolt* b, int32_t sound) {
  // Shots of cars that fail this test are silent at launch. The sound is tied to the bolt's
  // anchor, which BoltFly moves along.
  if (!IsCarProcess(car->process)) return;
  uint32_t handle = 0;
  PlayEffect3D(&handle, sound, 0, 70, 7, b->anchor, &gSound3DEffect, nullptr);
}

// The head sprite's axis: back along the flight by the head length.
Vec3 HeadAxis(const GunBolt* b) { return Vec3Scale(b->body.direction, -b->headLength); }

void StartImpact(Process* p, GunBolt* b, const Vec3& point, const Vec3& normal) {
  RigidBodySetVelocity(&b->body, {0.0f, 0.0f, 0.0f});
  b->impactPoint = point;
  b->flash = FxSprite(kSpritePlane, 7);
  SpriteAxis(b->flash, normal);
  PlaceSprite(b->flash, point);
  SpriteSquare(b->flash, 0.0f);
  b->fireball = FxSprite(kSpriteBall, 1, 8);
  N3D_SetSpriteMaterial(b->fireball, gFireballMaterial);
  PlaceSprite(b->fireball, point);
  SpriteSquare(b->fireball, b->size);
  b->scorch = FxSprite(kSpritePlane, 8);
  N3D_SetSpriteMaterial(b->scorch, gScorchMaterial);
  SpriteAxis(b->scorch, normal);
  SpriteSquare(b->scorch, b->size);
  // Placed from the body's centre, so BoltFly must have moved the body to the point of impact
  // first. The lift of 0.1 keeps the mark out of the ground's own plane.
  PlaceSprite(b->scorch, Vec3Add(b->body.centre, {0.0f, 0.0f, 0.1f}));
  b->timer = 0.0f;
  ProcessSetFunction(p, GunBoltImpact);
  GunBoltImpact(p);
}

// One frame of flight. Contacts are looked for first and the bolt moves on only when there is
// none; a hit drops the flight effects and then branches on whether a car was struck.
uint32_t BoltFly(Process* p) {
  GunBolt* b = BoltOf(p);
  if (b->timer > kFlightTime) return GunBoltDestroy(p);

  Vec3 point{}, normal{};
  bool hit = false;
  CarBase* victim = nullptr;
  if (ColliderTouch* t = FindCarHit(b->collider, b->shooterBody, &victim)) {
    point = t->point;
    normal = t->normal;
    hit = true;
  }
  // A wall touch can replace the point and normal of a car hit found above, but victim stays set,
  // so the car still takes the damage.
  if (ColliderHasTouch(b->collider, kWorldWalls)) {
    if (ColliderTouch* t = FindColliderTouch(b->collider, kColliderComputerCar | kWorldWalls | kWorldGround)) {
      point = t->point;
      normal = t->normal;
    }
    hit = true;
  }
  RigidBody& body = b->body;
  Vec3 position = body.centre;
  if (!hit) {
    Vec3 n{0.0f, 0.0f, 1.0f};
    const float h = GetGroundContact(Vec3Add(position, {0.0f, 0.0f, 5.0f}), &n, &b->groundCache);
    // The clearance is 0.4 of the size: a bolt of size 5 is held 2 above the ground.
    if (h != kNoGround && position.z < h + 0.4f * b->size) {
      position.z = h + 0.4f * b->size;
      RigidBodySetPosition(&body, position);
      // 0.342 is the sine of 20 degrees. A steeper dive bursts the bolt; a shallower one loses the
      // part of its direction along the normal and skims on at the same speed.
      if (Vec3Dot(n, body.direction) < -0.342f) {
        hit = true;
        point = {position.x, position.y, h};
        normal = n;
      } else {
        Vec3 d = Vec3Sub(body.direction, Vec3Scale(n, Vec3Dot(body.direction, n)));
        const float l = Vec3Length(d);
        d = l > 0.0f ? Vec3Scale(d, 1.0f / l) : Vec3{};
        RigidBodySetVelocity(&body, Vec3Scale(d, body.speed));
      }
    }
  }

  if (!hit) {
    position = Vec3Add(body.centre, Vec3Scale(body.velocity, gFrameTime));
    RigidBodyMoveTo(&body, position);
    PlaceSprite(b->head, position);
    SpriteAxis(b->head, HeadAxis(b));
    if (!b->twin) {
      // The head grows per frame, not per second: at size 4 its length goes 1, 5, 9, 13 and stops
      // there, having passed 12.
      if (b->headLength < 3.0f * b->size) b->headLength += b->size;
      for (int i = 0; i < kTrailSprites; ++i) {
        // Spreads the five sprites evenly over the head's length: at a length of 8 they sit 0, 2,
        // 4, 6 and 8 behind the bolt.
        PlaceSprite(b->trail[i], Vec3Sub(position, Vec3Scale(body.direction, static_cast<float>(i) * b->headLength / 4.0f)));
        N3D_SetSpriteColourRGB(b->trail[i], 1.0f - static_cast<float>(i / 4), 1.0f, 1.0f);
      }
      MoveLight(b->light, position);
    } else {
      if (b->headLength < 10.0f * b->size) b->headLength += 4.0f * b->size;
      PlaceSprite(b->glow, position);
      // The flash is placed from the car, not the bolt, and goes when its time is up or the
      // reference yields no car.
      CarBase* car = b->shooter.Get();
      if (b->timer < kMuzzleFlashTime && car) {
        PlaceSprite(b->muzzle, Vec3Add(car->body.centre, BodyToWorld(car->body, b->muzzleOffset)));
        SpriteSquare(b->muzzle, (kMuzzleFlashTime - b->timer) * 30.0f / 4.0f);
      } else {
        DropSprite(b->muzzle);
      }
    }
    const Vec3 ev = Vec3Scale(body.velocity, 0.1f);
    N3D_SetEmitterVelocity(b->swirl, &ev.x);
    MoveAnchor(b->anchor, position);
    b->timer += gFrameTime;
    return NextFrame(p);
  }

  RigidBodySetPosition(&body, point);
  RemoveCollider(b->collider);
  b->collider = nullptr;
  DropSprite(b->head);
  DropSprite(b->glow);
  DropSprite(b->muzzle);
  for (N3D_SPRITE*& s : b->trail) DropSprite(s);
  DropEmitter(b->swirl);
  DropLight(b->light);
  if (victim) {
    // The victim's velocity is added so that the sparks travel with the moving car.
    const Vec3 v = Vec3Add(Vec3Scale(normal, 10.0f), victim->body.velocity);
    SparkBurst(&point.x, &v.x, b->size * 0.1f);
    victim->TakeDamage(victim->process, b->cause, static_cast<float>(b->damage), &point, b->attacker);
    LogPlayerHit(b->byPlayer, b->twin ? "twin gun bolt" : "gun bolt", victim);
    if (IsCarProcess(victim->process)) {
      uint32_t handle = 0;
      PlayEffect3D(&handle, b->twin ? 20 : 17, 0, 60, 7, victim->bodyMob, &gSound3DEffect, nullptr);
    }
    // A car hit ends the bolt here, without the flash, fireball and scorch that StartImpact makes
    // for ground and walls.
    return GunBoltDestroy(p);
  }
  b->timer = 0.0f;
  StartImpact(p, b, point, normal);
  return NextFrame(p);
}

uint32_t GunBoltFly(Process* p) { return BoltFly(p); }
uint32_t TwinGunBoltFly(Process* p) { return BoltFly(p); }

uint32_t GunBoltImpact(Process* p) {
  GunBolt* b = BoltOf(p);
  if (b->timer > kImpactTime) {
    DropSprite(b->flash);
    DropSprite(b->fireball);
    b->timer = 0.0f;
    ProcessSetFunction(p, GunBoltFade);
    return NextFrame(p);
  }
  const float t = b->timer / kImpactTime;
  // The flash swells from about 0.58 of the bolt's size to 4/3 of it at t = 0.75, then eases back
  // to 1.25 at t = 1.
  const float d = 0.75f - t;
  SpriteSquare(b->flash, (1.0f - d * d) * b->size * 4.0f / 3.0f);
  SpriteGrey(b->flash, 1.0f - t);
  if (gDrawnFrameCounter & 1) N3D_RotateSprite(b->flash, 0.988468f, 0.151428f);
  // Eight frames, 0 to 7: t = 0.5 shows frame 4, and the minimum catches t = 1, which would give
  // 8.
  N3D_SetSpriteFrame(b->fireball, static_cast<uint16_t>(std::min(7.0f, std::trunc(8.0f * t))));
  PlaceSprite(b->fireball, Vec3Add(b->impactPoint, {0.0f, 0.0f, b->twin ? 0.8f * t : 0.8f}));
  N3D_SetSpriteColourRGB(b->fireball, 1.0f, (1.0f + t) / 2.0f, (1.0f + t) / 2.0f);
  b->timer += gFrameTime;
  return NextFrame(p);
}

uint32_t GunBoltFade(Process* p) {
  GunBolt* b = BoltOf(p);
  // The scorch keeps its shade for the first second and fades over the next: at 1.5 seconds the
  // grey is 0.5.
  if (b->timer > 1.0f) SpriteGrey(b->scorch, 2.0f - b->timer);
  if (b->timer > kFadeTime) return GunBoltDestroy(p);
  b->timer += gFrameTime;
  return NextFrame(p);
}

}  // namespace

float GunBoltSize(int32_t damage) {
  // The curve rises to 5 at 200 and falls back to 1 at 400; past that it
  // would give a ball of no size or less, so it stays at 1.
  const float q = std::clamp(static_cast<float>(damage) / 200.0f, 0.0f, 2.0f);
  // A parabola in q: a damage of 100 gives q = 0.5 and a size of 1.5 * 0.5 * 4 + 1 = 4. Zero or
  // negative damage gives 1.
  return (2.0f - q) * q * 4.0f + 1.0f;
}

uint32_t GunFire(Process* p) {
  CarBase* car = CarOfEffect(p);
  if (!car) {
    ProcessKill(p);
    return 0;
  }
  // Kept in a local because the charge is cleared below, before the sound and the swirl are chosen
  // by it.
  const bool charged = car->charge >= 10.0f;
  GunBolt* b = nullptr;
  if (!LaunchBolt(p, car, false, &b)) return 0;
  // The cost is the charge itself, paid once the launch has succeeded; a charge above the energy
  // left empties it to 0, not below.
  car->gunEnergy = std::max(0.0f, car->gunEnergy - car->charge);
  car->charge = car->chargeTime = 0.0f;
  p->data = b;
  LaunchSound(car, b, charged ? 18 : 16);
  if (charged) b->swirl = Swirl(b, 9.0f);
  b->headLength = 1.0f;
  b->head = FxSprite(kSpriteCylinder, 23);
  N3D_SetSpriteColourRGB(b->head, 0.0f, 0.5f, 1.0f);
  SpriteAxis(b->head, HeadAxis(b));
  N3D_SetSpriteSize(b->head, 0.5f * b->size, 0.5f * b->size);
  for (N3D_SPRITE*& s : b->trail) {
    s = FxSprite(kSpriteBall, 22);
    SpriteSquare(s, 0.5f * b->size);
    SpriteAxis(s, BodyAxis(b->body, 0));
  }
  b->light = FxLight(0.0f, 1.0f, 0.0f, 10.0f);
  ProcessSetFunction(p, GunBoltFly);
  return GunBoltFly(p);
}

uint32_t TwinGunFire(Process* p) {
  CarBase* car = CarOfEffect(p);
  if (!car) {
    ProcessKill(p);
    return 0;
  }
  const bool second = gTwinSecondBoltPending != 0;
  bool charged = car->charge >= 10.0f;
  GunBolt* b = nullptr;
  if (!LaunchBolt(p, car, true, &b)) {
    // A refused first bolt spends the charge here. A refused second one leaves that to the outer
    // call, which clears the charge further down.
    if (!second) car->charge = car->chargeTime = 0.0f;
    return 0;
  }
  // The swirl turns by the side this bolt leaves from, +9 for the left-hand
  // mount and -9 for the right: taken now, as a pair's second bolt, launched
  // below, turns the side toggle again before this bolt's swirl is made.
  const bool leftHand = car->twinGunSide != 0;
  if (!second) car->gunEnergy = std::max(0.0f, car->gunEnergy - car->charge);
  if (car->charge > 50.0f) {
    // A charge above 50 splits the shot into two bolts of half the damage. The division drops a
    // remainder, so 81 becomes 40 and 40.
    b->damage /= 2;
    if (!second) {
      // The pair's second bolt, launched within this call; the flag is down
      // again whatever became of it, so no later shot skips its payment.
      if (Process* other = ProcessCreate(kEffectProcessType + NextEffectId(), TwinGunFire)) {
        other->data = car;
        ProcessSetOrder(other, 1);
        gTwinSecondBoltPending = 1;
        TwinGunFire(other);
      }
      gTwinSecondBoltPending = 0;
    } else {
      gTwinSecondBoltPending = 0;
      charged = true;
    }
  }
  // This must follow the nested launch, which reads the charge for its own damage and for the same
  // split test.
  if (!second) car->charge = car->chargeTime = 0.0f;
  p->data = b;
  LaunchSound(car, b, charged ? 21 : 19);
  if (charged) b->swirl = Swirl(b, leftHand ? 9.0f : -9.0f);
  b->headLength = 4.0f;
  b->head = FxSprite(kSpriteCylinder, 6);
  SpriteAxis(b->head, HeadAxis(b));
  N3D_SetSpriteSize(b->head, 0.5f * b->size, 0.5f * b->size);
  b->glow = FxSprite(kSpriteBall, 9);
  SpriteSquare(b->glow, 0.35f * b->size);
  b->muzzle = FxSprite(kSpriteBall, 27);
  ProcessSetFunction(p, TwinGunBoltFly);
  TwinGunBoltFly(p);
  return NextFrame(p);
}
