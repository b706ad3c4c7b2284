// Particle emitters: emission timing, the ring, stopping and freeing, the
// disabled switch, bouncing, the depth window, the device's blend choice and
// the seeded stream.
#include "engine/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/engine_objects.h"
#include "engine/material.h"
#include "engine/triangle_set.h"
#include "math/random.h"
#include "platform/debug_output.h"
#include "tests/engine/effects_fixture.h"
#include "tests/engine/engine_fixture.h"
#include "tests/temp_folder.h"

namespace {

class ParticlesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    N3D_EnableParticles();
    N3D_SetParticleWorld(nullptr);
    // A camera at the origin looking along +x, with +z up.
    Mat4Identity(camera_.local);
  }
  void TearDown() override {
    N3D_EnableParticles();
    N3D_SetParticleWorld(nullptr);
    EngineTest::TearDown();
  }

  // One particle of a squares emitter put at p, alive.
  N3D_EMITTER* StillParticleAt(float x, float y, float z) {
    N3D_EMITTER* e = N3D_CreateEmitter(0, 1, nullptr);
    e->particles[0] = {1, 0, 0, {x, y, z}, {0, 0, 0}, 0.0f, 0.0f};
    e->live = 1;
    return e;
  }

  int DrawnVertices() {
    N3D_DrawEmitterParticles(nullptr, &camera_);
    return N3D_BuildParticleMesh()->triangleSet->vertexCount;
  }

  N3D_CAMERA camera_;
};

int LiveCount(const N3D_EMITTER* e) {
  int n = 0;
  for (int i = 0; i < e->capacity; ++i) n += e->particles[i].alive;
  return n;
}

TEST_F(ParticlesTest, AnIntervalOfATenthOverThreeAndAHalfTenthsEmitsThreeAndKeepsTheRest) {
  N3D_EMITTER* e = N3D_CreateEmitter(0, 8, nullptr);
  ASSERT_NE(e, nullptr);
  N3D_SetEmitterInterval(e, 0.1f);
  N3D_SetEmitterLifetime(e, 10.0f);
  N3D_StepEmitter(e, 0.35f);
  EXPECT_EQ(e->live, 3);
  EXPECT_EQ(e->ring, 3);
  EXPECT_NEAR(e->accumulator, 0.05f, 1e-5f);
  // Each particle's age starts at the accumulator left after its emission.
  EXPECT_NEAR(e->particles[0].age, 0.25f + 0.35f, 1e-5f);
  EXPECT_NEAR(e->particles[2].age, 0.05f + 0.35f, 1e-5f);
}

TEST_F(ParticlesTest, AnIntervalThatCannotCountDownFillsTheRingOnceAndEnds) {
  for (float interval : {0.0f, -1.0f, NAN, 1e-30f}) {
    N3D_EMITTER* e = N3D_CreateEmitter(0, 5, nullptr);
    N3D_SetEmitterInterval(e, interval);
    N3D_SetEmitterLifetime(e, 10.0f);
    N3D_StepEmitter(e, 1.0f / 30);
    EXPECT_EQ(e->live, 5) << interval;
    EXPECT_EQ(e->accumulator, 0.0f) << interval;
    N3D_StopEmitter(e);
  }
}

// The draws a step took from the particles' random stream (stream B), one
// per particle emitted by an emitter without velocity randomisation.
int DrawsSince(uint32_t seed) {
  for (int n = 0; n < 65536; ++n) {
    if (seed == gRandSeedB) return n;
    seed = (3141 * seed + 13867) & 0xFFFF;
  }
  return -1;
}

TEST_F(ParticlesTest, AnIntervalFarShorterThanTheStepEmitsOneRingOfTheYoungest) {
  // A track's emitter of 512 particles living a microsecond: an interval of
  // 2e-9 s, which counts a 30th of a second down in millions of emissions.
  N3D_EMITTER* e = N3D_CreateEmitter(0, kMaxEmitterCapacity, nullptr);
  ASSERT_NE(e, nullptr);
  N3D_SetEmitterLifetime(e, 1.0f);
  N3D_SetEmitterInterval(e, 1e-6f / kMaxEmitterCapacity);
  for (int step = 0; step < 3; ++step) {
    gRandSeedB = 0;
    N3D_StepEmitter(e, 1.0f / 30);
    EXPECT_EQ(DrawsSince(0), kMaxEmitterCapacity) << "step " << step;
    EXPECT_EQ(e->live, kMaxEmitterCapacity);
    EXPECT_LT(e->accumulator, e->interval);
    // The youngest of the step's emissions: none older than the step.
    for (int i = 0; i < e->capacity; ++i) EXPECT_LE(e->particles[i].age, 1.0f / 30 + 1e-6f) << i;
  }
}

