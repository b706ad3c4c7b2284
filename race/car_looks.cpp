/*
 * Gives a car its passing surface looks: shield, antimatter, respawn glow and stealth. Each look
 * is a process whose data is its record; it puts the car's body and wheels on an effect slot and
 * goes through its phases by changing the process's function. A number in the mesh nodes' user
 * data leads the TexGen functions near the end back to the record, so the process writes the
 * values and the vertex code reads them. The car's lookProcess names the look that came last, and
 * the built-in looks change slots after their start only while they still own it. A record has to
 * be registered before its number goes onto the meshes and forgotten when its process ends.
 */
#include "race/car_looks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/component.h"
#include "engine/device/device_api.h"
#include "engine/effect_slots.h"
#include "engine/entity.h"
#include "engine/lights.h"
#include "engine/mesh_node.h"
#include "engine/sprites.h"
#include "engine/texture.h"
#include "engine/triangle_set.h"
#include "engine/vertex_cache.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "math/random.h"
#include "physics/collider.h"
#include "platform/debug_output.h"
#include "race/ai_car.h"
#include "race/car.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "race/weapon_parts.h"
#include "sound/audio_front.h"

// Texture offsets from 0 up to 1, worked out from the race time alone, so cars wearing the same
// look scroll in step.
float gShieldScroll = 0.0f;
float gAntimatterScroll = 0.0f;
float gStealthScroll = 0.0f;

