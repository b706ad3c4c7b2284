/*
 * Drops, flies, explodes and draws the bomblets of the cluster bombs. ClusterBombStart takes a
 * free table entry and hands the process to ClusterBombFly, which each frame moves the drop point
 * with the car, releases bomblets by the bomb's age and steps the released ones through
 * FlyBomblet. The table gClusterBombs links this to drawing: DrawClusterBomblets walks it and
 * reads only each bomblet's position and brightness. PrepareBombletMesh must have run first, or
 * the bomblets fly without their mesh being drawn.
 */
#include "race/cluster_bomb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/component.h"
#include "gamedata/gamedb.h"
#include "race/effect_textures.h"
#include "engine/device/device_api.h"
#include "engine/entity.h"
#include "engine/material.h"
#include "engine/mesh_node.h"
#include "engine/sprites.h"
#include "engine/triangle_set.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "math/quaternion.h"
#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "physics/wall_grid.h"
#include "platform/debug_output.h"
#include "race/car.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/scene/object_slots.h"
#include "race/screen_effects.h"
#include "race/weapon_parts.h"
#include "sound/audio_front.h"

namespace {

// Must outlast the last bomblet: released at 1.075 s, it explodes by about 21.1 s and its glow
// ends near 21.7 s.
constexpr float kBombLife = 25.0f;
constexpr float kBlastRadius = 4.0f;
constexpr float kArmAge = 1.0f;
constexpr float kBombletLife = 20.0f;
constexpr float kBlastTime = 0.15f;
constexpr float kGlowTime = 0.65f;

// Directions in the car's frame, in pairs mirrored in y; FlyBomblet multiplies them by 10, so
// bomblet 0 leaves at (-7.1, 1.1, 5) relative to the car.
constexpr float kEjection[kBomblets][3] = {{-0.71f, 0.11f, 0.5f}, {-0.71f, -0.11f, 0.5f}, {-0.85f, 0.33f, 0.5f},
                                           {-0.85f, -0.33f, 0.5f}, {-0.94f, 0.53f, 0.5f}, {-0.94f, -0.53f, 0.5f},
                                           {-0.99f, 0.71f, 0.5f}, {-0.99f, -0.71f, 0.5f}};

struct ClusterBomblet {
  uint8_t active;
  uint8_t exploded;
  Vec3 position;
  Vec3 velocity;
  // Seconds since release; BombletExplode sets it back to 0, and from then on it times the
  // explosion.
  float age;
  N3D_SPRITE* flare;
  N3D_SPRITE* shadow;  // the glow after the explosion
  N3D_SPRITE* blast;
  N3D_SPRITE* ring;
  // Scales the mesh's light in DrawClusterBomblets; at 0 the mesh is not drawn.
  float brightness;
  uint32_t groundCache;
  Vec3 groundNormal;
};

struct ClusterBomb {
  RigidBody* carBody;
  // Get can give null during the bomb's life, so ClusterBombFly asks again each frame and the
  // bomblets fly on without a car.
  CarRef car;
  int32_t damage;
  int32_t cause;
  int32_t attacker;  // the firing car's number - 1, passed with every hit
  ClusterBomblet bomblets[kBomblets];
  float timer;
  int32_t released;
  int32_t slot;
  N3D_SPRITE* launchFlash;
  Vec3 dropPoint;
  uint8_t byPlayer;  // dropped by a player's car
};

ClusterBomb* gClusterBombs[kClusterBombSlots] = {};
int32_t gLiveBombs = 0;
N3D_COMPONENT* gBombletMesh = nullptr;
float gBombletSpin = 0.0f;

ClusterBomb* BombOf(Process* p) { return static_cast<ClusterBomb*>(p->data); }

// Called each frame once a bomblet's glow is over and again when the bomb ends, so it must stay
// harmless when repeated. Blast and ring are still null in a bomblet that has not exploded.
void DropBombletSprites(ClusterBomblet& b) {
  DropSprite(b.flare);
  DropSprite(b.shadow);
  DropSprite(b.blast);
  DropSprite(b.ring);
}

void BombletExplode(ClusterBomblet& b, const Vec3& groundNormal) {
  uint32_t handle = 0;
  PlayEffect3DAt(&handle, 31, 0, 50, 0, &b.position.x, &gSound3DEffect, nullptr);
  b.exploded = 1;
  b.age = 0.0f;
  b.blast = FxSprite(kSpriteBall, 9);
  PlaceSprite(b.blast, b.position);
  b.ring = FxSprite(kSpritePlane, 5);
  PlaceSprite(b.ring, b.position);
  SpriteAxis(b.ring, groundNormal);
  DropSprite(b.flare);
  // The ground shadow's sprite is reused for the glow, so no new one is made and
  // DropBombletSprites frees it as usual.
  N3D_SetSpriteTexture(b.shadow, GetFxTexture(11));
  N3D_SetSpriteColourRGB(b.shadow, 0.0f, 1.0f, 0.4f);
}

// An armed bomblet: every car within reach is hit and shoved; any of them,
// or a heavy shot passing, sets it off. True when it went off.
bool ArmedBomblet(ClusterBomb* bomb, ClusterBomblet& b) {
  bool triggered = false;
  constexpr uint32_t kCars = kColliderPlayerCar | kColliderComputerCar;
  // The loop does not stop at the first car, so all those in reach are hit in the same frame. The
  // bomblet then explodes and is not tested again, so it hits a car only once. The firing car is
  // not excluded.
  for (Collider* c = FindColliderNear(b.position, kBlastRadius, kCars); c;
       c = FindNextColliderNear(b.position, kBlastRadius, kCars, c)) {
    CarBase* car = FindCarByCollider(c);
    if (!car) continue;
    const Vec3 origin{};
    car->TakeDamage(car->process, bomb->cause, static_cast<float>(bomb->damage), &origin, bomb->attacker);
    LogPlayerHit(bomb->byPlayer, "bomblet", car);
    const Vec3 to = Vec3Sub(b.position, car->body.centre);
    const float l = Vec3Length(to);
    // A car centred exactly on the bomblet has no direction; the zero vector avoids a division by
    // zero.
    const Vec3 unit = l > 0.0f ? Vec3Scale(to, 1.0f / l) : Vec3{};
    const float mass = car->body.shape ? car->body.shape->mass : 0.0f;
    const Vec3 local = WorldToBody(car->body, to);
    // The corner 2 units out on each axis, on the side of the car away from the bomblet; pushing
    // there rather than at the centre also turns the car.
    const Vec3 arm{local.x >= 0.0f ? -2.0f : 2.0f, local.y >= 0.0f ? -2.0f : 2.0f, local.z >= 0.0f ? -2.0f : 2.0f};
    // The push grows with the mass, 5000 for a mass of 700, so light and heavy cars are moved
    // alike.
    PushBody(&car->body, Vec3Add(BodyToWorld(car->body, arm), car->body.origin), Vec3Scale(unit, mass * 5000.0f / 700.0f),
             1.0f);
    triggered = true;
  }
  // Skipped when a car has already set the bomblet off. A shot of mass 30 exactly is still too
  // light.
  for (Collider* c = FindColliderNear(b.position, kBlastRadius, kColliderShot); c && !triggered;
       c = FindNextColliderNear(b.position, kBlastRadius, kColliderShot, c)) {
    const RigidBody* body = GetColliderBody(c);
    if (body && body->shape && body->shape->mass > 30.0f) triggered = true;
  }
  return triggered;
}

void FlyBomblet(ClusterBomb* bomb, ClusterBomblet& b, const CarBase* car) {
  const float dt = gFrameTime;
  // The first call after release launches the bomblet. The flag stays set after the explosion, so
  // it is launched only once.
  if (!b.active) {
    b.active = 1;
    b.age = 0.0f;
    b.position = bomb->dropPoint;
    // The pointer difference is the bomblet's index, which picks its direction. Without a car it
    // starts at rest at the last drop point.
    b.velocity = car ? Vec3Add(car->body.velocity, Vec3Scale(BodyToWorld(car->body, {kEjection[&b - bomb->bomblets][0],
                                                                                        kEjection[&b - bomb->bomblets][1],
                                                                                        kEjection[&b - bomb->bomblets][2]}),
                                                             10.0f))
                     : Vec3{};
    b.flare = FxSprite(kSpriteSpinning, 18);
    SpriteSquare(b.flare, 0.8f);
    b.shadow = FxSprite(kSpritePlane, 17);
    b.groundNormal = {0.0f, 0.0f, 1.0f};
  }
  if (!b.exploded) {
    float value = 0.0f;
    Vec3 wall{};
    if (CastWallRay(b.position, b.velocity, &value, &wall)) b.velocity = Vec3Add(b.velocity, Vec3Scale(wall, 2.0f));
    b.position = Vec3Add(b.position, Vec3Scale(b.velocity, dt));
    b.velocity = Vec3Scale(b.velocity, 1.0f - 0.5f * dt);
    Vec3 n{0.0f, 0.0f, 1.0f};
    float h = GetGroundContact(b.position, &n, &b.groundCache);
    // Without ground below, the bomblet acts as if 10 units up: it keeps falling and its shadow is
    // hidden.
    if (h == kNoGround) h = b.position.z - 10.0f;
    b.groundNormal = n;
    float a = b.position.z - h;
    b.velocity.z -= 20.0f * dt;
    // Below 2 units a lift grows towards the ground against the pull of 20: at 1 unit it is (2 -
    // 1) * 20 = 20 and the two cancel, so the bomblet settles there. Below 0.5 it is set back to
    // 0.5 and its fall stopped.
    if (a < 0.5f) {
      b.velocity.z = 0.0f;
      b.position.z = h + 0.5f;
    } else if (a < 2.0f) {
      b.velocity.z += (2.0f - a) * dt * 20.0f;
    }
    // Measured again because the clamp may have raised the bomblet; the shadow below uses the new
    // height.
    a = b.position.z - h;
    // The car test runs first, so a bomblet that goes off by age alone damages nobody.
    if ((b.age > kArmAge && ArmedBomblet(bomb, b)) || b.age > kBombletLife) {
      BombletExplode(b, n);
      return;
    }
    b.brightness = std::min(1.0f, 2.0f * b.age);
    PlaceSprite(b.flare, b.position);
    N3D_RotateSprite(b.flare, 0.974372f, -0.224951f);
    if (a >= 1.5f) {
      N3D_HideSprite(b.shadow);
    } else {
      N3D_ShowSprite(b.shadow);
      PlaceSprite(b.shadow, {b.position.x, b.position.y, h + 0.1f});
      SpriteAxis(b.shadow, n);
      // The shadow shrinks and strengthens as the bomblet sinks: at 1 unit its size is 2 and its
      // grey 0.25, at 0.5 units 1 and 1.
      SpriteSquare(b.shadow, 2.0f * a);
      N3D_RotateSprite(b.shadow, -0.104528f, 0.994522f);
      SpriteGrey(b.shadow, (1.5f - a) * (1.5f - a));
    }
    b.age += dt;
    return;
  }
  if (b.age < kBlastTime) {
    b.brightness = 1.0f - b.age / kBlastTime;
    const float f = 1.0f - b.age / kBlastTime;
    SpriteSquare(b.blast, (1.0f - f * f * f * f) * 0.75f);
  } else if (b.age <= kGlowTime) {
    b.brightness = 0.0f;
    // The 0.5 is kGlowTime - kBlastTime and must change with them. The blast carries on from 0.75,
    // where the first stage left it, and shrinks to 0.5; blue fades last, so it turns from white
    // to blue.
    const float f = (b.age - kBlastTime) / 0.5f, f4 = f * f * f * f, g = 1.0f - f;
    N3D_SetSpriteColourRGB(b.blast, 1.0f - f, 1.0f - f, 1.0f - f4);
    SpriteSquare(b.blast, (1.0f - f4) * 0.25f + 0.5f);
    N3D_SetSpriteColourRGB(b.shadow, 0.0f, 1.0f - f, 0.4f * (1.0f - f4));
    N3D_SetSpriteColourRGB(b.ring, 0.0f, 0.2f * g, g);
    SpriteSquare(b.ring, 2.0f * (1.0f - g * g));
  } else {
    // Set here too, since one long frame can skip the glow stage.
    b.brightness = 0.0f;
    DropBombletSprites(b);
  }
  b.age += dt;
}

uint32_t ClusterBombFly(Process* p) {
  ClusterBomb* bomb = BombOf(p);
  bomb->timer += gFrameTime;
  const float t = bomb->timer;
  if (t > kBombLife) {
    for (ClusterBomblet& b : bomb->bomblets)
      if (b.active) DropBombletSprites(b);
    DropSprite(bomb->launchFlash);
    // The entry must go before the process is killed, as the drawing follows these pointers. If
    // ClearClusterBombs has already emptied the table the entry no longer matches, and the count
    // is not lowered twice.
    if (bomb->slot >= 0 && gClusterBombs[bomb->slot] == bomb) {
      gClusterBombs[bomb->slot] = nullptr;
      --gLiveBombs;
    }
    ProcessKill(p);
    return 0;
  }
  // The drop point follows the car while it is in the race.
  const CarBase* car = bomb->car.Get();
  if (car && car->record) {
    const float* m = car->record->handling.weaponRearMount;
    bomb->dropPoint = Vec3Add(car->body.centre, BodyToWorld(car->body, {m[0], m[1], m[2]}));
  }
  if (bomb->launchFlash) {
    float length = 2.2f, size = 0.65f;
    // The flash grows for 0.2 s, holds while the bomblets leave, and shrinks from 1.2 to 1.4 s. At
    // 0.1 s and at 1.3 s alike it is 1.65 long and 0.325 wide.
    if (t < 0.2f) {
      const float f = 1.0f - t / 0.2f;
      length = (1.0f - f * f) * 2.2f;
      size = 0.65f * t / 0.2f;
    } else if (t >= 1.2f && t < 1.4f) {
      const float f = (t - 1.2f) / 0.2f;
      length = (1.0f - f * f) * 2.2f;
      size = 0.65f * (1.4f - t) / 0.2f;
    }
    if (t >= 1.4f || !car) {
      DropSprite(bomb->launchFlash);
    } else {
      PlaceSprite(bomb->launchFlash, bomb->dropPoint);
      SpriteAxis(bomb->launchFlash, Vec3Scale(BodyAxis(car->body, 1), -length / 2.0f));
      SpriteSquare(bomb->launchFlash, size);
    }
  }
  bomb->released = BombletsReleased(t);
  // A long frame can release several bomblets at once; they then share this frame's drop point but
  // keep their own directions.
  for (int i = 0; i < bomb->released; ++i) FlyBomblet(bomb, bomb->bomblets[i], car);
  return NextFrame(p);
}

}  // namespace