TEST_F(ParticlesTest, TheRingOverwritesTheOldestAndCountsAtMostItsCapacity) {
  N3D_EMITTER* e = N3D_CreateEmitter(0, 4, nullptr);
  N3D_SetEmitterInterval(e, 0.1f);
  N3D_SetEmitterLifetime(e, 10.0f);
  const float up[3] = {0, 0, 1};
  N3D_SetEmitterVelocity(e, up);
  for (int i = 0; i < 6; ++i) N3D_StepEmitter(e, 0.1001f);
  EXPECT_EQ(e->live, 4);
  EXPECT_EQ(LiveCount(e), 4);
  EXPECT_EQ(e->ring, 2);
  // Slots 0 and 1 hold the fifth and sixth particles: the youngest.
  EXPECT_LT(e->particles[1].age, e->particles[0].age);
  EXPECT_LT(e->particles[0].age, e->particles[3].age);
}

TEST_F(ParticlesTest, AStoppedEmitterKeepsItsParticlesUntilTheLastDiesAndIsThenFreed) {
  N3D_EMITTER* e = N3D_CreateEmitter(0, 4, nullptr);
  N3D_MATERIAL* material = e->material;
  const float ahead[3] = {10, 0, 0};
  N3D_SetEmitterPosition(e, ahead);
  N3D_SetEmitterInterval(e, 0.1f);
  N3D_SetEmitterLifetime(e, 0.5f);
  N3D_UpdateEmitters(0.25f);
  ASSERT_EQ(e->live, 2);
  N3D_StopEmitter(e);
  EXPECT_FALSE(e->active);
  EXPECT_TRUE(e->dying);
  EXPECT_GT(DrawnVertices(), 0);
  N3D_UpdateEmitters(0.2f);
  EXPECT_EQ(N3D_EmittersInUse(), 1);
  EXPECT_EQ(e->live, 1);
  N3D_UpdateEmitters(0.2f);  // the last one dies: freed in the same update
  EXPECT_EQ(N3D_EmittersInUse(), 0);
  EXPECT_EQ(e->flags, 0u);
  EXPECT_LT(gMaterialPool.IndexOf(material), 0);
  EXPECT_EQ(DrawnVertices(), 0);
}

// A body standing at (50, 20, 3) and moving along +y: the world of the
// retire and missing-world tests.
void BodyAt50(const RigidBody*, float out[3]) {
  out[0] = 50.0f;
  out[1] = 20.0f;
  out[2] = 3.0f;
}

// A one-shot burst that is retired, not stopped, leaves whole from its
// parent on the next step; the parent is then forgotten (the body may go
// before the particles do) and the emitter goes with its last particle.
TEST_F(ParticlesTest, ARetiredBurstLeavesFromItsParentAndIsThenFreed) {
  N3D_PARTICLEWORLD world = {};
  world.bodyCentre = BodyAt50;
  N3D_SetParticleWorld(&world);
  RigidBody* body = reinterpret_cast<RigidBody*>(0x1000);  // only handed to the world
  const struct {
    bool retire;
    float x;  // where the burst leaves
  } cases[] = {{true, 50.0f}, {false, 0.0f}};
  for (const auto& c : cases) {
    N3D_EMITTER* e = N3D_CreateEmitter(0, 25, nullptr);
    ASSERT_NE(e, nullptr);
    N3D_SetEmitterInterval(e, 0.02f);
    N3D_SetEmitterLifetime(e, 2.0f);
    N3D_SetEmitterFlags(e, kEmitterFromOffset);
    N3D_SetEmitterPhase(e, 1.0f);
    N3D_SetEmitterParent(e, body);
    if (c.retire) {
      N3D_RetireEmitter(e);
      EXPECT_EQ(e->parent, body);
    } else {
      N3D_StopEmitter(e);
    }
    EXPECT_FALSE(e->active);
    EXPECT_TRUE(e->dying);
    N3D_UpdateEmitters(1.0f / 30);
    EXPECT_EQ(e->live, 25) << c.retire;
    for (int i = 0; i < e->capacity; ++i) EXPECT_FLOAT_EQ(e->particles[i].position[0], c.x) << c.retire;
    EXPECT_EQ(e->parent, nullptr);
    N3D_UpdateEmitters(1.0f / 30);
    EXPECT_EQ(e->live, 25);  // no second burst
    N3D_UpdateEmitters(2.0f);
    EXPECT_EQ(N3D_EmittersInUse(), 0);
  }
  N3D_RetireEmitter(nullptr);
}

