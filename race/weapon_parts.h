// What the weapons, the car looks and the car explosion share: checked
// references to cars that may leave the race while a shot still flies, the
// effect sprites, lights and sound anchors they make and let go, the body
// frame of a car, and the search for the car a shot touched. Window thread
// only.
#pragma once

#include <cstdint>

#include "math/vector.h"
#include "physics/rigid_body.h"

struct CarBase;
struct Collider;
struct ColliderTouch;
struct Mob;
struct N3D_EMITTER;
struct N3D_LIGHT;
struct N3D_SPRITE;
struct Process;

// A car held across frames (a missile's target, a blast's victim). The car
// may be removed from the race, wrecked, handed over to a computer driver or
// freed with its process meanwhile: Get answers null from then on, and the
// pointer is only followed once the car is found in the running order with
// the process it had when it was held.
struct CarRef {
  CarBase* car = nullptr;
  Process* process = nullptr;
  int32_t processType = 0;

  void Set(CarBase* c);
  void Clear() { *this = CarRef{}; }
  CarBase* Get() const;
};

bool IsInRunningOrder(const CarBase* car);

// The body's axes (0 forward, 1 side, 2 up) and its frame changes.
Vec3 BodyAxis(const RigidBody& body, int axis);
Vec3 BodyToWorld(const RigidBody& body, const Vec3& v);
Vec3 WorldToBody(const RigidBody& body, const Vec3& v);

// A sprite of the shape with the effect texture of the slot; null when the
// sprite table is full.
N3D_SPRITE* FxSprite(uint32_t shape, int textureSlot, uint16_t frames = 0);
// Deletes the sprite, if any, and forgets it.
void DropSprite(N3D_SPRITE*& sprite);
void PlaceSprite(N3D_SPRITE* sprite, const Vec3& position);
void SpriteAxis(N3D_SPRITE* sprite, const Vec3& axis);
void SpriteSquare(N3D_SPRITE* sprite, float halfSize);
void SpriteGrey(N3D_SPRITE* sprite, float level);

// A point light of the colour and range with the plain falloff, in the
// current viewport; null when none can be made (the shot only loses its
// light).
N3D_LIGHT* FxLight(float r, float g, float b, float range);
void MoveLight(N3D_LIGHT* light, const Vec3& position);
void DropLight(N3D_LIGHT*& light);
// Stops the emitter (it frees itself once its particles died) and forgets it.
void DropEmitter(N3D_EMITTER*& emitter);

// A mob without a model that carries the 3D sounds of a shot.
Mob* SoundAnchor();
void MoveAnchor(Mob* anchor, const Vec3& position);
void DropAnchor(Mob*& anchor);

// The car a shot's collider touched: the first touch of a car whose body is
// not the shooter's, that is in the running order and is not stealthed.
// Null when none.
ColliderTouch* FindCarHit(const Collider* collider, const RigidBody* shooter, CarBase** victim);

// A push that moves only the body it is meant for: the body's own forces
// and torques of the frame are set aside, the force applied at the world
// point is stepped into the velocities, and the set-aside accumulators come
// back for the body's own step.
void PushBody(RigidBody* body, const Vec3& point, const Vec3& force, float step);

// How the log names a car: "player car N" or "computer car N" by its
// process, "car" when it has none.
const char* CarLogName(const CarBase* car);
// Logs a hit by a player's weapon on a car with the energy the car has left
// (nothing for a computer car's weapon).
void LogPlayerHit(bool byPlayer, const char* weapon, const CarBase* victim);

// The car a weapon process was started for (its data on entry).
CarBase* CarOfEffect(Process* p);

// Waits for the next frame.
uint32_t NextFrame(Process* p);
