/*
 * Keeps a flat quad on the ground under a car by means of a process that runs beside it. The
 * process starts with the car as its data; its first run creates the quad, replaces the data with
 * a ShadowRecord and switches to the per-frame function. Each later run first places the quad from
 * the car's body and the ground below, then decides whether it shows. Other code reaches the quad
 * through the car's companion process, so it finds none until that first run is done.
 */
#include "race/car_shadow.h"

#include <cmath>

#include "engine/component.h"
#include "engine/entity.h"
#include "engine/mesh_node.h"
#include "engine/triangle_set.h"
#include "kernel/process.h"
#include "math/quaternion.h"
#include "physics/ground_grid.h"
#include "platform/debug_output.h"
#include "race/car.h"
#include "race/race_camera.h"
#include "race/race_control.h"
#include "race/scene/object_slots.h"

namespace {

constexpr int32_t kShadowModel = 12;
constexpr int32_t kShadowProcessType = -1;
// The quad floats this far above the ground.
constexpr float kShadowLift = 0.35f;
// Shown within 100 units of the camera's listener in the ground plane.
constexpr float kShadowRangeSquared = 10000.0f;

// The process function tells what the data pointer holds: the car before the first run, the record
// afterwards. Without this test a car could be read as a record.
ShadowRecord* RecordOf(const Process* p) {
  return p && p->function == ShadowRun ? static_cast<ShadowRecord*>(p->data) : nullptr;
}

N3D_TRIANGLESET* ShadowVertices(Mob* mob) {
  N3D_ENTITY* e = mob ? GetSlotEntity(mob->slot) : nullptr;
  if (!e || !(e->flags & kEntityKindMeshNode)) return nullptr;
  N3D_COMPONENT* c = static_cast<N3D_MESHNODE*>(e)->component;
  return c && c->triangleSet && c->triangleSet->vertices ? c->triangleSet : nullptr;
}

void Show(Mob* mob, bool show) { HideGameObject(mob, !show); }

}  // namespace

void ShadowAttach(CarBase* car) {
  if (!car) return;
  Process* p = ProcessCreate(kShadowProcessType, ShadowStart);
  if (!p) {
    // Static, so the message appears once however many cars fail; the car's companion is left as
    // it was.
    static bool logged = false;
    if (!logged) platform::DebugOutput("A car has no shadow: the process pool is full\n");
    logged = true;
    return;
  }
  p->data = car;
  car->companion = p;
}

void ShadowHandOver(CarBase* record, CarBase* car) {
  if (!record || !car) return;
  if (Process* p = record->companion) {
    if (ShadowRecord* r = RecordOf(p)) {
      r->car = record;
      r->bodyMob = record->bodyMob;
    } else if (p->function == ShadowStart) {
      p->data = record;  // not started yet: it starts with the record
    }
  }
  car->companion = nullptr;
}

void RemoveCarShadow(CarBase* car) {
  if (!car || !car->companion) return;
  // The Mob goes first, since the record naming it lives in the process's memory. A process that
  // has not started has no record and is only killed.
  if (ShadowRecord* r = RecordOf(car->companion)) MobDestroy(r->shadow);
  ProcessKill(car->companion);
  car->companion = nullptr;
}

Mob* GetCarShadowMob(const CarBase* car) {
  const ShadowRecord* r = car ? RecordOf(car->companion) : nullptr;
  return r ? r->shadow : nullptr;
}

void SetCarShadowLevel(const CarBase* car, float g) {
  N3D_TRIANGLESET* set = ShadowVertices(GetCarShadowMob(car));
  if (!set) return;
  // The prelit quad takes its colour from the normal fields, so the level is written there.
  for (uint32_t i = 0; i < set->vertexCount; ++i) set->vertices[i].nx = set->vertices[i].ny = set->vertices[i].nz = g;
}

