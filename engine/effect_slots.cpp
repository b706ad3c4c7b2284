/*
 * Keeps a table of reflection effects that materials refer to by index, and computes the texture
 * coordinates for them. A slot is defined first and then refined by the setters; assigning it to a
 * component's groups writes its index into their materials. Selecting such a material turns the
 * index into the material, texture and coordinate generator to use. The built-in generators read
 * the shared matrix and eye point, so both must be set before vertices go through them.
 */
#include "engine/effect_slots.h"

#include <cmath>
#include <cstring>

#include "engine/device/device_api.h"
#include "engine/lights.h"
#include "engine/material.h"
#include "engine/mesh_node.h"
#include "platform/debug_output.h"

// Entry 0 stands for no effect. The setters below refuse it and clearing skips it.
N3D_EFFECTSLOT gEffectSlots[kEffectSlotCount] = {};
N3D_TEXGEN gEffectTexGen = N3D_GenElevationTexCoords;

namespace {

// Both are in force for every reflection until set again. The eye point must be in the same space
// as the vertices, because the matrix is applied only after reflecting.
Mat4 gEffectMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
Vec3 gEyePoint = {0.0f, 0.0f, 0.0f};

// Half the diagonal of the unit square's quarter: a unit half-vector maps
// into the texture's inner circle.
constexpr float kSphereScale = 0.3536f;
// Transparency below this counts as opaque for the overlay rule.
constexpr float kOpaqueTransparency = 0.0001f;
// Slot-material modes and flags.
constexpr uint32_t kSlotModeOwn = 9;
constexpr uint32_t kSlotModeOverlay = 10;
constexpr uint32_t kSlotFlagsOwn = 0xa00;
constexpr uint32_t kSlotFlagsOverlay = 0xa63;
constexpr uint32_t kBlendAdditive = 0x80;
constexpr uint32_t kBlendScreen = 0x80000;
constexpr float kFallbackTransparency = 0.5f;

bool Usable(int slot) {
  if (slot >= 1 && slot < kEffectSlotCount) return true;
  platform::DebugPrintf("Material-effect slot %d refused: slots are 1 to %d.\n", slot,
                        kEffectSlotCount - 1);
  return false;
}

// Adds the blend the device can do to a translucent slot material, or makes
// it half transparent where it has neither additive nor screen blending.
void ChooseBlend(N3D_MATERIAL* templ) {
  const N3D_DEVICECAPS* caps = N3D_GetDeviceCaps();
  // Additive is also the choice while there is no initialised device or no caps to ask. The result
  // is stored in the slot's material, so a later change of device does not alter it. The last
  // branch replaces the transparency the caller asked for.
  if (!N3D_IsDeviceInitialised() || !caps || caps->Has(1, N3D_CAP1_100, true))
    templ->flags |= kBlendAdditive;
  else if (caps->Has(1, N3D_CAP1_800, true))
    templ->flags |= kBlendScreen;
  else
    templ->transparency = kFallbackTransparency;
}

void SetGroups(N3D_COMPONENT* component, int slot) {
  N3D_SetComponentEffectSlot(component, slot, 0, kAllEffectGroups);
}

void SphereTexCoords(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source, int axis, bool scaled) {
  Vec3 r = N3D_ReflectToWorld(*source);
  if (axis == 0) r.x += 1.0f;
  else if (axis == 1) r.y += 1.0f;
  else r.z += 1.0f;
  // Adding the axis to the unit reflection and normalising gives the half-vector between them. For
  // Z, a reflection of (1, 0, 0) becomes (1, 0, 1), then h = (0.707, 0, 0.707), so u = 0.5 +
  // 0.3536 * 0.707 = 0.75 and v = 0.5. A reflection along the axis itself lands on the centre.
  const Vec3 h = Vec3Normalized(r);
  if (axis == 0 && !scaled) {
    entry->u = 0.5f + kSphereScale * h.y;
    entry->v = 0.5f - kSphereScale * h.z;
  } else if (axis == 0) {
    entry->u = 0.5f + kSphereScale * h.z;
    entry->v = 0.5f - kSphereScale * h.y;
  } else if (axis == 1) {
    entry->u = 0.5f + kSphereScale * h.x;
    entry->v = 0.5f - kSphereScale * h.z;
  } else {
    entry->u = 0.5f + kSphereScale * h.x;
    entry->v = 0.5f - kSphereScale * h.y;
  }
  // Multiplies the colour already in the entry, so the entry must be lit beforehand and passed
  // through here once; a second pass would apply the factor twice.
  if (scaled && gCurrentMaterial) {
    const float f = gCurrentMaterial->specular[0];
    entry->r *= f;
    entry->g *= f;
    entry->b *= f;
  }
}

// Any axis other than 0 or 1 selects Z.
N3D_TEXGEN SphereGenerator(uint32_t axis, bool scaled) {
  if (axis == 0) return scaled ? N3D_GenSphereTexCoordsScaledX : N3D_GenSphereTexCoordsX;
  if (axis == 1) return scaled ? N3D_GenSphereTexCoordsScaledY : N3D_GenSphereTexCoordsY;
  return scaled ? N3D_GenSphereTexCoordsScaledZ : N3D_GenSphereTexCoordsZ;
}

}  // namespace