// An emitter with a parent stepped while no world is installed says so in
// the log once; a world installed and taken away again makes it say so once
// more.
TEST_F(ParticlesTest, AParentWithoutAWorldIsLoggedOnceUntilAWorldComesAndGoes) {
  TempFolder folder;
  const std::string log = folder.path() + "/log.txt";
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  N3D_PARTICLEWORLD world = {};
  world.bodyCentre = BodyAt50;
  N3D_SetParticleWorld(&world);
  EXPECT_TRUE(N3D_HasParticleWorld());
  N3D_SetParticleWorld(nullptr);
  EXPECT_FALSE(N3D_HasParticleWorld());
  N3D_EMITTER* still = N3D_CreateEmitter(0, 4, nullptr);  // no parent: no line
  N3D_UpdateEmitters(0.1f);
  N3D_EMITTER* e = N3D_CreateEmitter(0, 4, nullptr);
  N3D_SetEmitterParent(e, reinterpret_cast<RigidBody*>(0x1000));
  N3D_UpdateEmitters(0.1f);
  N3D_UpdateEmitters(0.1f);
  N3D_SetParticleWorld(&world);
  N3D_UpdateEmitters(0.1f);  // a world: no line
  N3D_SetParticleWorld(nullptr);
  N3D_UpdateEmitters(0.1f);
  N3D_UpdateEmitters(0.1f);
  platform::DebugOutputSetFile("");
  N3D_StopEmitter(still);
  N3D_StopEmitter(e);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::string line = "The particles run without a world";
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << text;
}

TEST_F(ParticlesTest, WithParticlesDisabledNothingIsMadeAndNothingAgesOrMoves) {
  N3D_EMITTER* e = N3D_CreateEmitter(0, 2, nullptr);
  N3D_SetEmitterLifetime(e, 10.0f);
  N3D_SetEmitterGravity(e, 0, 0, -10);
  N3D_SetEmitterPhase(e, 1.5f);
  N3D_StepEmitter(e, 0.0f);
  ASSERT_EQ(e->live, 1);
  const N3D_PARTICLE before = e->particles[0];
  N3D_DisableParticles();
  EXPECT_EQ(N3D_CreateEmitter(0, 2, nullptr), nullptr);
  N3D_EMITTER* copy = nullptr;
  N3D_CreateEmitterFromRecord(&copy, *e, nullptr);
  EXPECT_EQ(copy, nullptr);
  N3D_UpdateEmitters(0.5f);
  EXPECT_EQ(e->particles[0].age, before.age);
  EXPECT_EQ(e->particles[0].position[2], before.position[2]);
  EXPECT_EQ(e->particles[0].velocity[2], before.velocity[2]);
}

TEST_F(ParticlesTest, ABouncingParticleBelowTheGroundIsPutOnItGoingUpAtEightyPercent) {
  N3D_PARTICLEWORLD world = {};
  world.groundHeightAt = [](const float*) { return 1.0f; };
  N3D_SetParticleWorld(&world);
  N3D_EMITTER* e = StillParticleAt(0, 0, 1.05f);
  N3D_SetEmitterLifetime(e, 10.0f);
  N3D_SetEmitterFlags(e, kEmitterBounce);
  e->particles[0].velocity[2] = -3.0f;
  N3D_StepParticle(e, 0, 0.1f);
  EXPECT_FLOAT_EQ(e->particles[0].position[2], 1.0f);
  EXPECT_FLOAT_EQ(e->particles[0].velocity[2], 2.4f);
  // Without the flag the ground is not looked at.
  e->flags &= ~kEmitterBounce;
  e->particles[0].velocity[2] = -3.0f;
  N3D_StepParticle(e, 0, 0.1f);
  EXPECT_LT(e->particles[0].position[2], 1.0f);
}

