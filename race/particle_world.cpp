/*
 * Adapts the rigid bodies and the ground grid to the callback table that the particle engine
 * takes, converting between its float triples and Vec3. Installing hands over the address of a
 * constant table, so nothing is allocated or freed; removing passes null.
 */
#include "race/particle_world.h"

#include "engine/particles.h"
#include "math/vector.h"
#include "physics/ground_grid.h"
#include "physics/rigid_body.h"

namespace {

void Out(float out[3], const Vec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
Vec3 In(const float v[3]) { return Vec3{v[0], v[1], v[2]}; }

void BodyCentre(const RigidBody* body, float out[3]) { Out(out, body->centre); }
// Turns a direction only: the body's centre is not added here.
void BodyToWorld(const RigidBody* body, const float v[3], float out[3]) { Out(out, RigidBodyRotate(body, In(v))); }
void BodyVelocity(const RigidBody* body, float out[3]) { Out(out, body->velocity); }
void BodyPointVelocity(const RigidBody* body, const float point[3], float out[3]) {
  Vec3 v;
  RigidBodyPointVelocity(body, In(point), &v);
  Out(out, v);
}
float GroundHeight(const float point[3]) { return GroundHeightAt(In(point)); }
float GroundHeightNormal(const float point[3], float normal[3]) {
  Vec3 n;
  const float h = GroundHeightNormalAt(In(point), &n);
  Out(normal, n);
  return h;
}

// The entries are matched by position. BodyCentre and BodyVelocity share a signature, so swapping
// them would still compile.
constexpr N3D_PARTICLEWORLD kRaceWorld = {BodyCentre,        BodyToWorld,  BodyVelocity,
                                          BodyPointVelocity, GroundHeight, GroundHeightNormal};

}  // namespace

void InstallParticleWorld() { N3D_SetParticleWorld(&kRaceWorld); }

void RemoveParticleWorld() { N3D_SetParticleWorld(nullptr); }
