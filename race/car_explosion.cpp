/*
 * Plays a wrecked car's explosion as a process function that takes over the car's own process.
 * CarExplode builds the record, hangs it on the car and passes control to CarExplosionRun, which
 * runs once per frame and picks each stage by comparing the record's timer with fixed times. The
 * wreck is thrown up and falls, fireballs loop over it, the de-res effect starts, then a growing
 * ball hides the car while the screen flashes and the camera shakes. EndExplosion releases what
 * was made and calls the car's Destroy. The ball's original texture coordinates outlive a single
 * explosion, so ForgetExplosionBall has to clear them when its model goes.
 */
#include "race/car_explosion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/component.h"
#include "engine/device/device_api.h"
#include "engine/entity.h"
#include "engine/lights.h"
#include "engine/material.h"
#include "engine/mesh_node.h"
#include "engine/particles.h"
#include "engine/sprites.h"
#include "engine/triangle_set.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "math/cut_to_int.h"
#include "math/quaternion.h"
#include "math/random.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"
#include "race/car.h"
#include "race/effect_textures.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/race_scene.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "race/screen_effects.h"
#include "race/weapon_parts.h"
#include "sound/audio_front.h"

namespace {

// An entry of the car explosion service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "car explosion", name);
}

}  // namespace

// Allocated from the car's process and reached through car->explosion; ReleaseExplosion lets go of
// what it points to but does not free the record itself.
struct CarExplosion {
  float timer;
  Mob* ball;
  struct Fireball {
    N3D_SPRITE* sprite;
    // Seconds into the current cycle, which lasts 0.5 s.
    float age;
    uint8_t restart;
    // In the car body's frame, so the fireball turns with the tumbling wreck.
    Vec3 offset;
    float size;
  } fireballs[2];
  N3D_SPRITE* groundFlash;
  uint8_t ballStarted;
  uint8_t deResStarted;
  N3D_LIGHT* light;
};