namespace {

// The respawn glow shares the antimatter pair, and the stealth dissolve slot goes on body and
// wheels alike.
constexpr int kShieldBodySlot = 3, kShieldWheelSlot = 11;
constexpr int kAntimatterBodySlot = 5, kAntimatterWheelSlot = 10;
constexpr int kStealthBodySlot = 4, kStealthWheelSlot = 8, kStealthDissolveSlot = 9;
constexpr int kArcSegments = 8;
// The square of 6, compared with a squared distance so that no root is needed.
constexpr float kContactDistanceSquared = 36.0f;

// DissolveVertex reads this at a vertex's index modulo 32 and again eight places on, so the length
// and that 32 must change together.
constexpr uint8_t kJitter[32] = {1, 1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1,
                                 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0};

struct Arc {
  N3D_SPRITE* segments[kArcSegments];
  Vec3 control[2];
  // Runs from 0 to 1 over one bolt; a value above 1 makes UpdateArc draw a new bolt.
  float phase;
  float rate;
  float width;
  // Indices are kept, not positions, so that the ends follow both cars as they move.
  uint32_t sourceVertex;
  uint32_t targetVertex;
  N3D_SPRITE* end;
  Vec3 push;
};

// The shield's, the antimatter's and the respawn glow's record.
struct GlowLook {
  // Both pointers are registered by address, because HandOverCarLooks rewrites them in place when
  // another car takes over the look.
  RigidBody* carBody;
  CarBase* car;
  // Seconds within the present phase; it goes back to 0 when the glow starts to fade or to
  // discharge.
  float timer;
  float vScale;
  float level;
  N3D_LIGHT* light;
  // Asked again through Get each frame, since the struck car can leave the race in the middle of
  // the discharge.
  CarRef victim;
  Arc arcs[2];
  int32_t kind;  // the power-up it lasts for; 0 the respawn glow
};

struct StealthLook {
  float timer;
  RigidBody* carBody;
  CarBase* car;
  DissolveBand band;
  float ramp;
  float wheelV;
  float bodyVScale;
};

// The records the mesh nodes' user data name: word i + 1 is entry i. Each
// look's record also gives where it holds its car, so that a car handed to a
// computer driver takes its looks along.
constexpr int kLookEntries = 64;
void* gLookRecords[kLookEntries] = {};
struct LookCar {
  CarBase** car;
  RigidBody** body;
};
LookCar gLookCars[kLookEntries] = {};

// Takes the first free entry. With all 64 in use it returns 0, the same word as no look, and the
// TexGen functions then leave the vertices alone.
uint32_t Register(void* record, LookCar car = {}) {
  for (int i = 0; i < kLookEntries; ++i)
    if (!gLookRecords[i]) {
      gLookRecords[i] = record;
      gLookCars[i] = car;
      return static_cast<uint32_t>(i + 1);
    }
  return 0;
}

void Unregister(const void* record) {
  for (int i = 0; i < kLookEntries; ++i)
    if (gLookRecords[i] == record) {
      gLookRecords[i] = nullptr;
      gLookCars[i] = LookCar{};
    }
}

// Every car, player or computer, keeps the process that owns its look.
void SetLookProcess(CarBase* car, Process* p) { car->lookProcess = p; }

// False once a later look has taken the car, which tells the older process to leave the slots as
// they are.
bool OwnsLook(const CarBase* car, const Process* p) { return GetCarLookProcess(car) == p; }

// Only a player's car has a normal slot of its own; a computer car gets 0.
int NormalBodySlot(const CarBase* car) {
  if (IsCarProcess(car->process))
    if (Car* player = CarOfProcess(car->process)) return player->normalBodySlot;
  return 0;
}

// Walks the siblings of the entity it is given as well as the children, so callers pass a first
// child; passing the body itself would mark its neighbours too.
void ForMeshNodes(N3D_ENTITY* e, uint32_t userData) {
  for (; e; e = e->link.nextSibling) {
    if (e->flags & kEntityKindMeshNode) static_cast<N3D_MESHNODE*>(e)->userData = userData;
    ForMeshNodes(e->link.firstChild, userData);
  }
}

// The body's slot entity: a group over mesh nodes, or a mesh node.
N3D_ENTITY* BodyEntity(const CarBase* car) { return car->bodyMob ? GetSlotEntity(car->bodyMob->slot) : nullptr; }

// An entity that is neither a LOD group nor a mesh node keeps its slot, though the nodes below it
// still get the user data.
void SetBodyLook(const CarBase* car, int slot, uint32_t userData) {
  N3D_ENTITY* e = BodyEntity(car);
  if (!e) return;
  if (e->flags & kEntityKindLodGroup)
    N3D_SetLodGroupEffectSlot(static_cast<N3D_LODGROUP*>(e), slot);
  else if (e->flags & kEntityKindMeshNode)
    N3D_SetMeshNodeEffectSlot(static_cast<N3D_MESHNODE*>(e), slot);
  if (e->flags & kEntityKindMeshNode) static_cast<N3D_MESHNODE*>(e)->userData = userData;
  ForMeshNodes(e->link.firstChild, userData);
}

void SetWheelLook(const CarBase* car, int slot, uint32_t userData) {
  for (Mob* wheel : car->wheelMobs) {
    N3D_ENTITY* e = wheel ? GetSlotEntity(wheel->slot) : nullptr;
    if (!e) continue;
    if (e->flags & kEntityKindMeshNode) {
      N3D_SetMeshNodeEffectSlot(static_cast<N3D_MESHNODE*>(e), slot);
      static_cast<N3D_MESHNODE*>(e)->userData = userData;
    } else if (e->flags & kEntityKindLodGroup) {
      N3D_SetLodGroupEffectSlot(static_cast<N3D_LODGROUP*>(e), slot);
    }
    ForMeshNodes(e->link.firstChild, userData);
  }
}

// The car's normal look back, when this process still owns it.
void RestoreLook(CarBase* car, Process* p, const void* record) {
  // The record is forgotten whether or not the look is still owned. If a later look has the car,
  // its slots and user data are already on the meshes and must stay.
  Unregister(record);
  if (!OwnsLook(car, p)) return;
  SetBodyLook(car, NormalBodySlot(car), 0);
  SetWheelLook(car, 0, 0);
  SetLookProcess(car, nullptr);
}

// The cast is unchecked: it holds only because SetBodyLook and SetWheelLook set the slot and the
// user data together, so a slot's TexGen meets its own kind of record.
template <typename T>
T* LookOf(uint32_t word) {
  return static_cast<T*>(LookRecordOf(word));
}

// The body mesh's vertices, for the arcs' ends.
const N3D_TRIANGLESET* BodyVertices(const CarBase* car) {
  N3D_ENTITY* e = BodyEntity(car);
  // For a group only the first child is looked at, and it has to be a mesh node.
  if (e && !(e->flags & kEntityKindMeshNode)) e = e->link.firstChild;
  if (!e || !(e->flags & kEntityKindMeshNode)) return nullptr;
  const N3D_COMPONENT* c = static_cast<N3D_MESHNODE*>(e)->component;
  return c && c->triangleSet && c->triangleSet->vertices ? c->triangleSet : nullptr;
}

// A vertex facing upwards (normal height at least 0.7) after up to 20 draws.
uint32_t UpwardVertex(const CarBase* car) {
  const N3D_TRIANGLESET* set = BodyVertices(car);
  const uint32_t count = set ? set->vertexCount : 0;
  uint32_t index = RandomVertexIndex(RandB(), count);
  // If none of the redraws faces upwards the last index stands. A mesh without vertices gives 0,
  // which VertexInWorld turns into the body centre.
  for (int i = 0; i < 20 && count && set->vertices[index].nz < 0.7f; ++i) index = RandomVertexIndex(RandB(), count);
  return index;
}

// The vertex in the world; the body centre for a mesh without it.
Vec3 VertexInWorld(const CarBase* car, uint32_t index) {
  const N3D_TRIANGLESET* set = BodyVertices(car);
  if (!set || index >= set->vertexCount) return car->body.centre;
  const N3D_VERTEX& v = set->vertices[index];
  return Vec3Add(BodyToWorld(car->body, {v.x, v.y, v.z}), car->body.origin);
}

// Whole numbers from 0 to 99.
float Percent(uint32_t r) { return static_cast<float>(r % 100); }
// Whole numbers from -100 to 99; the remainder is taken before the cast, so a large unsigned draw
// cannot upset the range.
float Signed(uint32_t r) { return static_cast<float>(static_cast<int32_t>(r % 200) - 100); }

// The texture closes in from a wide spread while the brightness rises. At 0.5 s vScale is 0.3 and
// level 0.75; at 1 s both formulas arrive at the steady 0.15 and 1, so there is no jump.
void FadeIn(GlowLook* g) {
  g->timer += gFrameTime;
  if (g->timer < 1.0f) {
    g->vScale = 0.15f / g->timer;
    g->level = (2.0f - g->timer) * g->timer;
  } else {
    g->vScale = 0.15f;
    g->level = 1.0f;
  }
}

// The palette shift of the shield or the antimatter texture.
void ShiftPalette(N3D_TEXTURE* destination, const N3D_TEXTURE* source, bool swapRedBlue, int shift) {
  // The two palettes must be different memory: with a positive shift the loop would otherwise read
  // entries it had already overwritten.
  if (!gEffectTexturesPalettised || !destination || !source || !destination->palette || !source->palette) return;
  uint8_t* out = destination->palette;
  const uint8_t* in = source->palette;
  for (int i = 0; i < 256; ++i) {
    // A shift of 64 makes entries 0 to 63 black and gives entry 64 the source's entry 0; a shift
    // of -32 makes entries 224 to 255 white.
    const int from = i - shift;
    uint8_t rgb[3] = {0, 0, 0};
    if (from >= 256) {
      rgb[0] = rgb[1] = rgb[2] = 255;
    } else if (from >= 0) {
      std::memcpy(rgb, in + 4 * from, 3);
      if (swapRedBlue) std::swap(rgb[0], rgb[2]);
    }
    // Three bytes of the four are written, so the fourth byte of each entry keeps its value.
    std::memcpy(out + 4 * i, rgb, 3);
  }
  // The device is given the changed palette only if the texture has an entry there and the device
  // offers the call.
  if (destination->paletteEntry && gDeviceApi.ReloadPalette) gDeviceApi.ReloadPalette(destination->paletteEntry);
  static bool logged = false;
  if (!logged) platform::DebugOutput("Race: the palette pulse of the shield and antimatter looks runs\n");
  logged = true;
}

void Animate(bool antimatter) {
  const double t = gRaceTime;
  // The fractional part, so the scroll wraps about every 0.19 s; it is worked out in double so
  // that a long race does not make it coarse.
  const float scroll = static_cast<float>(t * 150.0 / 29.0 - std::floor(t * 150.0 / 29.0));
  // Swings between -32 and 64 about every 1.6 s.
  const int shift = static_cast<int>(std::trunc(std::sin(4.0 * t) * 48.0 + 16.0));
  if (antimatter) {
    gAntimatterScroll = scroll;
    ShiftPalette(gAntimatterTexture, gShieldTexture, true, shift);
  } else {
    gShieldScroll = scroll;
    ShiftPalette(gShieldTexture, gShieldPaletteCopy, false, shift);
  }
}

void ShieldAnimate() { Animate(false); }
void AntimatterAnimate() { Animate(true); }

uint32_t GlowFade(Process* p);
uint32_t GlowRun(Process* p);
uint32_t AntimatterDischarge(Process* p);

GlowLook* GlowOf(Process* p) { return static_cast<GlowLook*>(p->data); }

// Wrecked from the hit that took its last energy (a computer car being put
// back carries the mark too, and is no wreck).
bool IsWreck(const CarBase* car) { return (car->flags() & (kCarWrecked | kCarRespawning)) == kCarWrecked; }

bool GlowEnded(const GlowLook* g) {
  if (g->kind == 0) {
    // A car handed to a computer driver keeps no respawn counter.
    const Car* player = IsCarProcess(g->car->process) ? CarOfProcess(g->car->process) : nullptr;
    // The glow also ends when the process no longer belongs to the player's car that the record
    // names.
    return !player || player != g->car || player->alignmentCounter < 60;
  }
  return g->car->activePowerUp != g->kind;
}

void DropArcs(GlowLook* g) {
  for (Arc& a : g->arcs) {
    for (N3D_SPRITE*& s : a.segments) DropSprite(s);
    DropSprite(a.end);
  }
  DropLight(g->light);
}

// The record is the process's own allocation, so everything that reads it comes before
// ProcessKill.
uint32_t GlowEnd(Process* p) {
  GlowLook* g = GlowOf(p);
  DropArcs(g);
  RestoreLook(g->car, p, g);
  ProcessKill(p);
  return 0;
}

uint32_t StartGlow(Process* p, int32_t kind) {
  CarBase* car = CarOfEffect(p);
  auto* g = car ? static_cast<GlowLook*>(ProcessAlloc(p, sizeof(GlowLook))) : nullptr;
  if (!g) {
    ProcessKill(p);
    return 0;
  }
  // Zeroed memory gives a timer of 0 and null sprites and light; the CarRef then gets its own
  // default value.
  std::memset(static_cast<void*>(g), 0, sizeof *g);
  g->victim = CarRef{};
  g->carBody = &car->body;
  g->car = car;
  g->kind = kind;
  p->data = g;
  // From here on an older look on this car fails OwnsLook, so its ending cannot take off the slots
  // set below.
  SetLookProcess(car, p);
  const uint32_t word = Register(g, {&g->car, &g->carBody});
  const bool shield = kind == POWERUP_SHIELD;
  SetBodyLook(car, shield ? kShieldBodySlot : kAntimatterBodySlot, word);
  SetWheelLook(car, shield ? kShieldWheelSlot : kAntimatterWheelSlot, word);
  const ProcessFunction run = kind == 0 ? RespawnGlowRun : GlowRun;
  ProcessSetFunction(p, run);
  // The first step runs at once, because a zeroed record would give the TexGen functions a level
  // and vScale of 0.
  run(p);
  return NextFrame(p);
}

// Antimatter's damage to the car it strikes (counted for the race's log
// should a wreck ever strike).
void Strike(GlowLook* g, CarBase* victim, float amount) {
  if (IsWreck(g->car)) CountWreckStrike();
  victim->TakeDamage(victim->process, POWERUP_ANTIMATTER, amount, &victim->body.centre, GetCarIndex(g->car));
}

// Antimatter: the first car in the running order within 6 of the carrier.
CarBase* AntimatterContact(GlowLook* g) {
  const CarBase* car = g->car;
  // One collider is fetched, with the car's own left out, and only then measured; if that car is 6
  // or more away there is no contact this frame.
  Collider* c = FindNearestCollider(car->body.centre, kColliderPlayerCar | kColliderComputerCar, car->collider, nullptr);
  CarBase* other = c ? FindCarByCollider(c) : nullptr;
  if (!other || other == car) return nullptr;
  const Vec3 d = Vec3Sub(other->body.centre, car->body.centre);
  return Vec3Dot(d, d) < kContactDistanceSquared ? other : nullptr;
}

uint32_t GlowRun(Process* p) {
  GlowLook* g = GlowOf(p);
  // A wreck shows no power-up.
  if (IsWreck(g->car)) return GlowEnd(p);
  // The next phase is called directly as well as installed, so no frame passes between the two.
  if (GlowEnded(g)) {
    g->timer = 0.0f;
    ProcessSetFunction(p, GlowFade);
    return GlowFade(p);
  }
  if (g->kind == POWERUP_ANTIMATTER) {
    if (CarBase* victim = AntimatterContact(g)) {
      g->victim.Set(victim);
      // The contact itself carries no damage; AntimatterDischarge deals it over the following
      // second.
      Strike(g, victim, 0.0f);
      for (Arc& a : g->arcs) {
        // Above 1, so the first UpdateArc draws the ends, width and rate, which are still zero
        // here.
        a.phase = 2.0f;
        for (N3D_SPRITE*& s : a.segments) s = FxSprite(kSpriteCylinder, 25);
        a.end = FxSprite(kSpriteBall, 11);
        SpriteSquare(a.end, 0.5f);
      }
      g->light = FxLight(1.0f, 1.0f, 0.0f, 15.0f);
      g->timer = 0.0f;
      ProcessSetFunction(p, AntimatterDischarge);
      return AntimatterDischarge(p);
    }
  }
  FadeIn(g);
  // The respawn glow goes the antimatter way here too.
  if (g->kind == POWERUP_SHIELD) ShieldAnimate(); else AntimatterAnimate();
  return NextFrame(p);
}

// FadeIn's course in reverse over half a second: at 0.25 s f is 0.5, vScale 0.3 and level 0.75.
// The test on the timer comes first, so f stays below 1 and the division never meets 0.
uint32_t GlowFade(Process* p) {
  GlowLook* g = GlowOf(p);
  if (g->timer >= 0.5f) return GlowEnd(p);
  const float f = g->timer / 0.5f;
  g->vScale = 0.15f / (1.0f - f);
  g->level = 1.0f - f * f;
  g->timer += gFrameTime;
  if (g->kind == POWERUP_SHIELD) ShieldAnimate(); else AntimatterAnimate();
  return NextFrame(p);
}

void UpdateArc(GlowLook* g, Arc& a, CarBase* victim) {
  a.phase += gFrameTime * a.rate;
  if (a.phase > 1.0f) {
    a.phase = 0.0f;
    for (Vec3& c : a.control) c = {Signed(RandA()) * 0.12f, Signed(RandA()) * 0.12f, Signed(RandA()) * 0.12f};
    a.control[0].z -= 2.0f;
    a.control[1].z += 2.0f;
    // One bolt lasts between 0.2 and about 0.8 s.
    a.rate = 1.0f / (Percent(RandA()) * 0.006f + 0.2f);
    a.width = Percent(RandA()) * 0.003f + 0.06f;
    for (N3D_SPRITE* s : a.segments) SpriteSquare(s, a.width);
    a.sourceVertex = UpwardVertex(g->car);
    a.targetVertex = UpwardVertex(victim);
    // A point in the victim's own axes, up to 3 to either side in x, 2 in y and up to about 1.5
    // up; it stays the same for the life of the bolt.
    a.push = {Percent(RandA()) * 0.06f - 3.0f, Percent(RandA()) * 0.04f - 2.0f, Percent(RandA()) * 0.015f};
  }
  const Vec3 A = VertexInWorld(g->car, a.sourceVertex);
  const Vec3 B = VertexInWorld(victim, a.targetVertex);
  const float mass = victim->body.shape ? victim->body.shape->mass : 0.0f;
  // Pushes downwards, hardest when the bolt is new and fading to nothing at phase 1. It grows with
  // the mass so that heavy and light cars are pressed alike; a body without a shape gets 0.
  PushBody(&victim->body, Vec3Add(BodyToWorld(victim->body, a.push), victim->body.origin),
           {0.0f, 0.0f, -2.0f * (1.0f - a.phase) * mass}, gFrameTime);
  const Vec3 AB = Vec3Sub(B, A);
  const Vec3 r1{Percent(RandA()) * 0.01f, Percent(RandA()) * 0.01f, Percent(RandA()) * 0.01f};
  const Vec3 r2{Percent(RandA()) * 0.01f, Percent(RandA()) * 0.01f, Percent(RandA()) * 0.01f};
  Vec3 c1 = Vec3Add(Vec3Add(AB, r1), a.control[0]);
  Vec3 c2 = Vec3Add(Vec3Add(AB, r2), a.control[1]);
  // Grows from 0 to 10 over the bolt, 3.75 at phase 0.5. Raising the first tangent and lowering
  // the second makes the arc rise higher as it ages.
  const float bulge = (a.phase + 1.0f) * a.phase * 5.0f;
  c1.z += bulge;
  c2.z -= bulge;
  // The coefficients of a cubic that leaves A with tangent c1 and reaches B with tangent c2. At s
  // = 1 the terms c1, k2 and k3 add up to AB, so the curve ends on the victim whatever the random
  // parts are.
  const Vec3 k2 = Vec3Sub(Vec3Sub(Vec3Scale(AB, 3.0f), Vec3Scale(c1, 2.0f)), c2);
  const Vec3 k3 = Vec3Add(Vec3Add(Vec3Scale(AB, -2.0f), c1), c2);
  Vec3 points[kArcSegments + 1];
  for (int i = 0; i <= kArcSegments; ++i) {
    float s = static_cast<float>(i) / 8.0f;
    // Moves the inner points by at most 0.05 against a spacing of 0.125, so neighbours never
    // change order; the two end points stay on the cars.
    if (i > 0 && i < kArcSegments) s += Signed(RandA()) * 0.01f / 8.0f * 0.4f;
    if (i == kArcSegments) s = 1.0f;
    points[i] = Vec3Add(Vec3Add(A, Vec3Scale(c1, s)), Vec3Add(Vec3Scale(k2, s * s), Vec3Scale(k3, s * s * s)));
  }
  const float blue = Percent(RandA()) * 0.01f;
  for (int i = 1; i <= kArcSegments; ++i) {
    const Vec3 back = Vec3Sub(points[i - 1], points[i]);
    const float l = Vec3Length(back);
    // Two points that coincide have no direction, and a zero vector avoids the division by 0.
    const Vec3 d = l > 0.0f ? Vec3Scale(back, 1.0f / l) : Vec3{};
    N3D_SPRITE* s = a.segments[i - 1];
    // Each piece is placed one width beyond its point and its axis made two widths longer, so that
    // neighbouring pieces overlap at the bends.
    PlaceSprite(s, Vec3Sub(points[i], Vec3Scale(d, a.width)));
    SpriteAxis(s, Vec3Add(back, Vec3Scale(d, a.width / 0.5f)));
    N3D_SetSpriteColourRGB(s, 1.0f, 1.0f, blue);
  }
  PlaceSprite(a.end, points[kArcSegments]);
}

uint32_t AntimatterDischarge(Process* p) {
  GlowLook* g = GlowOf(p);
  CarBase* victim = g->victim.Get();
  // A wreck strikes no more.
  if (g->timer >= 1.0f || !victim || IsWreck(g->car)) {
    // Checked first because the car may have taken another power-up meanwhile, which must not be
    // cancelled. A computer car skips the player's sound and cancelling and only has the field
    // cleared.
    if (g->car->activePowerUp == POWERUP_ANTIMATTER) {
      if (IsCarProcess(g->car->process))
        if (Car* player = CarOfProcess(g->car->process)) {
          PowerUpSound(player, POWERUP_ANTIMATTER, false);
          CancelPowerUp(player);
        }
      g->car->activePowerUp = POWERUP_NONE;
    }
    return GlowEnd(p);
  }
  // Scaled by the frame time, so a full discharge of one second costs about 50 at any frame rate.
  Strike(g, victim, 50.0f * gFrameTime);
  // The damage may have taken the victim out of the race.
  victim = g->victim.Get();
  if (victim) {
    MoveLight(g->light, Vec3Scale(Vec3Add(g->car->body.centre, victim->body.centre), 0.5f));
    const float f = Percent(RandA()) * 0.005f + 0.5f;
    if (g->light) {
      // The light goes from red through yellow towards white as f grows: 0.5 gives a dim red of
      // 0.71, 0.75 gives full red with half green, and 0.9 gives full red and green with half
      // blue.
      const float colour[4] = {std::min(1.0f, f / 0.7f), f < 0.6f ? 0.0f : f < 0.9f ? (f - 0.6f) / 0.3f : 1.0f,
                               f >= 0.8f ? (f - 0.8f) / 0.2f : 0.0f, 1.0f};
      g->light->SetColour(colour);
    }
    for (Arc& a : g->arcs) UpdateArc(g, a, victim);
  }
  AntimatterAnimate();
  g->timer += gFrameTime;
  return NextFrame(p);
}

// Stealth.
uint32_t StealthVanish(Process* p);
uint32_t StealthRun(Process* p);
uint32_t StealthUnfade(Process* p);
uint32_t StealthReappear(Process* p);
uint32_t StealthEnd(Process* p);

StealthLook* StealthOf(Process* p) { return static_cast<StealthLook*>(p->data); }

void Dissolve(StealthLook* s, float f) {
  s->ramp = f;
  SetDissolveSweep(&s->band, f, s->band.levelSlope);
}

void StealthScroll() {
  const double t = gRaceTime;
  gStealthScroll = static_cast<float>(t * 150.0 / 29.0 - std::floor(t * 150.0 / 29.0));
}

// The sweep f goes from 3 to -6 in 0.4 s, which lifts the level from 0 to 1 along a body reaching
// from -3 to 3 in x; at 0.2 s f is -1.5 and the level at x = 0 is 0.5. The power-up is not looked
// at here, so losing it early shows only in StealthRun.
uint32_t StealthVanish(Process* p) {
  StealthLook* s = StealthOf(p);
  if (s->timer > 0.4f) {
    // Without the look the process still goes on through its phases, since StealthEnd has to give
    // the collider its shot response back.
    if (OwnsLook(s->car, p)) {
      SetBodyLook(s->car, kStealthBodySlot, LookUserData(s));
      SetWheelLook(s->car, kStealthWheelSlot, LookUserData(s));
    }
    s->timer = 0.0f;
    ProcessSetFunction(p, StealthRun);
    return StealthRun(p);
  }
  s->band.levelSlope = 1.0f / 3.0f;
  Dissolve(s, 3.0f - (s->timer / 0.4f) * 9.0f);
  s->timer += gFrameTime;
  return NextFrame(p);
}

uint32_t StealthRun(Process* p) {
  StealthLook* s = StealthOf(p);
  if (s->car->activePowerUp != POWERUP_STEALTH) {
    s->timer = 0.0f;
    ProcessSetFunction(p, StealthUnfade);
    return StealthUnfade(p);
  }
  s->timer += gFrameTime;
  // Half a second up to the full values, 0.15 for the body and 0.45 for the wheels, which then
  // hold until the power-up changes.
  const float k = std::min(s->timer / 0.5f, 1.0f);
  s->bodyVScale = 0.15f * k;
  s->wheelV = 0.45f * k;
  StealthScroll();
  return NextFrame(p);
}

// Takes StealthRun's values back to 0 in half a second, for instance 0.075 and 0.225 at 0.25 s,
// and only then returns to the dissolve slot for the last sweep.
uint32_t StealthUnfade(Process* p) {
  StealthLook* s = StealthOf(p);
  s->timer += gFrameTime;
  if (s->timer < 0.5f) {
    const float k = 1.0f - s->timer / 0.5f;
    s->bodyVScale = 0.15f * k;
    s->wheelV = 0.45f * k;
    StealthScroll();
    return NextFrame(p);
  }
  if (OwnsLook(s->car, p)) {
    SetBodyLook(s->car, kStealthDissolveSlot, LookUserData(s));
    SetWheelLook(s->car, kStealthDissolveSlot, LookUserData(s));
  }
  s->timer = 0.0f;
  ProcessSetFunction(p, StealthReappear);
  return StealthReappear(p);
}

uint32_t StealthReappear(Process* p) {
  StealthLook* s = StealthOf(p);
  if (s->timer > 0.4f) return StealthEnd(p);
  // With the slope negative and f running from -6 back to 3, the level falls from 1 to 0 over the
  // same stretch of x that StealthVanish filled.
  s->band.levelSlope = -1.0f / 3.0f;
  Dissolve(s, 3.0f - (1.0f - s->timer / 0.4f) * 9.0f);
  s->timer += gFrameTime;
  return NextFrame(p);
}

uint32_t StealthEnd(Process* p) {
  StealthLook* s = StealthOf(p);
  // Shots touch the car again.
  if (s->car->collider) AddColliderResponseMask(s->car->collider, kColliderShot);
  RestoreLook(s->car, p, s);
  ProcessKill(p);
  return 0;
}

}  // namespace

