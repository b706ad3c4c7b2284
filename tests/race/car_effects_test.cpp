// The cars' particle effects: the set-up that decides how each emitter
// looks and moves, the spark burst that frees itself, the scrape sparks'
// impulse threshold and mean point, and the damage smoke's bursts.
#include "race/car_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/material.h"
#include "engine/particles.h"
#include "math/random.h"
#include "physics/collider.h"
#include "physics/rigid_body.h"
#include "race/effect_textures.h"
#include "race/race_clock.h"
#include "race/scene/display_device.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Gives each test switched-off blend caps and a distinct texture address per slot, so a test can
// tell which slot an effect picked. The globals changed here outlive a test, which is why TearDown
// puts them back.
class CarEffectsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    N3D_EnableParticles();
    N3D_SetParticleWorld(nullptr);
    SetSwitches(0, 0, 0);
    // Starts at 1, so slot 0 is left as it was; TearDown clears it with the rest.
    for (int slot = 1; slot < kEffectTextureCount; ++slot) gEffectTextures[slot] = &textures_[slot];
  }
  void TearDown() override {
    for (N3D_TEXTURE*& t : gEffectTextures) t = nullptr;
    SetSwitches(0, 0, 0);
    // The damage smoke test sets its own frame time, which would otherwise leak into later tests.
    gFrameTime = 1.0f / 30.0f;
    EngineTest::TearDown();
  }
  // The combined flag follows the 100 and 800 caps only; a device with just blend400 leaves it at
  // 0.
  static void SetSwitches(uint8_t blend100, uint8_t blend400, uint8_t blend800) {
    gDeviceCapBlend100 = blend100;
    gDeviceCapBlend400 = blend400;
    gDeviceCapBlend800 = blend800;
    gDeviceCapBlendAny = blend100 || blend800;
  }

  // Stand-ins for the loaded slots: only their addresses matter here.
  N3D_TEXTURE textures_[kEffectTextureCount] = {};
  // Emitters keep this address as their parent, so the body is a fixture member that lives until
  // after TearDown.
  RigidBody body_ = {};
};

TEST_F(CarEffectsTest, SparksBlendAsTheDeviceAllows) {
  struct Case {
    uint8_t blend100, blend800;
    uint32_t blend;
  };
  // With both caps on, additive wins over screen; screen needs the 800 cap alone, and with neither
  // the sparks fall back to plain.
  for (const Case& c : {Case{1, 1, kEmitterBlendAdditive}, Case{0, 1, kEmitterBlendScreen},
                        Case{0, 0, kEmitterBlendPlain}}) {
    SetSwitches(c.blend100, 0, c.blend800);
    EXPECT_EQ(SparkBlend(), c.blend);
    const float p[3] = {1, 2, 3}, v[3] = {0, 0, 5};
    SparkBurst(p, v, 0.2f);
    // No update runs between the cases, so the earlier bursts still hold their slots and the
    // newest one is the last below the high-water mark.
    const N3D_EMITTER& e = gEmitters[N3D_EmitterHighWater() - 1];
    EXPECT_EQ(e.flags & kEmitterBlendGroup, c.blend);
  }
}

TEST_F(CarEffectsTest, ASparkBurstLeavesAtOnceAndFreesItself) {
  const float p[3] = {10, 20, 5}, v[3] = {0, 3, 4};
  SparkBurst(p, v, 0.25f);
  ASSERT_EQ(N3D_EmittersInUse(), 1);
  N3D_EMITTER& e = gEmitters[0];
  // Dying from the start is what lets the burst go without an owner: it still emits its sparks,
  // then gives its slot back.
  EXPECT_TRUE(e.dying);
  EXPECT_EQ(e.capacity, 25);
  EXPECT_EQ(e.texture, &textures_[2]);
  EXPECT_EQ(e.flags & (kEmitterDrawGroup | kEmitterSourceGroup | kEmitterRandomGroup),
            kEmitterDrawStreaks | kEmitterFromPosition | kEmitterRandomProjected);
  EXPECT_EQ(e.position[0], 10.0f);
  EXPECT_EQ(e.velocity[2], 4.0f);
  EXPECT_EQ(e.gravity[2], -20.0f);
  EXPECT_EQ(e.size, 0.25f);
  EXPECT_EQ(e.growth, 0.0f);
  EXPECT_FLOAT_EQ(e.colourRate[0], -1.0f / 0.5f) << "fades to black over its half-second life";

  N3D_UpdateEmitters(1.0f / 30);
  // The full accumulator fills the ring on the first step; the oldest of
  // those emissions may already be older than the sparks live.
  EXPECT_GE(e.live, 20) << "the burst leaves on the first step";
  // With the step above this makes at most 16 steps of 1/30 s, about 0.53 s, just past the sparks'
  // half-second life.
  for (int frame = 0; frame < 15 && N3D_EmittersInUse(); ++frame) N3D_UpdateEmitters(1.0f / 30);
  EXPECT_EQ(N3D_EmittersInUse(), 0) << "freed once its sparks died";
}