uint32_t ShadowStart(Process* p) {
  auto* car = static_cast<CarBase*>(p->data);
  auto* r = car ? static_cast<ShadowRecord*>(ProcessAlloc(p, sizeof(ShadowRecord))) : nullptr;
  if (!r) {
    // Cleared only if the car still names this process, so another companion is not lost.
    if (car && car->companion == p) car->companion = nullptr;
    ProcessKill(p);
    return 0;
  }
  r->shadow = MobCreate(kShadowModel, nullptr, nullptr);
  r->car = car;
  r->bodyMob = car->bodyMob;
  p->data = r;
  // Lit once: the quad shows its vertices' own colour, which the de-res and
  // re-res fade.
  if (Mob* mob = r->shadow) {
    if (ObjectSlot* slot = GetObjectSlot(mob->slot); slot && slot->node) slot->node->flags |= kEntityPrelit;
    if (N3D_ENTITY* quad = GetSlotEntity(mob->slot)) quad->flags |= kEntityPrelit;
  }
  ProcessSetFunction(p, ShadowRun);
  // After the cars have moved.
  ProcessSetOrder(p, 1);
  return ProcessWait(p, PROCESS_TIMER, 0, 1);
}

uint32_t ShadowRun(Process* p) {
  ShadowRecord* r = RecordOf(p);
  Mob* shadow = r ? r->shadow : nullptr;
  if (!shadow) return ProcessWait(p, PROCESS_TIMER, 0, 1);
  const bool grounded = ShadowUpdate(r);
  const Mob* listener = GetCameraListener();
  const CarBase* viewed = GetPlayerCar();
  if (!listener || !grounded) {
    // This hides the viewed car's shadow too.
    Show(shadow, false);
  } else if (viewed && viewed != r->car) {
    // The viewed car's shadow goes with the car (the race camera).
    const float dx = listener->position[0] - shadow->position[0];
    const float dy = listener->position[1] - shadow->position[1];
    // Squared distances, height ignored: offsets of 60 and 80 give exactly 10000 and hide the
    // shadow. In range, a car with a hidden model leaves the shadow's state unchanged.
    if (dx * dx + dy * dy >= kShadowRangeSquared)
      Show(shadow, false);
    else if (!r->car->modelHidden)
      Show(shadow, true);
  }
  return ProcessWait(p, PROCESS_TIMER, 0, 1);
}

bool ShadowUpdate(ShadowRecord* r) {
  Mob* shadow = r->shadow;
  const RigidBody& body = r->car->body;
  const Vec3 P = body.centre;
  Vec3 n{0.0f, 0.0f, 1.0f};
  const float h = GetGroundContact(P, &n, &r->groundCache);
  // Returns before any write, so the shadow keeps its last pose.
  if (h == kNoGround) return false;

  // Tilted onto the ground: about n x up by the angle between them.
  Quat tilt{1.0f, 0.0f, 0.0f, 0.0f};
  // For a unit normal the length of k is the sine of the slope angle: (0.6, 0, 0.8) gives k = (0,
  // -0.6, 0) and about 36.9 degrees. Level ground gives length 0 and keeps the identity, avoiding
  // a division by zero; fmin keeps rounding from pushing asin out of its domain.
  const Vec3 k{n.y, -n.x, 0.0f};
  const float length = std::sqrt(k.x * k.x + k.y * k.y);
  if (length > 0.0f) QuatFromAxisAngle(tilt, {k.x / length, k.y / length, 0.0f}, std::asin(std::fmin(length, 1.0f)));
  // Turned with the car's forward axis.
  const float psi = std::atan2(-body.matrix[1], body.matrix[0]);
  // Only the heading is taken from the car: forward (0, 1, 0) gives psi = -pi/2. Its pitch and
  // roll do not tip the shadow.
  Quat turn, q;
  QuatRotationZ(turn, psi);
  QuatMul(q, turn, tilt);

  shadow->orientation[0] = q.w;
  shadow->orientation[1] = q.x;
  shadow->orientation[2] = q.y;
  shadow->orientation[3] = q.z;
  shadow->position[0] = P.x;
  shadow->position[1] = P.y;
  shadow->position[2] = h + kShadowLift;
  return true;
}
