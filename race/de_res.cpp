#include "race/de_res.h"

#include <algorithm>

#include "engine/entity.h"
#include "engine/mesh_node.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "physics/collider.h"
#include "race/car.h"
#include "race/car_shadow.h"
#include "race/race_clock.h"
#include "race/scene/object_slots.h"
#include "race/weapon_parts.h"

namespace {

constexpr int kSlotDeResIn = 6, kSlotDeResOut = 7;
constexpr float kDeResStage = 0.6f;
constexpr float kReResFirstStage = 0.8f, kReResSecondStage = 0.4f;
// The shadow fades over 1.2 s across the two stages.
constexpr float kShadowFade = 1.2f;
// The depth-write bit of the render state: off while the car dissolves.
constexpr uint32_t kDepthWriteBit = 0x2;
// A reappearing human car neither pushes nor is pushed by the cars.
constexpr uint32_t kCarContacts = kColliderPlayerCar | kColliderComputerCar;

DeResEffect* EffectOf(Process* p) { return static_cast<DeResEffect*>(p->data); }
bool OwnsLook(const DeResEffect* r, const Process* p) { return GetCarLookProcess(r->car) == p; }

void SetMobsShown(CarBase* car, bool show) {
  if (car->bodyMob) HideGameObject(car->bodyMob, !show);
  for (Mob* wheel : car->wheelMobs)
    if (wheel) HideGameObject(wheel, !show);
}

void OverrideTree(N3D_ENTITY* e, uint32_t on, uint32_t off) {
  for (; e; e = e->link.nextSibling) {
    if (e->flags & kEntityKindMeshNode) e->SetRenderStateOverride(on, off);
    OverrideTree(e->link.firstChild, on, off);
  }
}

// The render-state override on every mesh node of the body and the wheels.
void OverrideCarMeshes(const CarBase* car, uint32_t on, uint32_t off) {
  auto apply = [&](Mob* mob) {
    N3D_ENTITY* e = mob ? GetSlotEntity(mob->slot) : nullptr;
    if (!e) return;
    if (e->flags & kEntityKindMeshNode) e->SetRenderStateOverride(on, off);
    OverrideTree(e->link.firstChild, on, off);
  };
  apply(car->bodyMob);
  for (Mob* wheel : car->wheelMobs) apply(wheel);
}

// The sweep of the stage: the band's parameters from a and the stage's sign.
void Sweep(DeResEffect* r, float a) {
  r->a = a;
  SetDissolveSweep(&r->band, a, r->secondStage ? -1.0f / 3.0f : 1.0f / 3.0f);
}

// A zeroed record for the effect of the process's car; null (the process
// killed) without a car or memory.
DeResEffect* StartEffect(Process* p) {
  auto* car = static_cast<CarBase*>(p->data);
  auto* r = car ? static_cast<DeResEffect*>(ProcessAlloc(p, sizeof(DeResEffect))) : nullptr;
  if (!r) {
    ProcessKill(p);
    return nullptr;
  }
  r->car = car;
  r->body = &car->body;
  p->data = r;
  return r;
}

// The end of either effect: the record is no longer named by any mesh, so
// a node still carrying its word (a newer look took over and left) draws as
// naming none instead of reading freed memory.
uint32_t EndEffect(Process* p, DeResEffect* r) {
  ForgetLookRecord(r);
  ProcessKill(p);
  return 0;
}

uint32_t DeResRun(Process* p);
uint32_t ReResRun(Process* p);

uint32_t DeResEnd(Process* p) {
  DeResEffect* r = EffectOf(p);
  CarBase* car = r->car;
  if (OwnsLook(r, p)) {
    SetCarLookSlots(car, kSlotDeResOut, kSlotDeResOut, 0);
    SetCarLookProcess(car, nullptr);
  }
  SetMobsShown(car, false);
  return EndEffect(p, r);
}

uint32_t DeResRun(Process* p) {
  DeResEffect* r = EffectOf(p);
  CarBase* car = r->car;
  if (!r->secondStage && r->t > kDeResStage) {
    if (OwnsLook(r, p)) {
      SetCarLookSlots(car, kSlotDeResOut, kSlotDeResOut, LookUserData(r));
      OverrideCarMeshes(car, 0, kDepthWriteBit);
    }
    if (Mob* shadow = GetCarShadowMob(car)) HideGameObject(shadow, true);
    car->modelHidden = 1;
    r->t = 0.0f;
    r->secondStage = 1;
  }
  if (r->secondStage && r->t > kDeResStage) return DeResEnd(p);
  const float t = r->t;
  SetCarShadowLevel(car, r->secondStage ? 1.0f - (t + kDeResStage) / kShadowFade : 1.0f - t / kShadowFade);
  Sweep(r, r->secondStage ? 3.0f - 9.0f * (1.0f - 1.5f * t / kDeResStage) : 3.0f - 9.0f * (t / kDeResStage));
  r->t += gFrameTime;
  return NextFrame(p);
}

uint32_t ReResEnd(Process* p) {
  DeResEffect* r = EffectOf(p);
  CarBase* car = r->car;
  car->flags() &= ~kCarReResRunning;
  if (car->IsHuman() && car->collider) AddColliderResponseMask(car->collider, kCarContacts);
  if (OwnsLook(r, p)) {
    SetCarLookSlots(car, CarNormalBodySlot(car), 0, 0);
    SetCarLookProcess(car, nullptr);
  }
  return EndEffect(p, r);
}

uint32_t ReResRun(Process* p) {
  DeResEffect* r = EffectOf(p);
  CarBase* car = r->car;
  if (!r->secondStage && r->t > kReResFirstStage) {
    if (OwnsLook(r, p)) SetCarLookSlots(car, kSlotDeResIn, kSlotDeResIn, LookUserData(r));
    OverrideCarMeshes(car, kDepthWriteBit, 0);
    r->t = 0.0f;
    r->secondStage = 1;
  }
  if (r->secondStage && r->t > kReResSecondStage) return ReResEnd(p);
  const float t = r->t;
  SetCarShadowLevel(car, r->secondStage ? (t + kReResFirstStage) / kShadowFade : t / kShadowFade);
  Sweep(r, r->secondStage ? 3.0f - 9.0f * (1.0f - t / kReResSecondStage) : 3.0f - 9.0f * (t / kReResFirstStage));
  SetMobsShown(car, true);
  if (Mob* shadow = GetCarShadowMob(car)) HideGameObject(shadow, false);
  car->modelHidden = 0;
  r->t += gFrameTime;
  return NextFrame(p);
}

}  // namespace