namespace {

CarExplosionServices gServices;

// The ball's texture coordinates as loaded, one (u, v) pair per vertex of
// the ball measured in this scene.
std::vector<float> gBallTexCoords;
// Only compared with the current ball's component, never followed.
const N3D_COMPONENT* gBallComponent = nullptr;

// Seconds on the record's timer; the ball's stage lasts exactly one second, which lets AnimateBall
// take its progress as 0 to 1.
constexpr float kEnd = 4.0f;
constexpr float kThrowTime = 0.3f;
constexpr float kDeResAt = 1.5f;
constexpr float kBallFrom = 2.5f;
constexpr float kBallTo = 3.5f;

CarExplosion* ExplosionOf(CarBase* car) { return car ? car->explosion : nullptr; }

// The slot's entity may be the mesh node itself or a parent whose first child is the mesh node;
// anything else gives null.
N3D_COMPONENT* BallComponent(Mob* ball) {
  if (!ball) return nullptr;
  N3D_ENTITY* e = GetSlotEntity(ball->slot);
  if (e && !(e->flags & kEntityKindMeshNode)) e = e->link.firstChild;
  return e && (e->flags & kEntityKindMeshNode) ? static_cast<N3D_MESHNODE*>(e)->component : nullptr;
}

N3D_TRIANGLESET* BallVertices(Mob* ball) {
  N3D_COMPONENT* c = BallComponent(ball);
  return c && c->triangleSet && c->triangleSet->vertices ? c->triangleSet : nullptr;
}

void SetUpBall(CarExplosion* x, Process* p) {
  x->ball = MobCreate(kExplosionBallModel, nullptr, nullptr);
  (void)p;
  if (!x->ball) return;
  N3D_ENTITY* node = GetSlotEntity(x->ball->slot);
  if (node) {
    node->SetRenderStateOverride(0, 0x2);
    // Lit once: the vertices' own colours, white, are what it shows.
    node->flags |= kEntityPrelit;
    if (N3D_ENTITY* child = node->link.firstChild) child->flags |= kEntityPrelit;
  }
  N3D_COMPONENT* c = BallComponent(x->ball);
  if (!c) return;
  c->flags |= kComponentTranslucent;
  N3D_MATERIAL templ = {};
  for (int i = 0; i < 4; ++i) templ.diffuse[i] = 1.0f;
  templ.shadingMode = 9;
  templ.flags = 0x201 | GlowBlendFlag();
  N3D_MATERIAL* material = nullptr;
  if (N3D_CreateMaterial(&material, &templ, true) && c->rangeCount > 0 && c->materials) c->materials[0] = material;
  N3D_TRIANGLESET* set = BallVertices(x->ball);
  if (!set) return;
  // Measured once per scene, for as many vertices as this ball has.
  const size_t pairs = set->vertexCount;
  // AnimateBall overwrites u and v in place, so measuring the same component again would take
  // shifted coordinates for the loaded ones. Only a different component or vertex count leads to a
  // new measurement.
  if (gBallComponent != c || gBallTexCoords.size() != 2 * pairs) {
    gBallComponent = c;
    gBallTexCoords.assign(2 * pairs, 0.0f);
    for (size_t i = 0; i < pairs; ++i) {
      gBallTexCoords[2 * i] = set->vertices[i].u;
      gBallTexCoords[2 * i + 1] = set->vertices[i].v;
    }
  }
  for (size_t i = 0; i < pairs; ++i) {
    set->vertices[i].nx = set->vertices[i].ny = set->vertices[i].nz = 1.0f;
  }
}

void AnimateBall(CarExplosion* x, const Vec3& centre, float a) {
  if (N3D_TRIANGLESET* set = BallVertices(x->ball)) {
    // The fractional part makes u wrap about every 0.081 s of race time (17 / 210).
    const float f = static_cast<float>(gRaceTime * 210.0 / 17.0 - std::floor(gRaceTime * 210.0 / 17.0));
    const size_t pairs = std::min<size_t>(set->vertexCount, gBallTexCoords.size() / 2);
    for (size_t i = 0; i < pairs; ++i) {
      // Both coordinates start from the measured values, not last frame's, so the shift does not
      // accumulate. At a = 0.5, v moves by 0.25; the cap of 63/64 keeps it below the texture's
      // end.
      set->vertices[i].v = std::min(gBallTexCoords[2 * i + 1] + a * a, 0.984375f);
      set->vertices[i].u = gBallTexCoords[2 * i] + f;
    }
  }
  if (x->ball) {
    x->ball->position[0] = centre.x;
    x->ball->position[1] = centre.y;
    x->ball->position[2] = centre.z;
    // The scale grows from 1.5 to 15.5 over the ball's second, and the fireballs' depth offset
    // below follows the same formula.
    if (N3D_ENTITY* node = GetSlotEntity(x->ball->slot)) node->SetScale(1.5f + 14.0f * a);
  }
  for (auto& fb : x->fireballs) N3D_SetSpriteDepthOffset(fb.sprite, 1.5f + 14.0f * a);
}

void Flash(float r, float g, float b) {
  const float colour[4] = {r, g, b, 1.0f};
  SetScreenFlash(colour);
}

void CancelShake() {
  // The quaternion's w comes first, so this is no rotation.
  const float identity[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  RequestCameraRoll(identity);
}

// Everything the explosion made let go.
void ReleaseExplosion(CarExplosion* x) {
  // Also runs when the process is stopped midway, so the ball may not exist yet or may already be
  // gone.
  for (auto& fb : x->fireballs) DropSprite(fb.sprite);
  DropSprite(x->groundFlash);
  DropLight(x->light);
  if (x->ball) MobDestroy(x->ball);
  x->ball = nullptr;
  Flash(0.0f, 0.0f, 0.0f);
  CancelShake();
}

void SetHidden(CarBase* car) {
  if (car->bodyMob) HideGameObject(car->bodyMob, true);
  for (Mob* wheel : car->wheelMobs)
    if (wheel) HideGameObject(wheel, true);
  car->modelHidden = 1;
}

void StartDeRes(CarBase* car) {
  const ProcessFunction deRes = GetCarServices().deResStart;
  if (!deRes) {
    static bool logged = false;
    if (!logged) platform::DebugOutput("CarExplode: no de-res effect is installed; the wreck is hidden at the ball\n");
    logged = true;
    return;
  }
  if (Process* e = ProcessCreate(kEffectProcessType + NextEffectId(), deRes)) {
    e->data = car;
    ProcessSetOrder(e, 1);
  }
}

void Debris(CarBase* car) {
  const uint32_t blend = kEmitterBlendPlain;
  N3D_EMITTER* e = N3D_CreateEmitter(0, 25, &blend);
  if (!e) return;
  N3D_SetEmitterInterval(e, 0.02f);
  N3D_SetEmitterLifetime(e, 2.0f);
  N3D_SetEmitterSize(e, 0.25f, 0.0f);
  N3D_SetEmitterFadeOut(e);
  N3D_SetEmitterDrag(e, 0.2f);
  N3D_SetEmitterTexture(e, GetFxTexture(21));
  N3D_SetEmitterFlags(e, 0x20110);
  const float v[3] = {10.0f, 0.0f, 0.0f};
  N3D_SetEmitterVelocity(e, v);
  N3D_SetEmitterGravity(e, 0.0f, 0.0f, -10.0f);
  N3D_SetEmitterPhase(e, 1.0f);
  N3D_SetEmitterSpin(e, 30.0f);
  N3D_SetEmitterParent(e, &car->body);
  // Disabled and dying, its parent kept: the 25 chips leave the wreck at
  // once on the next step.
  N3D_RetireEmitter(e);
}

// The stop request is part of the wait because the functions that wait here test PROCESS_STOPPING
// to clean up before the process goes.
uint32_t WaitExploding(Process* p) { return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1); }

uint32_t WreckIdle(Process* p) {
  if (p->wakeBits & PROCESS_STOPPING) return 0;
  return WaitExploding(p);
}

// The end of the explosion: the car destroyed through its class interface.
uint32_t EndExplosion(Process* p, CarBase* car, CarExplosion* x) {
  ReleaseExplosion(x);
  // Cleared before Destroy, so the car no longer points at a released explosion while its class
  // tears it down.
  car->explosion = nullptr;
  car->Destroy();
  // Set after Destroy, so the flag stands whatever Destroy does to the flags word.
  car->flags() |= kCarWrecked;
  if (p->wakeBits & PROCESS_STOPPING) return 0;
  // Destroy gave the process its next function; a car that gave none (the
  // race is over) stays a process that only waits.
  if (p->function == CarExplosionRun) ProcessSetFunction(p, WreckIdle);
  return WaitExploding(p);
}

}  // namespace