// A collider whose last sweep left the given touches (newest first).
struct TouchedCollider {
  // The links are set only after the list has moved into the member, because they point into that
  // vector's storage. A copy of this struct would still point into the original's touches, so the
  // tests use each one in place.
  explicit TouchedCollider(std::vector<ColliderTouch> list) : touches(std::move(list)) {
    // Written as i + 1 < size because size() - 1 would wrap round for an empty list.
    for (size_t i = 0; i + 1 < touches.size(); ++i) touches[i].next = &touches[i + 1];
    collider.touches = touches.empty() ? nullptr : &touches[0];
  }
  std::vector<ColliderTouch> touches;
  Collider collider = {};
};

// Both pointers start null; TouchedCollider fills in next once the touches have their final
// addresses.
ColliderTouch Touch(uint32_t category, Vec3 point, Vec3 normal, float impulse) {
  return ColliderTouch{nullptr, category, point, normal, impulse, nullptr};
}

TEST_F(CarEffectsTest, ScrapesHarderThanAHundredThrowSparksFromTheMeanPoint) {
  // The length of (30, 0, 40) is 50, the speed behind the 32.5 expected below.
  body_.velocity = {30, 0, 40};  // speed 50
  N3D_EMITTER* sparks = nullptr;

  TouchedCollider soft({Touch(2, {0, 0, 0}, {0, 1, 0}, 100.0f)});
  // The first call creates the emitter through the null pointer even though the touch is too soft
  // for sparks, so its set-up can be checked while it is inactive.
  ScrapeSparks(&soft.collider, &sparks, &body_);
  ASSERT_NE(sparks, nullptr);
  EXPECT_EQ(sparks->active, 0) << "an impulse of exactly 100 makes none";
  EXPECT_EQ(sparks->parent, &body_);
  EXPECT_EQ(sparks->texture, &textures_[20]);
  EXPECT_EQ(sparks->stretch, -0.05f);
  EXPECT_EQ(sparks->maxStreak, 0.5f);
  EXPECT_EQ(sparks->flags & (kEmitterDrawGroup | kEmitterSourceGroup | kEmitterRandomGroup | kEmitterAddParentVelocity),
            kEmitterDrawStreaks | kEmitterFromPosition | kEmitterRandomProjected | kEmitterAddParentVelocity);

  // A shot's touch (0x800) is outside the mask and adds no point.
  TouchedCollider hard({Touch(0x800, {100, 100, 100}, {1, 0, 0}, 500.0f), Touch(2, {2, 0, 0}, {0, 1, 0}, 101.0f),
                        Touch(0x1000, {4, 6, 0}, {0, 0, 1}, 1.0f), Touch(1, {0, 3, 3}, {0, 0, 1}, 0.0f)});
  N3D_EMITTER* const made = sparks;
  // One touch over 100 is enough, and the weak ones still count towards the mean: (2,0,0), (4,6,0)
  // and (0,3,3) add up to (6,9,3), a third of which is (2,3,1).
  ScrapeSparks(&hard.collider, &sparks, &body_);
  EXPECT_EQ(sparks, made) << "made once";
  EXPECT_EQ(sparks->active, 1);
  EXPECT_FLOAT_EQ(sparks->position[0], 2.0f);
  EXPECT_FLOAT_EQ(sparks->position[1], 3.0f);
  EXPECT_FLOAT_EQ(sparks->position[2], 1.0f);
  // Along the first touch's normal at a quarter of the car's speed + 20.
  EXPECT_FLOAT_EQ(sparks->velocity[0], 0.0f);
  // 50 / 4 + 20 = 32.5: the 20 is added after the quartering. The direction is that of the first
  // touch inside the mask, (0,1,0), not the newer shot's (1,0,0).
  EXPECT_FLOAT_EQ(sparks->velocity[1], 32.5f);
  EXPECT_FLOAT_EQ(sparks->velocity[2], 0.0f);

  TouchedCollider none({});
  // Without touches the emitter is switched off but kept, ready for the next scrape.
  ScrapeSparks(&none.collider, &sparks, &body_);
  EXPECT_EQ(sparks->active, 0);
}

