// Materials: how a group of triangles is shaded. Identical materials are
// shared with a reference count; code that changes a shared material first
// takes a private copy. Each material also exists in the device library,
// which is told when one is created, changed or deleted. Window thread only.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"

// Flag bits of N3D_MATERIAL.flags.
constexpr uint32_t kMaterialTranslucent = 0x1;
constexpr uint32_t kMaterialTwoSided = 0x2;
constexpr uint32_t kMaterialColourKeyed = 0x8;
constexpr uint32_t kMaterialBothPasses = 0x40;
constexpr uint32_t kMaterialPrivate = 0x200;
constexpr uint32_t kMaterialShared = 0x400;
constexpr uint32_t kMaterialUsesEffectSlot = 0x800;
constexpr uint32_t kMaterialEffectCopy = 0x10000;

// With share, an identical material already in the pool is handed out with
// one more reference (flag 0x400, no device call). Otherwise a new record
// with the 20 template words, reference count 1, word 19 computed, made in
// the device. False (out null) when the material pool is full.
bool N3D_CreateMaterial(N3D_MATERIAL** out, const N3D_MATERIAL* templ, bool share);
// The first material equal to the template in colours, power, transparency,
// mode and flags (0x400 aside) that is not private; null for a private
// template or none.
N3D_MATERIAL* N3D_FindSharedMaterial(const N3D_MATERIAL* templ);
// Drops one reference. While references remain and force is false: false.
// Otherwise the material leaves the pool, the device deletes it and the
// record is freed: true. A material that is no longer in the pool (already
// released) is not touched at all: false.
bool N3D_ReleaseMaterial(N3D_MATERIAL* material, bool force);
// Releases every material in the pool, whatever its count. True.
bool N3D_ReleaseAllMaterials();
// The material the caller may change from now on: an unshared one itself,
// flagged private; a shared one as a new private copy (the shared one keeps
// its count and its other users). Null when the pool is full.
N3D_MATERIAL* N3D_MakeMaterialPrivate(N3D_MATERIAL* material);
bool N3D_SetMaterialColour(N3D_MATERIAL* material, const float rgba[4]);
bool N3D_SetMaterialTransparency(N3D_MATERIAL* material, float value);
// Sends changed colours, transparency or flags to the device.
void N3D_UpdateMaterial(N3D_MATERIAL* material);
// Floor of log2 of a specular power, -1 below 1.0 (word 19).
int32_t N3D_SpecularLog2(float power);