int32_t BombletsReleased(float timer) {
  // Bomblet i leaves at 0.2 + i / 8 s; never more than the bomb holds.
  if (timer < 0.2f) return 0;
  // At 0.5 s this is trunc(2.4) + 1 = 3: bomblets 0, 1 and 2 are out.
  const int32_t n = static_cast<int32_t>(std::trunc((timer - 0.2f) * 8.0f)) + 1;
  return std::min(n, kBomblets);
}

void PrepareBombletMesh() {
  gBombletMesh = nullptr;
  // The Mob is made only to reach the model's mesh and is destroyed below; the mesh pointer is
  // kept, so the mesh must outlive it.
  Mob* mob = MobCreate(kBombletModel, nullptr, nullptr);
  if (!mob) return;
  N3D_ENTITY* e = GetSlotEntity(mob->slot);
  if (e && !(e->flags & kEntityKindMeshNode)) e = e->link.firstChild;
  N3D_COMPONENT* c = e && (e->flags & kEntityKindMeshNode) ? static_cast<N3D_MESHNODE*>(e)->component : nullptr;
  if (c && c->rangeCount > 0 && c->materials && c->materials[0]) {
    N3D_MATERIAL templ = *c->materials[0];
    templ.device = nullptr;
    // Translucent and glowing: a bomblet's brightness takes it from nothing
    // (not drawn) to full, which only a blend that adds to the frame shows;
    // the modulating blend could only darken the frame, and drew every
    // bomblet as a black shape.
    templ.flags |= 0x1 | GlowBlendFlag();
    N3D_MATERIAL* material = nullptr;
    // If no material can be made, the mesh is still used with its own.
    if (N3D_CreateMaterial(&material, &templ, false)) {
      c->materials[0] = material;
      N3D_UpdateMaterial(material);
    }
    gBombletMesh = c;
  }
  MobDestroy(mob);
}