void SetCarExplosionServices(const CarExplosionServices& services) { gServices = services; }
const CarExplosionServices& GetCarExplosionServices() { return gServices; }

// Makes the next ball measure its coordinates afresh, even if a new component happens to lie at
// the old one's address.
void ForgetExplosionBall() {
  gBallTexCoords.clear();
  gBallComponent = nullptr;
}

uint32_t CarExplode(Process* p) {
  CarBase* car = CarOfEffect(p);
  if (!car) {
    ProcessKill(p);
    return 0;
  }
  platform::DebugPrintf("Race: %s is wrecked and explodes\n", CarLogName(car));
  // The wreck's running power-up goes with it: its look ends at once and it
  // strikes nothing (a computer car's countdown ran in the process the
  // explosion now has).
  EndActivePowerUp(car);
  auto* x = static_cast<CarExplosion*>(ProcessAlloc(p, sizeof(CarExplosion)));
  if (!x) {
    car->Destroy();
    return WaitExploding(p);
  }
  // The zeroes count: the timer starts at 0, the once-only bytes are clear and the ball is null
  // until its stage.
  std::memset(static_cast<void*>(x), 0, sizeof *x);
  car->explosion = x;
  RemoveFromRunningOrder(car);
  if (!gDemoRace) {
    uint32_t handle = 0;
    PlayEffect3D(&handle, 11, 0, 101, 5, car->bodyMob, &gSound3DExplosion, nullptr);
  }
  // Added for every wreck that reaches this point, whoever's car it is.
  gRaceSelection.playerScore += 2;
  if (const auto led = GetCarServices().ledEvent) led((car->flags() & kCarLocalPlayer) ? 3 : 2);
  if (Installed(gServices.destroyerRace, "destroyerRace") && gServices.destroyerRace()) {
    if (CarBase* viewed = GetPlayerCar()) {
      // The five seconds go to the car GetPlayerCar returns, not to the wreck. The new whole
      // seconds choose the voice: 25.4 becomes 30.4, and 30 % 3 = 0 plays the first; 32 leaves 2
      // and plays none.
      viewed->timeLeft += 5.0f;
      const int32_t n = CutToInt(viewed->timeLeft);
      if (n % 3 == 0) PlayVoice("Male21.wav");
      if (n % 3 == 1) PlayVoice("Male22.wav");
    }
  }
  for (int i = 0; i < 2; ++i) {
    auto& fb = x->fireballs[i];
    fb.sprite = FxSprite(kSpriteSpinning, 24);
    N3D_SetSpriteDepthOffset(fb.sprite, 1.5f);
    N3D_HideSprite(fb.sprite);
    // Ages 0 and 0.25 s put the two fireballs half a cycle apart.
    fb.age = static_cast<float>(i) / 2.0f * 0.5f;
    fb.restart = 1;
  }
  x->groundFlash = FxSprite(kSpritePlane, 5);
  SpriteAxis(x->groundFlash, {0.0f, 0.0f, 1.0f});
  N3D_HideSprite(x->groundFlash);
  if (gGameDb.IsParticleEffectsOn()) Debris(car);
  x->light = FxLight(0.0f, 1.0f, 1.0f, 5.0f);
  // Must come before the first run, since EndExplosion recognises a Destroy that set no new
  // function by finding CarExplosionRun still here.
  ProcessSetFunction(p, CarExplosionRun);
  return CarExplosionRun(p);
}