uint32_t ShieldStart(Process* p) { return StartGlow(p, POWERUP_SHIELD); }
uint32_t AntimatterStart(Process* p) { return StartGlow(p, POWERUP_ANTIMATTER); }
uint32_t RespawnGlowStart(Process* p) { return StartGlow(p, 0); }
// The antimatter's look without its arcs, while the car's respawn counter is
// at least 60.
uint32_t RespawnGlowRun(Process* p) { return GlowRun(p); }

uint32_t StealthStart(Process* p) {
  CarBase* car = CarOfEffect(p);
  auto* s = car ? static_cast<StealthLook*>(ProcessAlloc(p, sizeof(StealthLook))) : nullptr;
  if (!s) {
    ProcessKill(p);
    return 0;
  }
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->carBody = &car->body;
  s->car = car;
  p->data = s;
  uint32_t handle = 0;
  PlayEffect3D(&handle, 35, 0, 70, 0, car->bodyMob, &gSound3DEffect, nullptr);
  // StealthEnd adds this response back, so a new way of ending the look has to pass through it.
  if (car->collider) RemoveColliderResponseMask(car->collider, kColliderShot);
  SetLookProcess(car, p);
  const uint32_t word = Register(s, {&s->car, &s->carBody});
  SetBodyLook(car, kStealthDissolveSlot, word);
  SetWheelLook(car, kStealthDissolveSlot, word);
  ProcessSetFunction(p, StealthVanish);
  // Sets the dissolve band now, as the dissolve slot is already on the meshes.
  StealthVanish(p);
  return NextFrame(p);
}