void ClearClusterBombs() {
  // Only the pointers are forgotten: the records and sprites belong to the bomb processes.
  for (ClusterBomb*& b : gClusterBombs) b = nullptr;
  gLiveBombs = 0;
  gBombletMesh = nullptr;
}

int32_t LiveClusterBombs() { return gLiveBombs; }
N3D_COMPONENT* GetBombletMesh() { return gBombletMesh; }

uint32_t ClusterBombStart(Process* p) {
  CarBase* car = CarOfEffect(p);
  int32_t slot = -1;
  for (int32_t i = 0; i < kClusterBombSlots && slot < 0; ++i)
    if (!gClusterBombs[i]) slot = i;
  auto* bomb = car && slot >= 0 ? static_cast<ClusterBomb*>(ProcessAlloc(p, sizeof(ClusterBomb))) : nullptr;
  if (!bomb) {
    if (car && slot < 0) platform::DebugOutput("ClusterBombStart: all 100 bombs are live; this one is not dropped\n");
    ProcessKill(p);
    return 0;
  }
  // FlyBomblet relies on the zeroes: no bomblet active and no sprite set.
  std::memset(static_cast<void*>(bomb), 0, sizeof *bomb);
  bomb->car = CarRef{};
  bomb->carBody = &car->body;
  bomb->car.Set(car);
  bomb->attacker = GetCarIndex(car);
  bomb->slot = slot;
  bomb->byPlayer = IsCarProcess(car->process) ? 1 : 0;
  gClusterBombs[slot] = bomb;
  ++gLiveBombs;
  bomb->damage = static_cast<int32_t>(GetDamage(POWERUP_CLUSTER_BOMB, false, 100, 0.0f));
  bomb->dropPoint = car->body.centre;
  bomb->launchFlash = FxSprite(kSpriteEllipse, 9);
  // Replaces the firing car, which was the process's data until now; BombOf is valid only from
  // here on.
  p->data = bomb;
  ProcessSetFunction(p, ClusterBombFly);
  return ClusterBombFly(p);
}