TEST_F(ParticlesTest, ParticlesDrawOnlyInsideTheDepthWindowEndsIncluded) {
  N3D_ClearParticleTables();
  struct Case {
    float depth;
    bool drawn;
  } cases[] = {{1.99f, false}, {2.0f, true}, {150.0f, true}, {300.0f, true}, {300.01f, false}};
  for (const Case& c : cases) {
    N3D_EMITTER* e = StillParticleAt(c.depth, 0.0f, 0.0f);
    N3D_SetEmitterLifetime(e, 10.0f);
    EXPECT_EQ(DrawnVertices(), c.drawn ? 4 : 0) << c.depth;
    N3D_StopEmitter(e);
    e->live = 0;
    N3D_UpdateEmitters(0.0f);
  }
}

TEST_F(ParticlesTest, ASquareFacesTheCameraWithItsSizeItsColourAndItsStripFrame) {
  N3D_EMITTER* e = StillParticleAt(10.0f, 0.0f, 0.0f);
  N3D_SetEmitterLifetime(e, 10.0f);
  N3D_SetEmitterSize(e, 0.5f, 1.0f);
  N3D_SetEmitterColour(e, 1.0f, 0.5f, 0.25f);
  N3D_SetEmitterColourRate(e, -0.5f, 0.0f, 0.0f);
  e->frameCount = 4;
  e->frameRate = 2.0f;
  e->particles[0].age = 1.0f;  // size 1.5, red 0.5, frame 2
  ASSERT_EQ(DrawnVertices(), 4);
  const N3D_VERTEX* v = N3D_BuildParticleMesh()->triangleSet->vertices;
  // Q1 = p + size S + size U (no spin); S = +y, U = +z.
  EXPECT_FLOAT_EQ(v[0].x, 10.0f);
  EXPECT_FLOAT_EQ(v[0].y, 1.5f);
  EXPECT_FLOAT_EQ(v[0].z, 1.5f);
  EXPECT_FLOAT_EQ(v[2].y, -1.5f);
  EXPECT_FLOAT_EQ(v[2].z, -1.5f);
  EXPECT_FLOAT_EQ(v[0].nx, 0.5f);
  EXPECT_FLOAT_EQ(v[0].ny, 0.5f);
  EXPECT_FLOAT_EQ(v[0].v, 0.5f);
  EXPECT_FLOAT_EQ(v[1].v, 0.75f);
  N3D_COMPONENT* mesh = N3D_BuildParticleMesh();
  EXPECT_EQ(mesh->rangeCount, 1);
  EXPECT_EQ(mesh->materials[0], e->material);
  EXPECT_EQ(mesh->triangleCounts[0], 2);
}

TEST_F(ParticlesTest, StreaksFollowTheVelocityAndDimPastTheirMaximumAndChipsShade) {
  N3D_EMITTER* e = StillParticleAt(10.0f, 0.0f, 0.0f);
  N3D_SetEmitterLifetime(e, 10.0f);
  N3D_SetEmitterFlags(e, kEmitterDrawStreaks);
  N3D_SetEmitterSize(e, 0.5f, 0.0f);
  N3D_SetEmitterStretch(e, 0.1f, 0.5f);
  e->particles[0].velocity[1] = 10.0f;  // the streak s = (0, 1, 0), twice the maximum
  ASSERT_EQ(DrawnVertices(), 4);
  const N3D_VERTEX* v = N3D_BuildParticleMesh()->triangleSet->vertices;
  // Q1 = p + s + size w + size h with w = +z and h = +y; Q3 = p - size (w + h).
  EXPECT_FLOAT_EQ(v[0].y, 1.5f);
  EXPECT_FLOAT_EQ(v[0].z, 0.5f);
  EXPECT_FLOAT_EQ(v[2].y, -0.5f);
  EXPECT_FLOAT_EQ(v[2].z, -0.5f);
  EXPECT_FLOAT_EQ(v[0].nx, 0.5f);
  // Unturned chips face on: the full shade, bluish-grey.
  N3D_SetEmitterFlags(e, kEmitterDrawChips);
  e->velocityFrames[0] = {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}};
  ASSERT_EQ(DrawnVertices(), 4);
  EXPECT_FLOAT_EQ(v[0].nx, 1.0f);
  EXPECT_FLOAT_EQ(v[0].nz, 0.8f);
}