void N3D_ClearEffectSlots() {
  for (int i = 1; i < kEffectSlotCount; ++i) gEffectSlots[i] = N3D_EFFECTSLOT{};
}

// Resets the scaled flag and the mode but keeps the texture, axis and callback, so flags and a
// callback generator have to be set after this call to take effect.
bool N3D_DefineEffectSlot(int slot, uint32_t mode, uint8_t overlay, float transparency) {
  if (!Usable(slot)) return false;
  N3D_EFFECTSLOT& s = gEffectSlots[slot];
  s.mode = mode;
  s.overlay = overlay;
  s.scaled = 0;
  N3D_MATERIAL templ = {};
  templ.diffuse[0] = templ.diffuse[1] = templ.diffuse[2] = 1.0f;
  templ.transparency = transparency;
  if (!overlay) {
    templ.shadingMode = kSlotModeOwn;
    templ.flags = kSlotFlagsOwn;
    if (transparency > 0.0f) {
      templ.flags |= kMaterialTranslucent;
      ChooseBlend(&templ);
    }
  } else {
    templ.shadingMode = kSlotModeOverlay;
    templ.flags = kSlotFlagsOverlay;
    ChooseBlend(&templ);
  }
  // Starts null so that, if creation yields nothing, selection falls back to the object's own
  // material.
  N3D_MATERIAL* material = nullptr;
  const bool made = N3D_CreateMaterial(&material, &templ, true);
  s.material = material;
  return made;
}

// A null texture makes selection use the one its caller passes.
bool N3D_SetEffectSlotTexture(int slot, N3D_TEXTURE* texture) {
  if (!Usable(slot)) return false;
  gEffectSlots[slot].texture = texture;
  return true;
}

bool N3D_SetEffectSlotFlags(int slot, uint32_t bits) {
  if (!Usable(slot)) return false;
  gEffectSlots[slot].scaled = (bits & 1) ? 1 : 0;
  return true;
}

// Switches the mode as well, replacing the one given at definition.
bool N3D_SetEffectSlotGenerator(int slot, N3D_TEXGEN callback) {
  if (!Usable(slot)) return false;
  gEffectSlots[slot].callback = callback;
  gEffectSlots[slot].mode = kEffectGenCallback;
  return true;
}

bool N3D_SetEffectSlotAxis(int slot, uint32_t axis, uint8_t axisByte) {
  if (!Usable(slot)) return false;
  gEffectSlots[slot].axis = axis;
  gEffectSlots[slot].axisByte = axisByte;
  return true;
}

