// The sparkles that run over a car body while it is repaired, in the repair
// zone or by the repair power-up: twenty small flares, each starting at the
// first corner of a random triangle of the body mesh and drifting along the
// triangle's first edge for half a second, brightening and fading. Also
// the body mesh of one level of detail, which the sparkles and the pick-up
// sparkles read. Window thread only.
#pragma once

#include <cstdint>

#include "math/vector.h"

struct CarBase;
struct N3D_SPRITE;
struct N3D_TRIANGLESET;
struct RigidBody;

constexpr int kCarSparkleCount = 20;
constexpr float kCarSparkleLife = 0.5f;

struct CarSparkle {
  Vec3 position;  // in the car's frame
  Vec3 velocity;  // in the car's frame
  N3D_SPRITE* sprite;
  float age;
};

// The triangle set of the level of the car body's level-of-detail group;
// a body with fewer levels gives its last one. Null for a car without a
// body mesh or one without triangles.
const N3D_TRIANGLESET* CarBodyLevelMesh(const CarBase* car, int level);
// Twenty hidden flares, half a unit across, drawn 0.4 nearer; their ages
// staggered over the half-second life.
void StartCarSparkles(CarSparkle* sparkles);
// One frame of a sparkle on the body. A sparkle past its life starts again
// on a random triangle of the mesh when restart is set (and the mesh has
// triangles), else it is hidden.
void StepCarSparkle(CarSparkle& sparkle, const RigidBody& body, const N3D_TRIANGLESET* mesh, bool restart);
// A triangle index from a random number: 0 for an empty mesh.
uint32_t RandomTriangleIndex(uint32_t random, uint32_t count);