TEST_F(ParticlesTest, SpinAndSwirlIndicesStayInTheSineTable) {
  EXPECT_EQ(N3D_SineIndex(33.7), 1);
  EXPECT_EQ(N3D_SineIndex(-1.0), 31);
  EXPECT_EQ(N3D_SineIndex(-64.0), 0);
  EXPECT_EQ(N3D_SineIndex(NAN), 0);
  EXPECT_EQ(N3D_SineIndex(INFINITY), 0);
  const int huge = N3D_SineIndex(1e30);
  EXPECT_TRUE(huge >= 0 && huge < 32);
  // A negative spin turns the square the other way round the table.
  N3D_EMITTER* e = StillParticleAt(10.0f, 0.0f, 0.0f);
  N3D_SetEmitterLifetime(e, 10.0f);
  N3D_SetEmitterSpin(e, -100.0f);
  e->particles[0].phase = 0.5f;
  e->particles[0].age = 1.0f;
  ASSERT_EQ(DrawnVertices(), 4);
  const N3D_VERTEX& q1 = N3D_BuildParticleMesh()->triangleSet->vertices[0];
  EXPECT_NEAR(q1.y * q1.y + q1.z * q1.z, 1.0f, 1e-5f);
}

TEST_F(ParticlesTest, AFadeOutOverNoLifetimeLeavesTheColourFinite) {
  N3D_EMITTER* e = N3D_CreateEmitter(0, 2, nullptr);
  N3D_SetEmitterFadeOut(e);
  for (float rate : e->colourRate) EXPECT_EQ(rate, 0.0f);
  N3D_SetEmitterLifetime(e, 2.0f);
  N3D_SetEmitterColour(e, 1.0f, 0.5f, 0.0f);
  N3D_SetEmitterFadeOut(e);
  EXPECT_FLOAT_EQ(e->colourRate[0], -0.5f);
  EXPECT_FLOAT_EQ(e->colourRate[1], -0.25f);
}

TEST_F(ParticlesTest, AFullTrailNeverJoinsItsNewestParticleToItsOldest) {
  N3D_EMITTER* e = N3D_CreateEmitter(1, 4, nullptr);
  N3D_SetEmitterInterval(e, 0.1f);
  N3D_SetEmitterLifetime(e, 10.0f);
  const float side[3] = {0, 1, 0};
  N3D_SetEmitterVelocity(e, side);
  const float at[3] = {20, 0, 0};
  N3D_SetEmitterPosition(e, at);
  for (int i = 0; i < 5; ++i) N3D_StepEmitter(e, 0.1001f);
  ASSERT_EQ(e->live, 4);
  EXPECT_EQ(DrawnVertices(), 3 * 4);
  EXPECT_EQ(N3D_BuildParticleMesh()->triangleSet->triangleCount, 3 * 2);
}

TEST_F(ParticlesTest, ARibbonRestartedAfterAPauseLeavesAGap) {
  N3D_PARTICLEWORLD world = {};
  // The body moves along +x at the origin over flat ground at height 0.
  world.bodyPointVelocity = [](const RigidBody*, const float*, float out[3]) {
    out[0] = 10.0f, out[1] = 0.0f, out[2] = 0.0f;
  };
  world.groundHeightNormalAt = [](const float*, float n[3]) {
    n[0] = n[1] = 0.0f, n[2] = 1.0f;
    return 0.0f;
  };
  N3D_SetParticleWorld(&world);
  RigidBody* body = reinterpret_cast<RigidBody*>(&world);  // read only through the service
  N3D_EMITTER* e = N3D_CreateEmitter(2, 8, nullptr);
  N3D_SetEmitterParent(e, body);
  N3D_SetEmitterInterval(e, 0.1f);
  N3D_SetEmitterLifetime(e, 10.0f);
  N3D_SetEmitterSize(e, 0.5f, 0.0f);
  for (int i = 0; i < 3; ++i) N3D_StepEmitter(e, 0.1001f);
  const N3D_PARTICLE& p = e->particles[e->ring];
  EXPECT_FLOAT_EQ(p.position[2], 0.2f);  // on the ground, lifted
  EXPECT_FLOAT_EQ(p.position[1], -0.5f);  // left edge: q - size x unit(n x v)
  EXPECT_FLOAT_EQ(p.velocity[1], 0.5f);
  N3D_PauseEmitter(e);
  N3D_StepEmitter(e, 0.1001f);
  N3D_StartEmitter(e);
  for (int i = 0; i < 3; ++i) N3D_StepEmitter(e, 0.1001f);
  // Triangles join neighbours only: the break splits the ribbon in two.
  N3D_DrawEmitterParticles(nullptr, &camera_);
  N3D_TRIANGLESET* set = N3D_BuildParticleMesh()->triangleSet;
  const int pieces = e->live;
  EXPECT_EQ(set->vertexCount, 2 * pieces);
  EXPECT_LT(set->triangleCount, 2 * (pieces - 1));
}

