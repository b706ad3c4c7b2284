/*
 * Computes vertex colours from the lights that hang under the current viewport's ambient light.
 * N3D_TransformLights first stores each active light's object-space vector and unit vector and
 * marks those out of range; N3D_LightVertex then walks the same list and sums what AddContribution
 * returns from these stored values. The transform therefore has to run again for every mesh before
 * its vertices are lit, and gCurrentMaterial must be current for highlights.
 */
#include "engine/lights.h"

#include <cstring>

#include "engine/viewport.h"
#include "math/vector.h"
#include "platform/debug_output.h"

const N3D_MATERIAL* gCurrentMaterial = nullptr;

namespace {

constexpr uint32_t kKindMask = 0xFF;
constexpr uint32_t kValidKinds = kLightAmbient | kLightDirectionalSpecular | kLightDirectional |
                                 kLightLocalDirectional | kLightPointUnlit | kLightInert |
                                 kLightPoint | kLightPointFlat;
// Kinds whose object-space data is a position, and those of them tested
// against the mesh's bounding sphere.
constexpr uint32_t kPositionKinds =
    kLightDirectional | kLightLocalDirectional | kLightInert | kLightPoint | kLightPointFlat;
// kLightDirectional is left out although it has a position: only its direction from the mesh
// counts, at any distance.
constexpr uint32_t kRangeTestedKinds =
    kLightLocalDirectional | kLightInert | kLightPoint | kLightPointFlat;
constexpr uint32_t kAimedKinds =
    kLightDirectionalSpecular | kLightDirectional | kLightLocalDirectional | kLightInert;
// A point light at q = distance² / range² of 255 or more lights nothing.
constexpr float kUnlitDistanceRatio = 255.0f;

// The cut-off of a specular power 2^k: d^(2^k) is below 1/256 unless d is
// above 256^(-1/2^k).
constexpr float kSpecularThreshold[33] = {
    0.0039f, 0.0625f, 0.25f,   0.5f,    0.7071f, 0.8409f, 0.917f,  0.9576f, 0.9786f,
    0.9892f, 0.9946f, 0.9973f, 0.9986f, 0.9993f, 0.9997f, 0.9998f, 0.9999f, 1.0f,
    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,
    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f};

float Luminance(const float c[4]) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

void AddScaled(float sum[3], const float colour[4], float f) {
  sum[0] += f * colour[0];
  sum[1] += f * colour[1];
  sum[2] += f * colour[2];
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// The flag is what the light loops test before they cast a child entity to N3D_LIGHT.
N3D_LIGHT::N3D_LIGHT(uint32_t kindWord) : kind(kindWord) { flags = kEntityKindLight; }

bool N3D_LIGHT::SetDirection(const float targetPoint[3]) {
  if (!(kind & kAimedKinds)) return true;
  static constexpr float kUp[3] = {0.0f, 1.0f, 0.0f};
  LookAt(targetPoint, kUp);
  // Read back after LookAt has rebuilt the matrix. The lighting uses this copy for
  // kLightDirectionalSpecular only; the other aimed kinds are lit from their position.
  direction[0] = local[8];
  direction[1] = local[9];
  direction[2] = local[10];
  return true;
}

bool N3D_LIGHT::SetPosition(const float p[3]) {
  if (kind & kLightAmbient) return true;
  return N3D_ENTITY::SetPosition(p);
}

bool N3D_LIGHT::SetColour(const float rgba[4]) {
  std::memcpy(colour, rgba, sizeof colour);
  luminance = Luminance(colour);
  return true;
}

bool N3D_LIGHT::SetRange(float newRange) {
  // A range of 0 would divide by zero below. Until this is called all three range values are 0,
  // and a point light reaches no further than its own position.
  range = newRange == 0.0f ? 1.0f : newRange;
  rangeSquared = range * range;
  inverseRangeSquared = 1.0f / rangeSquared;
  return true;
}

bool N3D_LIGHT::AddContribution(const N3D_VERTEX& v, float sum[3], float* specular) {
  const float d = unit[0] * v.nx + unit[1] * v.ny + unit[2] * v.nz;
  const float dx = objectSpace[0] - v.x, dy = objectSpace[1] - v.y, dz = objectSpace[2] - v.z;
  const float distanceSquared = dx * dx + dy * dy + dz * dz;
  switch (kind & kKindMask) {
    case kLightAmbient:
      AddScaled(sum, colour, 1.0f);
      return true;
    case kLightDirectionalSpecular: {
      if (d <= 0.0f) return false;
      AddScaled(sum, colour, d);
      const int k = gCurrentMaterial ? gCurrentMaterial->specularLog2 : -1;
      // Powers beyond the table never pass its last cut-off of 1.0.
      if (k < 1 || d <= kSpecularThreshold[k < 32 ? k : 32]) return true;
      // Squaring k times gives d^(2^k): with k = 3 and d = 0.9 it runs 0.81, 0.656, 0.430.
      float highlight = d;
      for (int i = 0; i < k; ++i) highlight *= highlight;
      *specular += highlight * luminance;
      return true;
    }
    case kLightDirectional:
      if (d <= 0.0f) return false;
      AddScaled(sum, colour, d);
      return true;
    case kLightLocalDirectional: {
      const float q = distanceSquared * inverseRangeSquared;
      // The fall-off has no edge at the range itself: at q = 1 and d = 0.5 the light still adds
      // 0.25 / 2 = 0.125 of its colour.
      if (d <= 0.0f || kUnlitDistanceRatio * d <= q) return false;
      AddScaled(sum, colour, d * d / (q + 1.0f));
      return true;
    }
    case kLightPointUnlit:
      // Adds no colour; a true result only makes N3D_LightVertex clamp the sum.
      return distanceSquared * inverseRangeSquared < kUnlitDistanceRatio;
    case kLightPoint: {
      if (distanceSquared > rangeSquared) return false;
      // Falls from 1 at the light to 0 at its range, whichever way the normal points. At half the
      // range q is 0.25 and f is 0.6; falloff 1 lifts that to 0.84 and falloff 2 to 0.9744, so
      // both stay bright longer and drop nearer the edge.
      float f = 2.0f / (1.0f + distanceSquared * inverseRangeSquared) - 1.0f;
      if (falloff == 1) {
        const float g = 1.0f - f;
        f = 1.0f - g * g;
      } else if (falloff == 2) {
        const float g = 1.0f - f;
        f = 1.0f - g * g * g * g;
      }
      AddScaled(sum, colour, f);
      return true;
    }
    case kLightPointFlat:
      if (distanceSquared > rangeSquared) return false;
      AddScaled(sum, colour, 1.0f);
      return true;
    default:
      return false;
  }
}

bool N3D_SetAmbientLight(float r, float g, float b) {
  N3D_VIEWPORT* viewport = N3D_GetCurrentViewport();
  if (!viewport) return false;
  const float rgba[4] = {r, g, b, viewport->light.colour[3]};
  return viewport->light.SetColour(rgba);
}

bool N3D_CreateLight(N3D_LIGHT** out, uint32_t kind) {
  if (out) *out = nullptr;
  if (!out) return false;
  // Refuses flag bits and unknown bits, then words with more than one bit (6 & 5 is 4), then 0,
  // which passes both other tests.
  if ((kind & ~kValidKinds) || (kind & (kind - 1)) || kind == 0) return false;
  N3D_VIEWPORT* viewport = N3D_GetCurrentViewport();
  if (!viewport) {
    platform::DebugOutput("A light needs a current viewport to belong to.\n");
    return false;
  }
  auto* light = new N3D_LIGHT(kind);
  if (!light->Register()) {
    delete light;
    return false;
  }
  light->luminance = Luminance(light->colour);
  viewport->light.AttachChild(light);
  *out = light;
  return true;
}

bool N3D_TransformLights(const N3D_ENTITY* node, const Mat4* matrix) {
  N3D_VIEWPORT* viewport = N3D_GetCurrentViewport();
  if (!viewport) return true;
  for (N3D_ENTITY* e = viewport->light.link.firstChild; e; e = e->link.nextSibling) {
    if (!(e->flags & kEntityKindLight)) continue;
    auto* light = static_cast<N3D_LIGHT*>(e);
    // The mark belongs to the mesh drawn before, so it is cleared before this one is tested.
    light->kind &= ~kLightOutOfRange;
    if (light->kind & kLightSwitchedOff) continue;
    Vec3 result = {0.0f, 0.0f, 0.0f};
    if (light->kind & kPositionKinds) {
      const Vec3 p = {light->position[0], light->position[1], light->position[2]};
      if (matrix)
        Mat4InverseTransformPoint(*matrix, result, p);
      else
        result = p;
      if ((light->kind & kRangeTestedKinds) && node) {
        const Vec3 centre = {node->centre[0], node->centre[1], node->centre[2]};
        const Vec3 apart = Vec3Sub(result, centre);
        // Comparing squares saves a root. With radius 2 and range 3 the reach is 5: a centre 6
        // away gives 25 < 36 and is marked, one exactly 5 away is kept.
        const float reach = node->radius + light->range;
        if (reach * reach < Vec3Dot(apart, apart)) light->kind |= kLightOutOfRange;
      }
    } else if (light->kind & kLightDirectionalSpecular) {
      const Vec3 dir = {light->direction[0], light->direction[1], light->direction[2]};
      if (matrix)
        Mat4MulDirection(*matrix, result, dir);
      else
        result = dir;
    }
    // For a light with a position this points from the object's origin to the light, so all
    // vertices of the mesh share one direction.
    const Vec3 unit = Vec3Normalized(result);
    light->unit[0] = unit.x;
    light->unit[1] = unit.y;
    light->unit[2] = unit.z;
    light->objectSpace[0] = result.x;
    light->objectSpace[1] = result.y;
    light->objectSpace[2] = result.z;
  }
  return true;
}

bool N3D_LightVertex(N3D_CACHEVERTEX* out, const N3D_VERTEX* source) {
  N3D_VIEWPORT* viewport = N3D_GetCurrentViewport();
  float sum[3] = {0.0f, 0.0f, 0.0f};
  float specular = 0.0f;
  bool lit = false;
  if (viewport) {
    std::memcpy(sum, viewport->light.colour, sizeof sum);
    for (N3D_ENTITY* e = viewport->light.link.firstChild; e; e = e->link.nextSibling) {
      if (!(e->flags & kEntityKindLight)) continue;
      auto* light = static_cast<N3D_LIGHT*>(e);
      // Kinds lie below 0x100, so one comparison catches both the out-of-range and the
      // switched-off bit.
      if (light->kind >= kLightOutOfRange) continue;
      if (light->AddContribution(*source, sum, &specular)) lit = true;
    }
  }
  // With no light counted the ambient colour goes out as it was set, even above 1; without a
  // viewport the vertex is black.
  if (lit) {
    for (float& c : sum) c = Clamp01(c);
    if (specular > 1.0f) specular = 1.0f;
  }
  out->r = sum[0];
  out->g = sum[1];
  out->b = sum[2];
  out->specular = specular;
  return true;
}
