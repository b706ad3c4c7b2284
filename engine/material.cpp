/*
 * Hands out reference-counted material records and keeps the pool and the device library in step
 * with them. Creation first looks for an equal record when sharing is asked for, and otherwise
 * adds a new one. Release counts down and, at zero or by force, takes the record out of the pool,
 * then out of the device, then frees it. The setters change the record alone, so
 * N3D_UpdateMaterial has to follow them before the device is told.
 */
#include "engine/material.h"

#include <cstring>

#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/lights.h"

namespace {

// The largest exponent the lighting uses.
constexpr int32_t kMaxSpecularLog2 = 32;

// Exact comparison: 0.0 equals -0.0, and a NaN equals nothing, so a template holding one gets a
// record of its own.
bool SameFloats(const float* a, const float* b, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Words 1-14, the mode and the flags without the shared bit.
bool SameLook(const N3D_MATERIAL& a, const N3D_MATERIAL& b) {
  return SameFloats(a.diffuse, b.diffuse, 4) && SameFloats(a.second, b.second, 4) &&
         SameFloats(a.specular, b.specular, 4) && a.specularPower == b.specularPower &&
         a.transparency == b.transparency && a.shadingMode == b.shadingMode &&
         (a.flags & ~kMaterialShared) == (b.flags & ~kMaterialShared);
}

// A new record with the words given, in the pool and in the device.
N3D_MATERIAL* NewMaterial(const N3D_MATERIAL& words) {
  N3D_MATERIAL* material = new N3D_MATERIAL(words);
  // The pool comes first, so a full pool ends the call before the device has heard of the record.
  if (!gMaterialPool.Add(material)) {
    delete material;
    return nullptr;
  }
  if (gDeviceApi.CreateMaterial) gDeviceApi.CreateMaterial(material);
  // The copied words bring their source's count along; a private copy of a material with 3 users
  // still starts at 1.
  material->refCount = 1;
  material->specularLog2 = N3D_SpecularLog2(material->specularPower);
  return material;
}

void Destroy(N3D_MATERIAL* material) {
  // The range being drawn no longer has this material.
  if (gCurrentMaterial == material) gCurrentMaterial = nullptr;
  if (gDeviceApi.DeleteMaterial) gDeviceApi.DeleteMaterial(material);
  delete material;
}

}  // namespace

int32_t N3D_SpecularLog2(float power) {
  // Written as a negated test so that NaN also gives -1.
  if (!(power >= 1.0f)) return -1;
  int32_t k = 0;
  double step = 2.0;
  // For 20 the step runs 2, 4, 8, 16 and stops at 32, giving 4. The cap ends the loop for
  // infinity.
  while (k < kMaxSpecularLog2 && step <= double(power)) {
    ++k;
    step *= 2.0;
  }
  return k;
}

N3D_MATERIAL* N3D_FindSharedMaterial(const N3D_MATERIAL* templ) {
  if (templ->flags & kMaterialPrivate) return nullptr;
  for (int i = 0; i < gMaterialPool.Count(); ++i) {
    auto* material = static_cast<N3D_MATERIAL*>(gMaterialPool.Slot(i));
    if (!material || (material->flags & kMaterialPrivate)) continue;
    if (SameLook(*material, *templ)) return material;
  }
  return nullptr;
}

bool N3D_CreateMaterial(N3D_MATERIAL** out, const N3D_MATERIAL* templ, bool share) {
  if (share) {
    if (N3D_MATERIAL* found = N3D_FindSharedMaterial(templ)) {
      found->flags |= kMaterialShared;
      ++found->refCount;
      *out = found;
      return true;
    }
  }
  *out = NewMaterial(*templ);
  return *out != nullptr;
}

bool N3D_ReleaseMaterial(N3D_MATERIAL* material, bool force) {
  // A pointer that is no longer in the pool may already be freed: nothing of
  // it is read or written.
  if (!material || gMaterialPool.IndexOf(material) < 0) return false;
  --material->refCount;
  if (material->refCount > 0 && !force) return false;
  gMaterialPool.Remove(material);
  Destroy(material);
  return true;
}

bool N3D_ReleaseAllMaterials() {
  for (int i = gMaterialPool.Count() - 1; i >= 0; --i) {
    auto* material = static_cast<N3D_MATERIAL*>(gMaterialPool.Slot(i));
    if (!material) continue;
    --material->refCount;
    gMaterialPool.Remove(material);
    Destroy(material);
  }
  return true;
}

N3D_MATERIAL* N3D_MakeMaterialPrivate(N3D_MATERIAL* material) {
  if (!(material->flags & kMaterialShared)) {
    // The flag hides the record from N3D_FindSharedMaterial, so later changes cannot reach a mesh
    // that asked for the old look.
    material->flags |= kMaterialPrivate;
    return material;
  }
  N3D_MATERIAL words = *material;
  words.flags |= kMaterialPrivate;
  return NewMaterial(words);
}

bool N3D_SetMaterialColour(N3D_MATERIAL* material, const float rgba[4]) {
  std::memcpy(material->diffuse, rgba, sizeof material->diffuse);
  return true;
}

bool N3D_SetMaterialTransparency(N3D_MATERIAL* material, float value) {
  material->transparency = value;
  return true;
}

void N3D_UpdateMaterial(N3D_MATERIAL* material) {
  if (gDeviceApi.UpdateMaterial) gDeviceApi.UpdateMaterial(material);
}