bool N3D_SetComponentEffectSlot(N3D_COMPONENT* component, int slot, int first, int last) {
  if (!component) return false;
  if (slot != 0 && !Usable(slot)) return false;
  // The sentinel must be tested before clamping. Otherwise the range is cut to the existing
  // groups, and one that ends up empty changes nothing yet still returns true.
  if (last == kAllEffectGroups) {
    first = 0;
    last = component->rangeCount - 1;
  } else {
    if (first < 0) first = 0;
    if (last > component->rangeCount - 1) last = component->rangeCount - 1;
  }
  const uint8_t overlay = gEffectSlots[slot].overlay;
  for (int group = first; group <= last; ++group) {
    N3D_MATERIAL* material = component->materials[group];
    if (!material) continue;
    // The effect is written into the material itself, so a group gets a private copy first and
    // other users of the original keep their look. The flag marks the copy, so moving from slot 2
    // to slot 3 reuses it.
    if (slot != 0 && !(material->flags & kMaterialEffectCopy)) {
      N3D_MATERIAL* copy = N3D_MakeMaterialPrivate(material);
      if (!copy) {
        platform::DebugOutput("No private material for an effect slot: the group keeps its look.\n");
        continue;
      }
      copy->flags |= kMaterialEffectCopy;
      component->materials[group] = material = copy;
    }
    N3D_UpdateMaterial(material);
    material->effectSlot = slot;
    if (slot != 0)
      material->flags |= kMaterialUsesEffectSlot;
    else
      material->flags &= ~kMaterialUsesEffectSlot;
    // Only an opaque material under an overlay slot takes both passes. Slot 0 or a non-overlay
    // slot clears the flag left by an earlier assignment.
    if (!(material->flags & kMaterialTranslucent) &&
        material->transparency < kOpaqueTransparency && overlay)
      material->flags |= kMaterialBothPasses;
    else
      material->flags &= ~kMaterialBothPasses;
  }
  return true;
}

// True says only that the group was not null; empty levels are skipped.
bool N3D_SetLodGroupEffectSlot(N3D_LODGROUP* group, int slot) {
  if (!group) return false;
  for (N3D_COMPONENT* level : group->levels)
    if (level) SetGroups(level, slot);
  return true;
}

bool N3D_SetMeshNodeEffectSlot(N3D_MESHNODE* node, int slot) {
  if (!node) return false;
  // With alternatives present only they are changed, and the single component is left alone.
  if (node->alternativeCount == 0) {
    if (node->component) SetGroups(node->component, slot);
    return true;
  }
  for (N3D_COMPONENT* alternative : node->alternatives)
    if (alternative) SetGroups(alternative, slot);
  return true;
}

bool N3D_SelectEffectSlot(N3D_MATERIAL* material, N3D_TEXTURE* texture) {
  const int index = material ? material->effectSlot : 0;
  // A null material or an index outside the table counts as no slot: the caller's material and
  // texture go to the device, and the generator stays as last chosen.
  const N3D_EFFECTSLOT* slot =
      index >= 1 && index < kEffectSlotCount ? &gEffectSlots[index] : nullptr;
  N3D_MATERIAL* useMaterial = slot && slot->material ? slot->material : material;
  N3D_TEXTURE* useTexture = slot && slot->texture ? slot->texture : texture;
  if (gDeviceApi.SetCurrentMaterial) gDeviceApi.SetCurrentMaterial(useMaterial);
  if (gDeviceApi.SetCurrentTexture) gDeviceApi.SetCurrentTexture(useTexture);
  if (!slot) return true;
  switch (slot->mode) {
    case kEffectGenElevation:
      gEffectTexGen = N3D_GenElevationTexCoords;
      break;
    case kEffectGenHemisphere:
      gEffectTexGen = N3D_GenHemisphereTexCoords;
      break;
    case kEffectGenSphere:
      gEffectTexGen = SphereGenerator(slot->axis, slot->scaled != 0);
      break;
    case kEffectGenCallback:
      // A slot never given a callback keeps the generator as it is.
      if (slot->callback) gEffectTexGen = slot->callback;
      break;
    default:
      break;
  }
  return true;
}

void N3D_SetEffectMatrix(const Mat4& matrix) { gEffectMatrix = matrix; }