TEST_F(CarEffectsTest, SkidStripsRunUnderTheWheelInTheDevicesBlend) {
  struct Case {
    uint8_t blend400;
    float mountY, offsetY;
    uint32_t blend;
    float transparency;
    float colourRate;  // a modulating strip fading to black would draw black
  };
  // The strip sits 0.15 nearer the car's centre line than the mount on either side: 0.8 becomes
  // 0.65 and -0.8 becomes -0.65. The plain strip's colour rate of -0.5 is one over its lifetime of
  // 2.
  for (const Case& c : {Case{1, 0.8f, 0.65f, kEmitterBlendModulate, 0.0f, 0.0f},
                        Case{0, -0.8f, -0.65f, kEmitterBlendPlain, 0.5f, -0.5f}}) {
    SCOPED_TRACE(c.mountY);
    SetSwitches(0, c.blend400, 0);
    const float mount[3] = {1.5f, c.mountY, -0.3f};
    N3D_EMITTER* e = CreateSkidStripEmitter(&body_, mount, 0.3f);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, 2u);
    EXPECT_TRUE(e->flags & kEmitterRibbon);
    EXPECT_EQ(e->active, 0);
    EXPECT_EQ(e->capacity, 25);
    EXPECT_EQ(e->interval, 0.2f);
    EXPECT_EQ(e->lifetime, 2.0f);
    EXPECT_EQ(e->colourRate[1], c.colourRate);
    EXPECT_EQ(e->size, 0.3f);
    EXPECT_EQ(e->parent, &body_);
    EXPECT_EQ(e->offset[0], 1.5f);
    EXPECT_FLOAT_EQ(e->offset[1], c.offsetY);
    EXPECT_EQ(e->offset[2], -0.3f);
    EXPECT_EQ(e->flags & kEmitterBlendGroup, c.blend);
    EXPECT_EQ(e->transparency, c.transparency);
    // The material holds its own copy of the transparency, so both must be set alike.
    EXPECT_EQ(e->material->transparency, c.transparency);
  }
}

TEST_F(CarEffectsTest, DustRisesFromBehindAndOutsideTheWheel) {
  struct Case {
    float mountY, offsetY;
  };
  // A y of 0 moves by -0.4 and one of -0.7 by +0.4 to -0.3, so a mount exactly on the centre line
  // is not treated like a negative one. Along x the shift is -0.4, along z +0.4.
  for (const Case& c : {Case{0.0f, -0.4f}, Case{-0.7f, -0.3f}}) {
    SCOPED_TRACE(c.mountY);
    const float mount[3] = {1.0f, c.mountY, -0.5f};
    N3D_EMITTER* e = CreateDustEmitter(&body_, mount);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->active, 0);
    EXPECT_EQ(e->capacity, 4);
    EXPECT_EQ(e->texture, &textures_[11]);
    EXPECT_FLOAT_EQ(e->offset[0], 0.6f);
    EXPECT_FLOAT_EQ(e->offset[1], c.offsetY);
    EXPECT_FLOAT_EQ(e->offset[2], -0.1f);
    EXPECT_EQ(e->velocity[2], 6.5f);
    EXPECT_EQ(e->transparency, 0.5f);
    EXPECT_EQ(e->material->transparency, 0.5f);
    EXPECT_EQ(e->size, 0.5f);
    EXPECT_EQ(e->growth, 4.0f);
    EXPECT_EQ(e->colour[0], 0.1f);
    const uint32_t wanted = kEmitterFromOffset | kEmitterBackAlongParent | kEmitterAddParentVelocity |
                            kEmitterVelocityInParentFrame;
    EXPECT_EQ(e->flags & wanted, wanted);
  }
}

TEST_F(CarEffectsTest, ExhaustSmokePlaysItsStripInTheTypesBlend) {
  const float point[3] = {-0.5f, 0.4f, 1.2f};
  N3D_EMITTER* e = CreateExhaustEmitter(&body_, point);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->active, 0);
  EXPECT_EQ(e->texture, &textures_[1]);
  EXPECT_EQ(e->offset[1], 0.4f);
  EXPECT_EQ(e->velocity[0], -3.0f);
  // Sideways speed has the same sign as the offset's y; the damage smoke later flips both together
  // to change sides.
  EXPECT_EQ(e->velocity[1], 1.5f);
  EXPECT_EQ(e->frameCount, 8u);
  EXPECT_EQ(e->frameRate, 10.0f);
  EXPECT_EQ(e->size, 2.0f);
  EXPECT_EQ(e->flags & kEmitterBlendGroup, N3D_DeviceBlendBit(false));
  const uint32_t wanted =
      kEmitterFromOffset | kEmitterVelocityInParentFrame | kEmitterRandomProjected | kEmitterAddParentVelocity;
  EXPECT_EQ(e->flags & wanted, wanted);
}