Process* GetCarLookProcess(const CarBase* car) { return car ? car->lookProcess : nullptr; }

// Writes through the registered addresses, so each running look goes on with the new car and its
// body. Moving lookProcess as well keeps OwnsLook true for the look in force, so its ending
// restores the new car.
void HandOverCarLooks(CarBase* to, CarBase* from) {
  if (!to || !from) return;
  for (int i = 0; i < kLookEntries; ++i)
    if (gLookRecords[i] && gLookCars[i].car && *gLookCars[i].car == from) {
      *gLookCars[i].car = to;
      if (gLookCars[i].body) *gLookCars[i].body = &to->body;
    }
  to->lookProcess = from->lookProcess;
  from->lookProcess = nullptr;
}

// Clears only the tables and the cars' pointers; processes, slots and user data on the meshes are
// not touched, and any word left there finds no record.
void ForgetCarLooks() {
  for (void*& r : gLookRecords) r = nullptr;
  for (LookCar& c : gLookCars) c = LookCar{};
  for (CarBase& car : gCars) car.lookProcess = nullptr;
  for (CarBase& car : gAiCars) car.lookProcess = nullptr;
  for (CarBase& car : gAiHandOverCars) car.lookProcess = nullptr;
}

uint32_t LookUserData(const void* record) {
  for (int i = 0; i < kLookEntries; ++i)
    if (record && gLookRecords[i] == record) return static_cast<uint32_t>(i + 1);
  return 0;
}