void DrawClusterBomblets(N3D_VIEWPORT*) {
  if (gLiveBombs == 0 || !gBombletMesh || !gBombletMesh->triangleSet) return;
  // A sixtieth of a turn per call, so the speed follows the drawn frames and not gFrameTime.
  gBombletSpin += 0.10471976f;
  if (gBombletSpin >= 6.2831853f) gBombletSpin -= 6.2831853f;
  Quat spin;
  QuatRotationZ(spin, gBombletSpin);
  Mat4 m;
  QuatToMatrix4(m, spin);
  Mat3 r;
  QuatToMatrix3(r, spin);
  // The light of the mesh's vertices comes from the camera's position,
  // turned by the spin as a direction: the same for every bomblet.
  float camera[3] = {};
  GetCameraPosition(camera);
  Vec3 d;
  MatTransposeMulVec3(r, d, {camera[0], camera[1], camera[2]});
  N3D_TRIANGLESET* set = gBombletMesh->triangleSet;
  const uint32_t count = set->vertices ? set->vertexCount : 0;
  for (ClusterBomb* bomb : gClusterBombs) {
    if (!bomb) continue;
    for (const ClusterBomblet& b : bomb->bomblets) {
      if (!b.active || b.brightness == 0.0f) continue;
      for (uint32_t i = 0; i < count; ++i) {
        N3D_VERTEX& v = set->vertices[i];
        const float light = std::clamp(-4.0f * (d.x * v.x + d.y * v.y + d.z * v.z), 0.0f, 1.0f);
        // The light is written over the normals of the one shared mesh, so this loop must run for
        // each bomblet just before its draw call.
        v.nx = v.ny = v.nz = b.brightness * light;
      }
      m[12] = b.position.x;
      m[13] = b.position.y;
      m[14] = b.position.z;
      N3D_DrawComponent(gBombletMesh, &m, 0x10000);
    }
  }
}
