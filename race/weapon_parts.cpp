/*
 * Small helpers that a weapon process calls as its shot is set up, moved and let go. The creators
 * return an engine object, the move functions make it follow the shot, and the Drop functions take
 * the caller's pointer by reference and null it, so that no stale pointer stays behind. Cars are
 * reached through CarRef, for one held over several frames, or through FindCarHit, for one touched
 * now.
 */
#include "race/weapon_parts.h"

#include <cstdio>

#include "engine/lights.h"
#include "engine/particles.h"
#include "engine/sprites.h"
#include "engine/text3d.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "math/matrix.h"
#include "physics/collider.h"
#include "platform/debug_output.h"
#include "race/ai_car.h"
#include "race/car.h"
#include "race/effect_textures.h"
#include "race/race_control.h"

void CarRef::Set(CarBase* c) {
  car = c;
  process = c ? c->process : nullptr;
  processType = process ? process->type : 0;
}

CarBase* CarRef::Get() const {
  // The running-order search compares addresses only, so a car that was freed is turned away here,
  // before the next line reads car->process.
  if (!car || !IsInRunningOrder(car)) return nullptr;
  // Once the held address proves to be the car's present process, its fields may be read. The type
  // is compared too, because a process that changed its type no longer counts as the one held. A
  // car held without a process also gives null.
  if (car->process != process || !process || !process->live || process->type != processType) return nullptr;
  return car;
}

bool IsInRunningOrder(const CarBase* car) {
  if (!car) return false;
  const int32_t count = GetRunningOrderCount();
  for (int32_t i = 0; i < count; ++i)
    if (GetCarAtRacePosition(i) == car) return true;
  return false;
}

// The text lives in one static buffer, so the next call overwrites it: use or copy it first, and
// don't name two cars in one print. Numbers count from the process type, so player type 1 is
// "player car 0".
const char* CarLogName(const CarBase* car) {
  static char name[32];
  const Process* p = car ? car->process : nullptr;
  if (IsCarProcess(p))
    std::snprintf(name, sizeof name, "player car %d", static_cast<int>(p->type - 1));
  else if (p && p->type >= kAiCarProcessType && p->type < kAiCarProcessType + 0x10000)
    std::snprintf(name, sizeof name, "computer car %d", static_cast<int>(p->type - kAiCarProcessType));
  else
    std::snprintf(name, sizeof name, "car");
  return name;
}

void LogPlayerHit(bool byPlayer, const char* weapon, const CarBase* victim) {
  if (!byPlayer || !victim) return;
  platform::DebugPrintf("Race: the player's %s hits %s, its energy now %.0f\n", weapon, CarLogName(victim),
                        static_cast<double>(victim->energy));
}

Vec3 BodyAxis(const RigidBody& body, int axis) {
  // Each row of the matrix is a body axis in world directions: axis 1 reads elements 3, 4 and 5.
  return {body.matrix[3 * axis], body.matrix[3 * axis + 1], body.matrix[3 * axis + 2]};
}

Vec3 BodyToWorld(const RigidBody& body, const Vec3& v) {
  Vec3 out;
  // The transpose adds up the axis rows weighted by v, so (1, 0, 0) gives BodyAxis(body, 0). The
  // body's position is not added: this turns directions and offsets only.
  MatTransposeMulVec3(body.matrix, out, v);
  return out;
}

Vec3 WorldToBody(const RigidBody& body, const Vec3& v) {
  Vec3 out;
  Mat3MulVec3(body.matrix, out, v);
  return out;
}

N3D_SPRITE* FxSprite(uint32_t shape, int textureSlot, uint16_t frames) {
  N3D_SPRITE* sprite = N3D_CreateSprite(shape, frames);
  N3D_SetSpriteTexture(sprite, GetFxTexture(textureSlot));
  return sprite;
}

void DropSprite(N3D_SPRITE*& sprite) {
  N3D_DeleteSprite(sprite);
  sprite = nullptr;
}

void PlaceSprite(N3D_SPRITE* sprite, const Vec3& position) { N3D_SetSpritePositionXYZ(sprite, position.x, position.y, position.z); }
void SpriteAxis(N3D_SPRITE* sprite, const Vec3& axis) { N3D_SetSpriteAxisXYZ(sprite, axis.x, axis.y, axis.z); }
void SpriteSquare(N3D_SPRITE* sprite, float halfSize) { N3D_SetSpriteSize(sprite, halfSize, halfSize); }
void SpriteGrey(N3D_SPRITE* sprite, float level) { N3D_SetSpriteColourRGB(sprite, level, level, level); }

N3D_LIGHT* FxLight(float r, float g, float b, float range) {
  N3D_LIGHT* light = nullptr;
  if (!N3D_CreateLight(&light, kLightPoint)) return nullptr;
  const float colour[4] = {r, g, b, 1.0f};
  light->SetColour(colour);
  light->SetRange(range);
  light->falloff = 0;
  return light;
}

void MoveLight(N3D_LIGHT* light, const Vec3& position) {
  if (light) light->SetPosition(&position.x);
}

void DropLight(N3D_LIGHT*& light) {
  if (light) N3D_DestroyEntity(light);
  light = nullptr;
}

void DropEmitter(N3D_EMITTER*& emitter) {
  N3D_StopEmitter(emitter);
  emitter = nullptr;
}

Mob* SoundAnchor() { return MobCreate(-1, nullptr, nullptr); }

void MoveAnchor(Mob* anchor, const Vec3& position) {
  if (!anchor) return;
  anchor->position[0] = position.x;
  anchor->position[1] = position.y;
  anchor->position[2] = position.z;
}

void DropAnchor(Mob*& anchor) {
  if (anchor) MobDestroy(anchor);
  anchor = nullptr;
}

ColliderTouch* FindCarHit(const Collider* collider, const RigidBody* shooter, CarBase** victim) {
  constexpr uint32_t kCars = kColliderPlayerCar | kColliderComputerCar;
  *victim = nullptr;
  if (!collider) return nullptr;
  for (ColliderTouch* t = FindColliderTouch(collider, kCars); t; t = FindNextColliderTouch(collider, t, kCars)) {
    // Touches of the shooter or a stealthed car are passed over rather than ending the search, so
    // a valid car touched at the same time is still found.
    if (t->other && GetColliderBody(t->other) == shooter) continue;
    CarBase* car = FindCarByCollider(t->other);
    if (!car || car->activePowerUp == POWERUP_STEALTH) continue;
    *victim = car;
    return t;
  }
  return nullptr;
}

void PushBody(RigidBody* body, const Vec3& point, const Vec3& force, float step) {
  const Vec3 ownForce = body->force, ownTorque = body->torque;
  // Without this clearing, the frame's own forces would be stepped into the velocities here and
  // again in the body's own step.
  body->force = {};
  body->torque = {};
  RigidBodyAddForceAtPoint(body, point, force);
  RigidBodyIntegrateVelocity(body, step);
  body->force = ownForce;
  body->torque = ownTorque;
}

CarBase* CarOfEffect(Process* p) { return p ? static_cast<CarBase*>(p->data) : nullptr; }

uint32_t NextFrame(Process* p) { return ProcessWait(p, PROCESS_TIMER, 0, 1); }
