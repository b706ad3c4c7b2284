/*
 * Runs small flares over a car's body mesh. StartCarSparkles gives each sparkle a hidden sprite
 * and a staggered age; StepCarSparkle then moves and fades one sparkle per frame and, when its
 * life ends, starts it again on a random triangle. Positions stay in the car's frame and are
 * turned into world positions at each step, so the flares follow the car. CarBodyLevelMesh finds a
 * mesh to pass in.
 */
#include "race/car_sparkles.h"

#include <algorithm>

#include "engine/component.h"
#include "engine/entity.h"
#include "engine/mesh_node.h"
#include "engine/sprites.h"
#include "engine/triangle_set.h"
#include "kernel/mob.h"
#include "math/random.h"
#include "physics/rigid_body.h"
#include "race/car.h"
#include "race/race_clock.h"
#include "race/scene/object_slots.h"
#include "race/weapon_parts.h"

namespace {

constexpr int kFlareSlot = 19;

const N3D_TRIANGLESET* WithTriangles(const N3D_COMPONENT* c) {
  const N3D_TRIANGLESET* set = c ? c->triangleSet : nullptr;
  return set && set->vertices && set->triangles && set->vertexCount && set->triangleCount ? set : nullptr;
}

}  // namespace

const N3D_TRIANGLESET* CarBodyLevelMesh(const CarBase* car, int level) {
  N3D_ENTITY* e = car && car->bodyMob ? GetSlotEntity(car->bodyMob->slot) : nullptr;
  if (!e || level < 0) return nullptr;
  N3D_COMPONENT* const* levels = nullptr;
  int count = 0;
  if (e->flags & kEntityKindLodGroup) {
    auto* group = static_cast<N3D_LODGROUP*>(e);
    levels = group->levels;
    count = std::min<int>(group->levelCount, kMeshNodeAlternatives);
  } else if (e->flags & kEntityKindMeshNode) {
    auto* node = static_cast<N3D_MESHNODE*>(e);
    levels = node->alternatives;
    count = std::min<int>(node->alternativeCount, kMeshNodeAlternatives);
    if (count == 0) return WithTriangles(node->component);
  }
  // Level 3 of a body with 2 levels starts at k = 1; a level without triangles falls back to the
  // next lower one. With no levels k starts at -1 and the result is null.
  for (int k = std::min(level, count - 1); k >= 0; --k)
    if (const N3D_TRIANGLESET* set = WithTriangles(levels[k])) return set;
  return nullptr;
}

void StartCarSparkles(CarSparkle* sparkles) {
  for (int i = 0; i < kCarSparkleCount; ++i) {
    CarSparkle& s = sparkles[i];
    s.sprite = FxSprite(kSpriteBall, kFlareSlot);
    SpriteSquare(s.sprite, 0.5f);
    N3D_SetSpriteDepthOffset(s.sprite, 0.4f);
    N3D_HideSprite(s.sprite);
    // Sparkle 5 starts at 5 / 20 * 0.5 = 0.125 s, so the lives do not all end together.
    s.age = static_cast<float>(i) / static_cast<float>(kCarSparkleCount) * kCarSparkleLife;
  }
}

void StepCarSparkle(CarSparkle& s, const RigidBody& body, const N3D_TRIANGLESET* mesh, bool restart) {
  s.position = Vec3Add(s.position, Vec3Scale(s.velocity, gFrameTime));
  const Vec3 world = Vec3Add(BodyToWorld(body, s.position), body.centre);
  const float q = s.age / kCarSparkleLife;
  // Rises from 0 to 2 at half life and back to 0: the grey is capped at 1, the size reaches 0.4.
  // The age is at most the life here, so b is not negative.
  const float b = (1.0f - q) * q * 8.0f;
  PlaceSprite(s.sprite, world);
  SpriteGrey(s.sprite, std::min(b, 1.0f));
  N3D_SetSpriteSize(s.sprite, 0.2f * b, 0.2f);
  s.age += gFrameTime;
  if (s.age <= kCarSparkleLife) return;
  s.age = 0.0f;
  if (!restart || !mesh || !mesh->triangleCount) {
    N3D_HideSprite(s.sprite);
    return;
  }
  const N3D_TRIANGLE& t = mesh->triangles[RandomTriangleIndex(RandA(), mesh->triangleCount)];
  if (!N3D_TriangleInSet(*mesh, t, false)) {
    N3D_HideSprite(s.sprite);
    return;
  }
  const N3D_VERTEX &a = mesh->vertices[t.v[0]], &c = mesh->vertices[t.v[1]];
  s.position = {a.x, a.y, a.z};
  // The whole edge per second, so the half-second life covers half of it.
  s.velocity = {c.x - a.x, c.y - a.y, c.z - a.z};
  N3D_ShowSprite(s.sprite);
}

uint32_t RandomTriangleIndex(uint32_t random, uint32_t count) { return count ? random % count : 0; }