TEST_F(CarEffectsTest, NoFreeEmitterMakesNoEffectAndNoFault) {
  // Takes emitters until creation returns null, which leaves the pool full for every call below.
  while (N3D_CreateEmitter(0, 1, nullptr)) {
  }
  const float p[3] = {0, 0, 0};
  EXPECT_EQ(CreateSkidStripEmitter(&body_, p, 0.3f), nullptr);
  EXPECT_EQ(CreateDustEmitter(&body_, p), nullptr);
  EXPECT_EQ(CreateExhaustEmitter(&body_, p), nullptr);
  // Returns nothing to check; the test only needs it to come back with no emitter to fill in.
  SparkBurst(p, p, 1.0f);
  N3D_EMITTER* sparks = nullptr;
  TouchedCollider hard({Touch(2, {0, 0, 0}, {0, 1, 0}, 500.0f)});
  ScrapeSparks(&hard.collider, &sparks, &body_);
  // The pointer stays null, the same state from which a first call creates the emitter.
  EXPECT_EQ(sparks, nullptr);
  float timer = 0;
  uint8_t on = 0;
  UpdateDamageSmoke(nullptr, 0.9f, &timer, &on);
  // The burst timing runs without an emitter: an expired timer still switches the state on.
  EXPECT_EQ(on, 1);
}

TEST_F(CarEffectsTest, DamageSmokeComesInBurstsThatSwapSidesAndDarken) {
  const float point[3] = {-0.5f, 0.4f, 1.2f};
  N3D_EMITTER* e = CreateExhaustEmitter(&body_, point);
  ASSERT_NE(e, nullptr);
  gFrameTime = 0.25f;
  float timer = 0.0f;
  uint8_t on = 0;

  // The second argument is the share of energy lost, so 0.4 is below the half where smoke begins.
  // The timer is not even counted down.
  UpdateDamageSmoke(e, 0.4f, &timer, &on);
  EXPECT_EQ(on, 0) << "none above half energy";
  EXPECT_EQ(timer, 0.0f);
  EXPECT_EQ(e->active, 0);

  // Draws of stream B from 0, modulo 100: 67, 10, 49, 56, 91.
  gRandSeedB = 0;
  // Half damage: bursts of exactly 0.6 s, pauses of up to 4 s, pale grey.
  UpdateDamageSmoke(e, 0.5f, &timer, &on);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(e->active, 1);
  EXPECT_FLOAT_EQ(timer, 0.6f - 0.25f);
  EXPECT_FLOAT_EQ(e->offset[1], -0.4f) << "a new burst comes from the other side";
  EXPECT_FLOAT_EQ(e->velocity[1], -1.5f);
  EXPECT_FLOAT_EQ(e->colour[0], 0.7f);
  EXPECT_FLOAT_EQ(e->size, 1.0f);
  // The timer goes from 0.35 to 0.10 to -0.15. The state flips only on the call that finds it run
  // out, so the burst is still on after the second of these.
  UpdateDamageSmoke(e, 0.5f, &timer, &on);
  UpdateDamageSmoke(e, 0.5f, &timer, &on);
  EXPECT_EQ(on, 1);
  UpdateDamageSmoke(e, 0.5f, &timer, &on);  // the burst ran out
  EXPECT_EQ(on, 0);
  EXPECT_EQ(e->active, 0);
  // The draw of 10 gives a pause of 0.4 s. The new length replaces the timer, so the 0.15 s
  // overrun is not carried over.
  EXPECT_FLOAT_EQ(timer, 0.10f * 4.0f - 0.25f);
  EXPECT_FLOAT_EQ(e->offset[1], -0.4f) << "a pause leaves the side";
  UpdateDamageSmoke(e, 0.5f, &timer, &on);
  EXPECT_EQ(on, 0);
  UpdateDamageSmoke(e, 0.5f, &timer, &on);
  EXPECT_EQ(on, 1);
  EXPECT_FLOAT_EQ(timer, 0.6f - 0.25f);
  EXPECT_FLOAT_EQ(e->offset[1], 0.4f);
  EXPECT_FLOAT_EQ(e->velocity[1], 1.5f);

  // No energy left: no pause at all, longer bursts, black and larger.
  timer = 0.0f;
  // The burst is cut short by the zeroed timer. The pause has no length, but it still takes this
  // one call, and the next starts a burst.
  UpdateDamageSmoke(e, 1.0f, &timer, &on);
  EXPECT_EQ(on, 0);
  EXPECT_FLOAT_EQ(timer, -0.25f);
  UpdateDamageSmoke(e, 1.0f, &timer, &on);
  EXPECT_EQ(on, 1);
  // The fifth draw, 91, now counts in full and adds 0.91 s to the 0.6 s base; the fourth, 56, went
  // to the empty pause.
  EXPECT_FLOAT_EQ(timer, 0.91f + 0.6f - 0.25f);
  EXPECT_FLOAT_EQ(e->colour[0], 0.1f);
  EXPECT_FLOAT_EQ(e->size, 2.0f);
  EXPECT_EQ(e->growth, 0.0f);
}

}  // namespace
