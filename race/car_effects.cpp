#include "race/car_effects.h"

#include "engine/material.h"
#include "engine/particles.h"
#include "math/random.h"
#include "math/vector.h"
#include "physics/collider.h"
#include "physics/rigid_body.h"
#include "race/effect_textures.h"
#include "race/race_clock.h"
#include "race/scene/display_device.h"

namespace {

constexpr int kSparkTexture = 2;
constexpr int kScrapeTexture = 20;
constexpr int kDustTexture = 11;
constexpr int kSmokeTexture = 1;

// The impulse a scrape must exceed to throw sparks.
constexpr float kScrapeImpulse = 100.0f;

// The spark emitters' common set-up: a ring of 25 sparks emitted every
// 0.02 s, fading out, streaked along their velocity, falling at 20 per
// second; none when no emitter is free.
N3D_EMITTER* CreateSparks(float lifetime, float size, float drag, int textureSlot, uint32_t flags) {
  const uint32_t blend = SparkBlend();
  N3D_EMITTER* e = N3D_CreateEmitter(0, 25, &blend);
  if (!e) return nullptr;
  N3D_SetEmitterInterval(e, 0.02f);
  N3D_SetEmitterLifetime(e, lifetime);
  N3D_SetEmitterSize(e, size, 0.0f);
  N3D_SetEmitterFadeOut(e);
  N3D_SetEmitterDrag(e, drag);
  N3D_SetEmitterTexture(e, GetFxTexture(textureSlot));
  N3D_SetEmitterFlags(e, flags);
  return e;
}

}  // namespace

uint32_t SparkBlend() {
  if (gDeviceCapBlend100) return kEmitterBlendAdditive;
  if (gDeviceCapBlend800) return kEmitterBlendScreen;
  return kEmitterBlendPlain;
}

void SparkBurst(const float position[3], const float velocity[3], float size) {
  N3D_EMITTER* e = CreateSparks(0.5f, size, 0.5f, kSparkTexture,
                                kEmitterDrawStreaks | kEmitterFromPosition | kEmitterRandomProjected);
  if (!e) return;
  N3D_MoveEmitter(e, position);
  N3D_SetEmitterVelocity(e, velocity);
  N3D_SetEmitterGravity(e, 0.0f, 0.0f, -20.0f);
  // A full accumulator: the whole ring leaves on the next step.
  N3D_SetEmitterPhase(e, 1.0f);
  N3D_StopEmitter(e);
}

void ScrapeSparks(Collider* collider, N3D_EMITTER** handle, RigidBody* body) {
  if (!*handle) {
    N3D_EMITTER* e = CreateSparks(0.6f, 0.03f, 0.2f, kScrapeTexture,
                                  kEmitterDrawStreaks | kEmitterFromPosition | kEmitterAddParentVelocity |
                                      kEmitterRandomProjected);
    N3D_SetEmitterGravity(e, 0.0f, 0.0f, -20.0f);
    N3D_SetEmitterPhase(e, 1.0f);
    N3D_SetEmitterParent(e, body);
    N3D_SetEmitterStretch(e, -0.05f, 0.5f);
    N3D_DisableEmitter(e);
    *handle = e;
  }
  N3D_EMITTER* e = *handle;
  const ColliderTouch* first = FindColliderTouch(collider, kScrapeTouchMask);
  if (!first || first->impulse <= kScrapeImpulse) {
    N3D_DisableEmitter(e);
    return;
  }
  Vec3 sum = first->point;
  int count = 1;
  for (const ColliderTouch* t = FindNextColliderTouch(collider, first, kScrapeTouchMask); t;
       t = FindNextColliderTouch(collider, t, kScrapeTouchMask)) {
    sum = Vec3Add(sum, t->point);
    ++count;
  }
  const Vec3 point = Vec3Scale(sum, 1.0f / float(count));
  const float speed = body ? Vec3Length(body->velocity) : 0.0f;
  const Vec3 velocity = Vec3Scale(first->normal, speed / 4.0f + 20.0f);
  const float p[3] = {point.x, point.y, point.z};
  const float v[3] = {velocity.x, velocity.y, velocity.z};
  N3D_MoveEmitter(e, p);
  N3D_SetEmitterVelocity(e, v);
  N3D_StartEmitter(e);
}