uint32_t CarDeResStart(Process* p) {
  DeResEffect* r = StartEffect(p);
  if (!r) return 0;
  SetCarLookProcess(r->car, p);
  SetCarLookSlots(r->car, kSlotDeResIn, kSlotDeResIn, RegisterLookRecord(r, &r->car, &r->body));
  ProcessSetFunction(p, DeResRun);
  return DeResRun(p);
}

uint32_t CarReResStart(Process* p) {
  DeResEffect* r = StartEffect(p);
  if (!r) return 0;
  CarBase* car = r->car;
  car->flags() |= kCarReResRunning;
  SetCarLookProcess(car, p);
  if (car->IsHuman() && car->collider) RemoveColliderResponseMask(car->collider, kCarContacts);
  SetCarLookSlots(car, kSlotDeResOut, kSlotDeResOut, RegisterLookRecord(r, &r->car, &r->body));
  ProcessSetFunction(p, ReResRun);
  return ReResRun(p);
}

void DeResTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source) {
  const auto* r = static_cast<const DeResEffect*>(LookRecordOf(gCurrentNodeUserData));
  if (!r) {
    entry->r = entry->g = entry->b = 0.0f;
    return;
  }
  DissolveVertex(entry, source, r->band);
}

void AddDeResCarServices(CarServices* cars) {
  cars->deResStart = CarDeResStart;
  cars->reResStart = CarReResStart;
  cars->shadowAttach = ShadowAttach;
}
