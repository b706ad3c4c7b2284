/*
 * Runs nitro and repair as per-frame processes. Each start function takes the car from the
 * process, gets a record through ProcessAlloc, stores it in p->data, switches the process to its
 * step function and runs the first step at once. The step repeats frame by frame, adding
 * gFrameTime to its timer, until the process is stopped, the car is gone or its time is over. The
 * matching end function drops the sprites before killing the process. NitroFlame adds force to the
 * car's body, while RepairEffect raises its energy.
 */
#include "race/nitro_repair.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/lights.h"
#include "engine/sprites.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/process.h"
#include "physics/rigid_body.h"
#include "race/car.h"
#include "race/car_sparkles.h"
#include "race/race_clock.h"
#include "race/weapon_parts.h"

namespace {

constexpr int kFlames = 6;
constexpr int kPyroSlot = 15;
constexpr float kFlameFade = 1.0f;
constexpr float kRepairTime = 2.0f;
constexpr float kRepairSparklesUntil = 1.5f;
// Index into gRaceSelection.raceWords; that entry scales the push in NitroFlame.
constexpr int kNitroForceWord = 2;

// The row is the ignition stage, the column the flame. Each row keeps the flames of the row before
// and adds one, so the exhaust builds up from one flame to six.
constexpr uint8_t kFlameTable[kFlames][kFlames] = {
    {1, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {1, 0, 1, 0, 1, 0},
    {1, 0, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1},
};

struct NitroEffect {
  CarRef car;
  float timer;
  N3D_LIGHT* light;
  float endTime;  // 0 while the nitro lasts
  N3D_SPRITE* flames[kFlames];
};

struct RepairState {
  CarRef car;
  CarSparkle sparkles[kCarSparkleCount];
  const N3D_TRIANGLESET* mesh;
  float energyPerFrame;
  float timer;
};

bool Stopping(const Process* p) { return (p->wakeBits & PROCESS_STOPPING) != 0; }
uint32_t WaitFrame(Process* p) { return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1); }

uint32_t EndNitro(Process* p, NitroEffect* n) {
  for (N3D_SPRITE*& s : n->flames) DropSprite(s);
  DropLight(n->light);
  ProcessKill(p);
  return 0;
}

uint32_t EndRepair(Process* p, RepairState* r) {
  for (CarSparkle& s : r->sparkles) DropSprite(s.sprite);
  ProcessKill(p);
  return 0;
}

// A player car's low-energy warning stops.
void StopWarning(CarBase* car) {
  if (IsCarProcess(car->process))
    if (Car* player = CarOfProcess(car->process)) StopLowEnergyWarning(player);
}

}  // namespace

float NitroTopSpeed(uint32_t bodyModel) {
  switch (bodyModel) {
    case 21: case 28: case 39: case 50: return 122.22222f;
    case 22: case 29: case 40: case 51: return 126.0f;
    case 23: case 30: case 41: case 52: case 57: return 137.5f;
    default: return 0.0f;
  }
}

// An index out of range gives false instead of reading past the table. Stage 2 shows sprites 0, 2
// and 4.
bool NitroFlameShown(int stage, int sprite) {
  return stage >= 0 && stage < kFlames && sprite >= 0 && sprite < kFlames && kFlameTable[stage][sprite] != 0;
}

uint32_t NitroStart(Process* p) {
  CarBase* car = CarOfEffect(p);
  auto* n = car ? static_cast<NitroEffect*>(ProcessAlloc(p, sizeof(NitroEffect))) : nullptr;
  if (!n) {
    ProcessKill(p);
    return 0;
  }
  // The empty parentheses zero the timer, light and sprite pointers as well as constructing the
  // car reference.
  new (n) NitroEffect();
  ProcessSetOrder(p, 1);
  n->car.Set(car);
  // The flames fan out, each about 30 degrees further round.
  float x = 1.0f, y = 0.0f;
  for (N3D_SPRITE*& s : n->flames) {
    s = FxSprite(kSpriteSpinning, kPyroSlot);
    SpriteSquare(s, 1.0f);
    const float nx = 0.8715574f * x + 0.5f * y;
    const float ny = 0.8715574f * y - 0.5f * x;
    x = nx;
    y = ny;
    N3D_RotateSprite(s, y, x);
  }
  // The car takes the nitro as a hit of no damage: no energy changes, but a
  // computer car leaves its rail for free physics, so that the push acts on
  // its body, and a player's car below its low-energy mark flashes its lamp
  // and sounds its warning as any hit does.
  const Vec3 origin{};
  car->TakeDamage(car->process, POWERUP_NITRO, 0.0f, &origin, GetCarIndex(car));
  n->light = FxLight(1.0f, 1.0f, 0.0f, 5.0f);
  n->endTime = 0.0f;
  p->data = n;
  ProcessSetFunction(p, NitroFlame);
  return NitroFlame(p);
}