N3D_EMITTER* CreateSkidStripEmitter(RigidBody* body, const float mount[3], float width) {
  N3D_EMITTER record = {};
  record.type = 2;
  record.active = 1;
  record.capacity = 25;
  record.interval = 0.2f;
  record.lifetime = 2.0f;
  record.colour[0] = record.colour[1] = record.colour[2] = 1.0f;
  record.colourRate[0] = record.colourRate[1] = record.colourRate[2] = -0.5f;
  record.size = width;
  record.parent = body;
  // The strip's outer edge runs under the wheel's outer side.
  record.offset[0] = mount[0];
  record.offset[1] = mount[1] > 0.0f ? mount[1] - width / 2.0f : mount[1] + width / 2.0f;
  record.offset[2] = mount[2];
  uint32_t blend;
  if (gDeviceCapBlend400) {
    // A modulating strip multiplies the track by its picture, which is
    // white round the mark; a colour fading to black would darken the whole
    // strip to a black band. It keeps its colour and goes as it dies.
    record.texture = LoadGameTexture("skid", nullptr);
    record.colourRate[0] = record.colourRate[1] = record.colourRate[2] = 0.0f;
    blend = kEmitterBlendModulate;
  } else {
    record.texture = LoadGameTexture("skid_alpha", nullptr);
    record.transparency = 0.5f;
    blend = kEmitterBlendPlain;
  }
  N3D_EMITTER* e = nullptr;
  N3D_CreateEmitterFromRecord(&e, record, &blend);
  N3D_DisableEmitter(e);
  return e;
}

N3D_EMITTER* CreateDustEmitter(RigidBody* body, const float mount[3]) {
  const uint32_t blend = SparkBlend();
  N3D_EMITTER* e = N3D_CreateEmitter(0, 4, &blend);
  if (!e) return nullptr;
  e->transparency = 0.5f;
  N3D_SetMaterialTransparency(e->material, 0.5f);
  N3D_SetEmitterParent(e, body);
  N3D_SetEmitterTexture(e, GetFxTexture(kDustTexture));
  // Behind the wheel, outside it and a little above the ground.
  N3D_SetEmitterOffsetXYZ(e, mount[0] - 0.4f, mount[1] >= 0.0f ? mount[1] - 0.4f : mount[1] + 0.4f,
                          mount[2] + 0.4f);
  const float rise[3] = {0.0f, 0.0f, 6.5f};
  N3D_SetEmitterVelocity(e, rise);
  N3D_SetEmitterDrag(e, 5.0f);
  N3D_SetEmitterLifetime(e, 0.4f);
  N3D_SetEmitterInterval(e, 0.1f);
  N3D_SetEmitterSize(e, 0.5f, 4.0f);
  N3D_SetEmitterColour(e, 0.1f, 0.1f, 0.1f);
  N3D_SetEmitterFlags(e, kEmitterBackAlongParent | kEmitterAddParentVelocity | kEmitterVelocityInParentFrame);
  N3D_DisableEmitter(e);
  return e;
}

N3D_EMITTER* CreateExhaustEmitter(RigidBody* body, const float point[3]) {
  N3D_EMITTER* e = N3D_CreateEmitter(0, 4, nullptr);
  if (!e) return nullptr;
  N3D_SetEmitterParent(e, body);
  N3D_SetEmitterTexture(e, GetFxTexture(kSmokeTexture));
  N3D_SetEmitterOffset(e, point);
  const float out[3] = {-3.0f, 1.5f, 1.0f};
  N3D_SetEmitterVelocity(e, out);
  N3D_SetEmitterDrag(e, 0.5f);
  N3D_SetEmitterLifetime(e, 0.8f);
  N3D_SetEmitterInterval(e, 0.2f);
  N3D_SetEmitterSize(e, 2.0f, 0.0f);
  N3D_DisableEmitter(e);
  // The smoke texture is a strip of 8 frames played at 10 a second.
  e->frameCount = 8;
  e->frameRate = 10.0f;
  N3D_SetEmitterSpin(e, 0.00001f);
  N3D_SetEmitterFlags(e, kEmitterVelocityInParentFrame | kEmitterRandomProjected | kEmitterAddParentVelocity);
  return e;
}

void UpdateDamageSmoke(N3D_EMITTER* exhaust, float level, float* timer, uint8_t* on) {
  if (level < 0.5f) {
    N3D_DisableEmitter(exhaust);
    return;
  }
  const float s = 2.0f * (level - 0.5f);  // 0 at half damage, 1 with no energy left
  if (*timer <= 0.0f) {
    *on = !*on;
    if (!*on) {
      *timer = float(RandB() % 100) * 0.01f * (1.0f - s) * 4.0f;
    } else {
      // Each burst comes out of the other side of the car.
      if (exhaust) {
        exhaust->offset[1] = -exhaust->offset[1];
        exhaust->velocity[1] = -exhaust->velocity[1];
      }
      *timer = float(RandB() % 100) * 0.01f * s + 0.6f;
    }
  }
  *timer -= gFrameTime;
  if (*on) {
    N3D_StartEmitter(exhaust);
    const float g = (s - 1.0f) * (s - 1.0f) * 0.6f + 0.1f;
    N3D_SetEmitterColour(exhaust, g, g, g);
    N3D_SetEmitterSize(exhaust, s + 1.0f, 0.0f);
  } else {
    N3D_DisableEmitter(exhaust);
  }
}