TEST_F(ParticlesTest, ManyFullRibbonsAreAdmittedOnlyWhileTheirTrianglesFit) {
  // A ribbon writes two triangles per particle but only two vertices: by
  // vertices alone nine of these would fit, with 1782 triangles.
  for (int r = 0; r < 12; ++r) {
    N3D_EMITTER* e = N3D_CreateEmitter(2, 100, nullptr);
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < e->capacity; ++i)
      e->particles[i] = {1, 0, 0, {float(i), -0.5f, 0}, {float(i), 0.5f, 0}, 0.0f, 0.0f};
    e->live = e->capacity;
  }
  N3D_DrawEmitterParticles(nullptr, &camera_);
  N3D_COMPONENT* mesh = N3D_BuildParticleMesh();
  EXPECT_LE(mesh->triangleSet->triangleCount, kParticleMeshTriangles);
  EXPECT_EQ(mesh->rangeCount, 5);  // whole emitters: 5 x 198 triangles
  EXPECT_EQ(mesh->triangleSet->triangleCount, 5 * 198);
}

TEST_F(ParticlesTest, TheSeededStreamGivesTheSameParticlesAndThePhaseItsFirstDraw) {
  auto run = [&] {
    gRandSeedB = 0;
    N3D_EMITTER* e = N3D_CreateEmitter(3, 16, nullptr);
    N3D_SetEmitterInterval(e, 0.05f);
    N3D_SetEmitterLifetime(e, 10.0f);
    const float v[3] = {1, 2, 3};
    N3D_SetEmitterVelocity(e, v);
    for (int i = 0; i < 10; ++i) N3D_StepEmitter(e, 1.0f / 30);
    std::vector<float> out;
    for (int i = 0; i < e->capacity; ++i)
      out.insert(out.end(), {e->particles[i].position[0], e->particles[i].position[1],
                             e->particles[i].position[2], e->particles[i].phase});
    const float firstPhase = e->particles[0].phase;
    N3D_StopEmitter(e);
    e->live = 0;
    N3D_UpdateEmitters(0.0f);
    return std::make_pair(firstPhase, out);
  };
  const auto first = run();
  const auto second = run();
  EXPECT_EQ(first.second, second.second);
  EXPECT_FLOAT_EQ(first.first, 0.867f);  // 13867 mod 1000, the stream's first value from 0
}

TEST_F(ParticlesTest, FlagGroupsAreReplacedAndTheBlendRewritesTheMaterial) {
  const uint32_t plain = kEmitterBlendPlain;
  N3D_EMITTER* e = N3D_CreateEmitter(0, 2, &plain);
  EXPECT_EQ(e->material->flags, 0x1u | kEffectMaterialFlags);
  N3D_SetEmitterFlags(e, kEmitterBlendScreen | kEmitterDrawStreaks | kEmitterFromPosition);
  EXPECT_EQ(e->flags & kEmitterBlendGroup, kEmitterBlendScreen);
  EXPECT_EQ(e->flags & kEmitterDrawGroup, kEmitterDrawStreaks);
  EXPECT_EQ(e->material->flags, 0x80001u | kEffectMaterialFlags);
  N3D_SetEmitterFlags(e, kEmitterBlend2000);
  EXPECT_EQ(e->material->flags, 0x101u | kEffectMaterialFlags);
  EXPECT_EQ(e->velocityFrames, nullptr);
  N3D_SetEmitterFlags(e, kEmitterDrawChips);
  EXPECT_NE(e->velocityFrames, nullptr);
  EXPECT_EQ(e->flags & kEmitterDrawGroup, kEmitterDrawChips);
  EXPECT_EQ(e->flags & kEmitterSourceGroup, kEmitterFromPosition);  // untouched group kept
  N3D_SetEmitterOffsetXYZ(e, 1, 2, 3);
  EXPECT_EQ(e->flags & kEmitterSourceGroup, kEmitterFromOffset);
}