uint32_t NitroFlame(Process* p) {
  auto* n = static_cast<NitroEffect*>(p->data);
  CarBase* car = n->car.Get();
  if (Stopping(p) || !car) return EndNitro(p, n);
  // endTime doubles as a flag, so the end is stamped once and later frames keep that time.
  if (car->activePowerUp != POWERUP_NITRO && n->endTime == 0.0f) n->endTime = n->timer;
  if (n->timer - n->endTime > kFlameFade) return EndNitro(p, n);

  const bool lasting = n->endTime == 0.0f;
  // The stage climbs by 15 a second and stops at 5: 0.1 s gives stage 1, and a third of a second
  // gives the full row.
  const int stage = std::min(static_cast<int>(n->timer * 15.0f), kFlames - 1);
  // Only the mount's forward and up offsets are used. Without a record both are 0, which puts
  // flames and light at the body's centre line.
  const float* mount = car->record ? car->record->handling.weaponRearMount : nullptr;
  const float back = mount ? mount[0] : 0.0f, up = mount ? mount[2] : 0.0f;
  RigidBody& body = car->body;
  const Vec3 forward = BodyAxis(body, 0), upAxis = BodyAxis(body, 2);
  const float fade = n->timer - n->endTime;
  if (n->light) {
    n->light->SetRange(lasting ? static_cast<float>(stage) : 5.0f * (1.0f - fade));
    MoveLight(n->light, Vec3Add(body.centre, Vec3Add(Vec3Scale(forward, back), Vec3Scale(upAxis, up))));
  }
  // Once fading, flames smaller than this limit are hidden, so the small ones close to the mount
  // go first. At fade 0.5 the limit is 4; past 0.75 it exceeds 6, the largest size.
  const float shrink = lasting ? 0.0f : fade * 8.0f;
  for (int i = 0; i < kFlames; ++i) {
    N3D_SPRITE* s = n->flames[i];
    // d runs from 0 to 6 in 6/7 s and starts again, the flames one unit apart. At d = 3 the size
    // is 1.5: the sprite sits 0.75 behind the mount, measures 1.3 and has grey 0.75.
    const float d = std::fmod(n->timer * 7.0f + static_cast<float>(i), 6.0f);
    const float size = d * d / 6.0f;
    if (NitroFlameShown(stage, i) && size >= shrink)
      N3D_ShowSprite(s);
    else
      N3D_HideSprite(s);
    PlaceSprite(s, Vec3Add(body.centre, Vec3Add(Vec3Scale(forward, back - 0.5f * size), Vec3Scale(upAxis, up))));
    N3D_RotateSprite(s, 0.957990f, -0.286803f);
    SpriteSquare(s, size / 3.0f + 0.8f);
    SpriteGrey(s, 1.0f - size / 6.0f);
  }
  // The push towards the model's nitro top speed; above it the car slows.
  const float top = car->record ? NitroTopSpeed(car->record->bodyModel) : 0.0f;
  // Only speed along the car's forward axis counts. With top 137.5, a v of 100 gives 37.5 times
  // the strength, a v of 140 gives -2.5 times.
  const float v = Vec3Dot(body.velocity, forward);
  const float strength = static_cast<float>(gRaceSelection.raceWords[kNitroForceWord]);
  RigidBodyAddForce(&body, Vec3Scale(forward, (top - v) * strength));
  RigidBodyIntegrateVelocity(&body, gFrameTime);
  n->timer += gFrameTime;
  return WaitFrame(p);
}

uint32_t RepairStart(Process* p) {
  CarBase* car = CarOfEffect(p);
  auto* r = car ? static_cast<RepairState*>(ProcessAlloc(p, sizeof(RepairState))) : nullptr;
  if (!r) {
    ProcessKill(p);
    return 0;
  }
  new (r) RepairState();
  r->car.Set(car);
  r->mesh = CarBodyLevelMesh(car, 2);
  StartCarSparkles(r->sparkles);
  const int32_t maximum = GetCarMaxEnergy(car);
  // With a maximum of 1000 and a steady frame of 0.05 s this is 12.5 a frame, about 500 over the
  // two seconds.
  r->energyPerFrame = maximum > 0 ? gFrameTime * (static_cast<float>(maximum) / 2.0f) / 2.0f : 0.0f;
  StopWarning(car);
  p->data = r;
  ProcessSetFunction(p, RepairEffect);
  return RepairEffect(p);
}

uint32_t RepairEffect(Process* p) {
  auto* r = static_cast<RepairState*>(p->data);
  CarBase* car = r->car.Get();
  if (Stopping(p) || !car) return EndRepair(p, r);
  if (r->timer > kRepairTime) {
    // A car still at or below a quarter of its energy keeps whatever warning it has.
    if (car->energy > static_cast<float>(GetCarQuarterEnergy(car))) StopWarning(car);
    return EndRepair(p, r);
  }
  const int32_t maximum = GetCarMaxEnergy(car);
  if (maximum > 0) car->energy = std::min(car->energy + r->energyPerFrame, static_cast<float>(maximum));
  const float t0 = r->timer;
  r->timer += gFrameTime;
  for (CarSparkle& s : r->sparkles) StepCarSparkle(s, car->body, r->mesh, t0 <= kRepairSparklesUntil);
  return WaitFrame(p);
}