void* LookRecordOf(uint32_t userData) {
  // Word 1 is entry 0. The range test lets 0 and foreign user data come back as null.
  return userData >= 1 && userData <= kLookEntries ? gLookRecords[userData - 1] : nullptr;
}

uint32_t RandomVertexIndex(uint32_t random, uint32_t count) { return count ? random % count : 0; }

// Without a record the cached vertex is left as it was. Otherwise v spreads along the body from
// the middle of the texture: with vScale 0.15, x = 2 gives 0.8.
void ShieldTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source) {
  const GlowLook* g = LookOf<GlowLook>(gCurrentNodeUserData);
  if (!g) return;
  entry->u = source->ny * 0.25f + gShieldScroll;
  entry->v = g->vScale * source->x + 0.5f;
  entry->r = entry->g = entry->b = g->level;
}

void AntimatterTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source) {
  const GlowLook* g = LookOf<GlowLook>(gCurrentNodeUserData);
  if (!g) return;
  entry->u = source->ny * 0.25f + gAntimatterScroll;
  entry->v = g->vScale * source->x + 0.5f;
  entry->r = entry->g = entry->b = g->level;
}

void WheelEffectTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX*) {
  const GlowLook* g = LookOf<GlowLook>(gCurrentNodeUserData);
  if (!g) return;
  // Every vertex of the wheel gets the same texture point, so the wheel has one even colour; v
  // moves from 1 to 0.9 as the glow comes up.
  entry->u = 0.4f;
  entry->v = 1.0f - 0.1f * g->level;
  entry->r = entry->g = entry->b = 1.0f;
}

void StealthTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source) {
  const StealthLook* s = LookOf<StealthLook>(gCurrentNodeUserData);
  if (!s) return;
  entry->u = source->ny * 0.25f + gStealthScroll;
  entry->v = s->bodyVScale * source->x + 0.5f;
  entry->r = entry->g = entry->b = 1.0f;
}

void StealthWheelTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX*) {
  const StealthLook* s = LookOf<StealthLook>(gCurrentNodeUserData);
  if (!s) return;
  entry->u = 0.4f;
  // From 0.5 to 0.95 as the stealth fades in, again one point for the whole wheel.
  entry->v = s->wheelV + 0.5f;
  entry->r = entry->g = entry->b = 1.0f;
}

void StealthDeResTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source) {
  const StealthLook* s = LookOf<StealthLook>(gCurrentNodeUserData);
  if (!s) return;
  DissolveVertex(entry, source, s->band);
}

// The texture line always reaches 1 at x = 6: f = 3 gives offset -0.5 and slope 0.25, so it leaves
// 0 at x = 2, while f = -6 gives offset 1 and slope 0, which is 1 everywhere. The level offset is
// -f / 3, so the sign of levelSlope picks the direction in which the level climbs.
void SetDissolveSweep(DissolveBand* band, float f, float levelSlope) {
  band->levelSlope = levelSlope;
  band->textureOffset = f / -6.0f;
  band->textureSlope = (f / -6.0f - 1.0f) / -6.0f;
  band->levelOffset = f / -3.0f;
}