TEST_F(ParticlesTest, CreationRefusesRingsThatCannotBeDrawnAndAFullTable) {
  EXPECT_EQ(N3D_CreateEmitter(0, 0, nullptr), nullptr);
  EXPECT_EQ(N3D_CreateEmitter(0, -3, nullptr), nullptr);
  EXPECT_EQ(N3D_CreateEmitter(0, kMaxEmitterCapacity + 1, nullptr), nullptr);
  for (int i = 0; i < kEmitterCount; ++i) ASSERT_NE(N3D_CreateEmitter(0, 1, nullptr), nullptr);
  EXPECT_EQ(N3D_CreateEmitter(0, 1, nullptr), nullptr);
  EXPECT_EQ(N3D_EmitterHighWater(), kEmitterCount);
}

TEST_F(ParticlesTest, ACopiedRecordGetsArraysOfItsOwn) {
  N3D_EMITTER* e = N3D_CreateEmitter(0, 3, nullptr);
  N3D_SetEmitterSwirl(e, 1.0f, 0.0f);
  N3D_EMITTER* copy = nullptr;
  N3D_CreateEmitterFromRecord(&copy, *e, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->particles, e->particles);
  EXPECT_NE(copy->swirlFrames, e->swirlFrames);
  EXPECT_NE(copy->material, e->material);
  EXPECT_EQ(N3D_EmittersInUse(), 2);
  N3D_FreeParticles();  // each record frees only its own arrays
  EXPECT_EQ(N3D_EmittersInUse(), 0);
}

TEST_F(ParticlesTest, SettersIgnoreANullEmitter) {
  const float v[3] = {1, 2, 3};
  N3D_SetEmitterParent(nullptr, nullptr);
  N3D_SetEmitterTexture(nullptr, nullptr);
  N3D_SetEmitterPosition(nullptr, v);
  N3D_SetEmitterOffset(nullptr, v);
  N3D_SetEmitterFlags(nullptr, kEmitterDrawChips);
  N3D_SetEmitterSwirl(nullptr, 1, 1);
  N3D_SetEmitterFadeOut(nullptr);
  N3D_StopEmitter(nullptr);
  N3D_StartEmitter(nullptr);
  SUCCEED();
}

// The blend the device's capabilities choose, through the recording device.
class EmitterBlendTest : public EngineDeviceCapsTest {};

TEST_F(EmitterBlendTest, TheDevicesCapabilitiesChooseTheBlend) {
  struct Case {
    uint32_t group1;
    uint32_t squares, ribbon;
  } cases[] = {
      {0x100 | 0x800 | 0x400, kEmitterBlendAdditive, kEmitterBlendModulate},
      {0x800, kEmitterBlendScreen, kEmitterBlendPlain},
      {0x0, kEmitterBlendPlain, kEmitterBlendPlain},
  };
  for (const Case& c : cases) {
    StartWithCaps(c.group1);
    EXPECT_EQ(N3D_GetEmitterTypeFlags(0, nullptr), 0x4400u | c.squares) << c.group1;
    EXPECT_EQ(N3D_GetEmitterTypeFlags(1, nullptr), 0x8400u | c.squares) << c.group1;
    EXPECT_EQ(N3D_GetEmitterTypeFlags(2, nullptr), 0x802u | c.ribbon) << c.group1;
    EXPECT_EQ(N3D_GetEmitterTypeFlags(3, nullptr), 0x8410u | c.squares) << c.group1;
    const uint32_t given = kEmitterBlend2000;
    EXPECT_EQ(N3D_GetEmitterTypeFlags(0, &given), 0x4400u | kEmitterBlend2000);
    Stop();
  }
  // No device open: additive squares, modulating ribbons.
  EXPECT_EQ(N3D_GetEmitterTypeFlags(0, nullptr), 0x4400u | kEmitterBlendAdditive);
  EXPECT_EQ(N3D_GetEmitterTypeFlags(2, nullptr), 0x802u | kEmitterBlendModulate);
}

}  // namespace