uint32_t CarExplosionRun(Process* p) {
  CarBase* car = CarOfEffect(p);
  CarExplosion* x = ExplosionOf(car);
  // Without a record there is nothing to play: a stopping process still gets its car destroyed, a
  // running one is killed.
  if (!car || !x) {
    if (car && (p->wakeBits & PROCESS_STOPPING)) car->Destroy();
    if (!(p->wakeBits & PROCESS_STOPPING)) ProcessKill(p);
    return 0;
  }
  // Read once and advanced only at the end, so every stage in this frame is judged by the same
  // time.
  const float t = x->timer;
  if (t > kEnd || (p->wakeBits & PROCESS_STOPPING)) return EndExplosion(p, car, x);

  RigidBody& body = car->body;
  const float dt = gFrameTime;
  if (t < kThrowTime) {
    body.torque = Vec3Add(body.torque, {20000.0f, 20000.0f, 20000.0f});
    // Over 0.3 s this adds about 9 units per second upwards, which the fall of 20 per second
    // squared uses up some 0.45 s later.
    body.velocity.z += 30.0f * dt;
  } else {
    body.velocity.z -= 20.0f * dt;
  }
  RigidBodyIntegrate(&body, dt);
  if (car->bodyMob) {
    car->bodyMob->position[0] = body.centre.x;
    car->bodyMob->position[1] = body.centre.y;
    car->bodyMob->position[2] = body.centre.z;
    std::memcpy(car->bodyMob->orientation, &body.orientation, sizeof(float) * 4);
  }

  if (t > kDeResAt && !x->deResStarted) {
    StartDeRes(car);
    // Set even if no effect could be started, so it is not tried again each frame.
    x->deResStarted = 1;
  }

  if (t > kBallTo) {
    if (x->ball) MobDestroy(x->ball);
    x->ball = nullptr;
    N3D_HideSprite(x->groundFlash);
  } else if (t > kBallFrom) {
    if (!x->ballStarted) {
      SetHidden(car);
      SetUpBall(x, p);
      x->ballStarted = 1;
    }
    const float a = t - kBallFrom;
    // Rises fast and then levels off: at a = 0.5 it is already 0.9375, giving a ground flash about
    // 14 of its 15 units wide.
    const float w = 1.0f - std::pow(1.0f - a, 4.0f);
    N3D_ShowSprite(x->groundFlash);
    PlaceSprite(x->groundFlash, Vec3Add(body.centre, {0.0f, 0.0f, 1.0f}));
    SpriteSquare(x->groundFlash, 15.0f * w);
    SpriteGrey(x->groundFlash, 1.0f - a * a);
    AnimateBall(x, body.centre, a);

    float camera[3] = {};
    GetCameraPosition(camera);
    const Vec3 d = Vec3Sub(body.centre, {camera[0], camera[1], camera[2]});
    const float d2 = Vec3Dot(d, d) + 0.1f;
    // Strength falls with squared distance: about 2 at the camera, 1 at d2 = 1000, 0.18 at 100
    // units, never under 0.05. The divisor stays above 500, so it cannot reach zero.
    float k = std::max(1000.0f / ((d2 - 1000.0f) * 0.5f + 1000.0f), 0.05f);
    const float intensity = std::min(2.0f * w * (1.0f - a) * (1.0f - a) * k, 1.0f);
    // The flash may use the near-camera boost above 1, but the shake may not.
    k = std::min(k, 1.0f);
    // Blue comes first, then green, then red: intensity 0.5 gives a plain blue of 0.71, 0.75 gives
    // full blue with half green, and 1 gives white.
    const float r = intensity >= 0.8f ? (intensity - 0.8f) / 0.2f : 0.0f;
    const float g = intensity < 0.6f ? 0.0f : intensity < 0.9f ? (intensity - 0.6f) / 0.3f : 1.0f;
    const float b = intensity < 0.7f ? intensity / 0.7f : 1.0f;
    // Between -2.5 and 7.4 degrees at the start, before k, with the random part shrinking to
    // nothing as a nears 1.
    const float degrees = (static_cast<float>(RandB() % 100) * (1.0f - a) / 10.0f - 2.5f) * k;
    Quat roll;
    QuatRotationY(roll, degrees * 0.017453292f);
    RequestCameraRoll(&roll.w);
    Flash(r, g, b);
  }

  for (int i = 0; i < 2; ++i) {
    auto& fb = x->fireballs[i];
    float u = 2.0f * fb.age;
    if (u < 0.0f) {
      fb.age += dt;
      continue;
    }
    if (u > 1.0f) {
      // Once the ball's stage has begun, a finished fireball is dropped instead of restarted; its
      // age then stands still, so later frames end here too.
      if (t >= kBallFrom) {
        DropSprite(fb.sprite);
        continue;
      }
      u = 0.0f;
      fb.age = 0.0f;
      fb.restart = 1;
    }
    // The draws from stream A are the same whether or not the sprite and
    // light pools had room: the race must not depend on what they hold.
    if (fb.restart) {
      N3D_ShowSprite(fb.sprite);
      // The cast comes before the subtraction so that draws below 100 give negative offsets; x and
      // y span -1 to 0.99, while z is never negative.
      const float ox = static_cast<float>(static_cast<int32_t>(RandA() % 200) - 100) / 100.0f;
      const float oy = static_cast<float>(static_cast<int32_t>(RandA() % 200) - 100) / 100.0f;
      const float oz = static_cast<float>(RandA() % 100) / 100.0f;
      fb.offset = {ox, oy, oz};
      fb.restart = 0;
      // From 2.56 to about 8.9.
      fb.size = (static_cast<float>(RandA() % 100) / 100.0f + 0.4f) * 6.4f;
    }
    const Vec3 at = Vec3Add(BodyToWorld(body, fb.offset), body.centre);
    PlaceSprite(fb.sprite, at);
    if (i == 0) {
      const float range = static_cast<float>(RandA() % 100) * 0.05f;
      if (x->light) x->light->SetRange(range);
      MoveLight(x->light, at);
    }
    // Swells quickly from nothing: 0.77 of fb.size at u = 0.1 and 1.4 times it at u = 1.
    SpriteSquare(fb.sprite, (u * 0.25f + 0.8f) * (u * fb.size * 20.0f) / (u * 20.0f + 1.0f) * 1.4f);
    // Turns only in odd thirtieths of a second of its age: 0.05 s gives 1 and turns, 0.07 s gives
    // 2 and does not.
    if (static_cast<int32_t>(fb.age * 30.0f) & 1) N3D_RotateSprite(fb.sprite, -0.8502172f, 0.5264322f);
    fb.age += dt;
  }

  x->timer += dt;
  return WaitExploding(p);
}