void DissolveVertex(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source, const DissolveBand& band) {
  const float a = std::clamp(band.textureSlope * source->x + band.textureOffset, 0.0f, 1.0f);
  // The vertex's place in the mesh being drawn picks its jitter.
  const ptrdiff_t index = gSourceVertices && source >= gSourceVertices ? source - gSourceVertices : 0;
  const size_t j = static_cast<size_t>(index) % 32;
  // At a = 0 the vertex takes its jitter value, so neighbours land on scattered texture points; at
  // a = 1 all of them meet at the one point 0.484375, and between the two they slide together.
  entry->u = (1.0f - a) * static_cast<float>(kJitter[j]) + a * 0.484375f;
  entry->v = (1.0f - a) * static_cast<float>(kJitter[(j + 8) % 32]) + a * 0.484375f;
  const float level = std::clamp(band.levelSlope * source->x + band.levelOffset, 0.0f, 1.0f);
  entry->r = entry->g = entry->b = level;
}

void SetCarLookProcess(CarBase* car, Process* p) { SetLookProcess(car, p); }
// The two addresses must stay valid until ForgetLookRecord, because HandOverCarLooks writes
// through them.
uint32_t RegisterLookRecord(void* record, CarBase** car, RigidBody** body) { return Register(record, {car, body}); }
void ForgetLookRecord(const void* record) { Unregister(record); }
// The word must come from RegisterLookRecord, or be 0 with the normal slots. The caller checks
// ownership itself; nothing here does.
void SetCarLookSlots(const CarBase* car, int bodySlot, int wheelSlot, uint32_t userData) {
  SetBodyLook(car, bodySlot, userData);
  SetWheelLook(car, wheelSlot, userData);
}
int CarNormalBodySlot(const CarBase* car) { return NormalBodySlot(car); }