void N3D_SetEffectEyePoint(const float point[3]) { gEyePoint = Vec3{point[0], point[1], point[2]}; }

Vec3 N3D_ReflectToWorld(const N3D_VERTEX& v) {
  const Vec3 d = {v.x - gEyePoint.x, v.y - gEyePoint.y, v.z - gEyePoint.z};
  const Vec3 n = {v.nx, v.ny, v.nz};
  // Mirrors the eye-to-vertex vector about the normal, which must have unit length: d = (0, 0, -5)
  // with n = (0, 0, 1) gives (0, 0, 5). The length of d does not matter, as the result is
  // normalised at the end.
  const Vec3 r = Vec3Sub(d, Vec3Scale(n, 2.0f * Vec3Dot(d, n)));
  const Mat4& m = gEffectMatrix;
  // A direction has no position, so the matrix's translation is left out.
  const Vec3 world = {r.x * m[0] + r.y * m[4] + r.z * m[8], r.x * m[1] + r.y * m[5] + r.z * m[9],
                      r.x * m[2] + r.y * m[6] + r.z * m[10]};
  return Vec3Normalized(world);
}

void N3D_GenElevationTexCoords(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source) {
  const Vec3 r = N3D_ReflectToWorld(*source);
  entry->u = 0.0f;
  // Maps z from -1..1 to 0..1: a level reflection gives 0.5, straight up gives 1.
  entry->v = (r.z + 1.0f) * 0.5f;
}

void N3D_GenHemisphereTexCoords(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source) {
  Vec3 r = N3D_ReflectToWorld(*source);
  // Directions below the horizon are flattened onto it, which keeps the side factors below at 2 or
  // less.
  if (r.z < 0.0f) r.z = 0.0f;
  const float ax = std::fabs(r.x), ay = std::fabs(r.y), az = std::fabs(r.z);
  float s = 0.0f, t = 0.0f;
  // Unfolds the upper half of a cube: the top face fills -1..1 and the sides continue from 1 at
  // its edge to 2 at the horizon. For (1, 0, 0), t1 = 2 and t = -2, so v = -2 / 6 + 0.5 = 0.167
  // and u = 0.5.
  if (az > ax && az > ay) {
    s = -r.y / az;
    t = -r.x / az;
  } else if (ax > ay) {
    const float t1 = 2.0f - r.z / ax;
    s = t1 * (-r.y / ax);
    t = r.x > 0.0f ? -t1 : t1;
  } else if (ay > 0.0f) {  // else a vertex at the eye reflects nothing: the centre
    const float s1 = 2.0f - r.z / ay;
    t = s1 * (-r.x / ay);
    s = r.y > 0.0f ? -s1 : s1;
  }
  entry->u = s / 6.0f + 0.5f;
  entry->v = t / 6.0f + 0.5f;
}

// A generator receives only the entry and the vertex, so each pairing of axis and scaling needs
// its own function.
void N3D_GenSphereTexCoordsX(N3D_CACHEVERTEX* e, const N3D_VERTEX* s) { SphereTexCoords(e, s, 0, false); }
void N3D_GenSphereTexCoordsY(N3D_CACHEVERTEX* e, const N3D_VERTEX* s) { SphereTexCoords(e, s, 1, false); }
void N3D_GenSphereTexCoordsZ(N3D_CACHEVERTEX* e, const N3D_VERTEX* s) { SphereTexCoords(e, s, 2, false); }
void N3D_GenSphereTexCoordsScaledX(N3D_CACHEVERTEX* e, const N3D_VERTEX* s) { SphereTexCoords(e, s, 0, true); }
void N3D_GenSphereTexCoordsScaledY(N3D_CACHEVERTEX* e, const N3D_VERTEX* s) { SphereTexCoords(e, s, 1, true); }
void N3D_GenSphereTexCoordsScaledZ(N3D_CACHEVERTEX* e, const N3D_VERTEX* s) { SphereTexCoords(e, s, 2, true); }
