/*
 * Turns the byte records of model and mesh files into engine data: the read functions decode them
 * into plain structs, the others make triangles, materials and component ranges from those
 * structs. N3D_MakeGroupMaterial appends to the vectors of one N3D_MODELBUILD in step, and
 * N3D_SetComponentGroups later reads them by the same group index. A load ends with Keep when it
 * succeeds or Release when it fails. The record readers get no buffer length, so counts must be
 * checked before they are called.
 */
#include "engine/model_records.h"

#include <cstring>
#include <string>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/texture.h"
#include "engine/triangle_set.h"
#include "fs/little_endian.h"

namespace {

// Material flags of a translucent group.
constexpr uint32_t kGroupTranslucentFlags = 0x21;
// A texture whose format has alpha makes its material exactly this.
constexpr uint32_t kAlphaTextureMaterialFlags = 0x11;
// Texture flag of an "l_" name: its material takes mode 5.
constexpr uint32_t kTextureLitName = 0x20;
constexpr uint32_t kModeUntextured = 3;
constexpr uint32_t kModeTextured = 9;
constexpr uint32_t kModeLitNameTexture = 5;

void ReadFloats(const uint8_t* p, float* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = GetLeFloat(p + 4 * i);
}

// The mode a specular power gives: 0 and 1 -> 2, 3 -> 4, 7 -> 8, 9 -> 10; 5
// and the others stay.
uint32_t SpecularMode(uint32_t mode) {
  switch (mode) {
    case 0:
    case 1:
      return 2;
    case 3:
    case 7:
    case 9:
      return mode + 1;
    default:
      return mode;
  }
}

}  // namespace

void N3D_ReadModelVertices(const uint8_t* records, uint32_t count, N3D_VERTEX* out) {
  for (uint32_t j = 0; j < count; ++j) {
    float f[8];
    ReadFloats(records + j * kModelVertexBytes, f, 8);
    out[j] = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
  }
}

void N3D_ReadModelTriangles(const uint8_t* records, size_t recordBytes, uint32_t count,
                            N3D_MODELTRIANGLE* out) {
  for (uint32_t t = 0; t < count; ++t) {
    const uint8_t* r = records + t * recordBytes;
    for (int k = 0; k < 3; ++k) out[t].v[k] = GetLe16(r + 2 * k);
    // The normal starts at byte 8, after three indices (bytes 0 to 5) and two skipped bytes. A
    // 6-byte record ends before that, so its normal is set to zero and not read out of the records
    // behind it.
    for (int k = 0; k < 3; ++k)
      out[t].normal[k] = recordBytes >= kModelTriangleBytes ? GetLeFloat(r + 8 + 4 * k) : 0.0f;
  }
}

void N3D_BuildModelTriangles(const N3D_MODELTRIANGLE* records, uint32_t count,
                             const N3D_VERTEX* vertices, uint32_t vertexCount, N3D_TRIANGLE* out,
                             N3D_FACEPLANE* planes) {
  for (uint32_t t = 0; t < count; ++t) {
    for (int k = 0; k < 3; ++k) {
      const uint16_t index = records[t].v[k];
      out[t].v[k] = index < vertexCount ? index : 0;
    }
    if (!planes) continue;
    // Uses the corrected index, so vertex 0 must exist whenever planes are asked for. A normal (0,
    // 0, 1) through a vertex at z = 5 gives d = 5.
    const N3D_VERTEX& p = vertices[out[t].v[0]];
    const float* n = records[t].normal;
    planes[t] = {n[0], n[1], n[2], n[0] * p.x + n[1] * p.y + n[2] * p.z};
  }
}

void N3D_ReadModelGroup(const uint8_t* p, N3D_GroupLayout layout, N3D_MODELGROUP* out) {
  *out = {};
  out->first = GetLe32(p);
  out->last = GetLe32(p + 4);
  ReadFloats(p + 8, out->diffuse, 3);
  ReadFloats(p + 20, out->second, 3);
  ReadFloats(p + 32, out->specular, 3);
  out->power = GetLeFloat(p + 44);
  // The field may fill all 24 bytes without a terminator; the 25th byte closes the string.
  std::memcpy(out->texture, p + 48, 24);
  out->texture[24] = '\0';
  out->transparency = GetLeFloat(p + 72);
  // An 80-byte record ends where the flags word would begin, so its flags and colour key stay at
  // the zeros set above.
  if (layout == N3D_GroupLayout::kMesh10) return;
  out->flags = GetLe32(p + 80);
  ReadFloats(p + 84, out->colourKey, layout == N3D_GroupLayout::kModel ? 4 : 3);
}

bool N3D_CountGroupTriangles(const std::vector<N3D_MODELGROUP>& groups, uint32_t limit,
                             uint32_t* total) {
  uint64_t sum = 0;
  for (const N3D_MODELGROUP& g : groups) {
    // Signed 64-bit arithmetic keeps a negative size visible: first 5 and last 4 give 0, an
    // allowed empty group, while last 3 gives -1 and is refused.
    const int64_t size = int64_t(g.last) - int64_t(g.first) + 1;
    if (size < 0) return false;
    sum += uint64_t(size);
    if (sum > limit) return false;
  }
  *total = uint32_t(sum);
  return true;
}

N3D_TEXTURE* N3D_FindTextureBeside(const char* textureName, const char* modelName,
                                   const char* const (&endings)[3]) {
  std::string folder;
  const char* slash = std::strrchr(modelName, '\\');
  // slash + 1 keeps the backslash in the folder, so the texture name can follow directly.
  if (slash && slash > modelName) folder.assign(modelName, slash + 1);
  for (const char* ending : endings) {
    N3D_TEXTURE* texture = nullptr;
    if (N3D_LoadTexture(&texture, (folder + textureName + ending).c_str(), 0, 0)) return texture;
  }
  return nullptr;
}

void N3D_MODELBUILD::Release() {
  if (component) N3D_DeleteComponent(component);
  if (triangleSet) N3D_DestroyTriangleSet(triangleSet);
  for (N3D_MATERIAL* material : materials) N3D_ReleaseMaterial(material, false);
  for (N3D_TEXTURE* texture : textures)
    if (texture) N3D_ReleaseTexture(texture);
  // Clearing the record makes a second Release do nothing.
  Keep();
}

void N3D_MODELBUILD::Keep() {
  materials.clear();
  textures.clear();
  sizes.clear();
  triangleSet = nullptr;
  component = nullptr;
}

bool N3D_MakeGroupMaterial(N3D_MODELBUILD* build, const N3D_MODELGROUP& g, N3D_GroupLayout layout,
                           bool specular, const char* modelName, N3D_ModelTextureFinder find,
                           N3D_MaterialCreateHook hook) {
  N3D_MATERIAL templ = {};
  for (int k = 0; k < 3; ++k) {
    templ.diffuse[k] = g.diffuse[k];
    templ.second[k] = g.second[k];
    templ.specular[k] = g.specular[k];
  }
  templ.specularPower = g.power;
  templ.transparency = g.transparency;
  if ((g.specular[0] <= 0 && g.specular[1] <= 0 && g.specular[2] <= 0) || !specular)
    templ.specularPower = 0;

  if (layout == N3D_GroupLayout::kMesh10) {
    templ.flags = g.transparency > 0 ? kGroupTranslucentFlags : 0;
  } else {
    if (g.flags & 0x1)
      templ.flags = kGroupTranslucentFlags;
    else
      templ.transparency = 0;
    templ.flags |= g.flags & (kMaterialTwoSided | 0x4 | kMaterialColourKeyed);
  }

  N3D_TEXTURE* texture = g.texture[0] ? find(g.texture, modelName) : nullptr;
  templ.shadingMode = texture ? kModeTextured : kModeUntextured;
  if (texture && layout != N3D_GroupLayout::kMesh10) {
    if (texture->flags & kTextureLitName) templ.shadingMode = kModeLitNameTexture;
    if (texture->flags & kTextureHasAlpha) {
      // Replaces the flags taken from the record, including the colour key bit, so the test below
      // never keys an alpha texture.
      templ.flags = kAlphaTextureMaterialFlags;
      if (layout == N3D_GroupLayout::kModel) templ.specularPower = 0;
    }
    if (templ.flags & kMaterialColourKeyed) N3D_SetTextureColourKey(texture, g.colourKey, true);
  }
  // Must follow the choice of mode above, since it raises that mode: 3 becomes 4 and 9 becomes 10.
  if (templ.specularPower > 0) templ.shadingMode = SpecularMode(templ.shadingMode);
  // Stored before the material is tried, so that Release gives the texture back if that fails.
  build->textures.push_back(texture);

  N3D_MATERIAL* material = nullptr;
  if (hook)
    material = hook(&templ);
  else
    N3D_CreateMaterial(&material, &templ, true);
  if (!material) return false;
  build->materials.push_back(material);
  // Fits 16 bits only if the groups were first counted against a limit of at most 65535.
  build->sizes.push_back(uint16_t(g.last - g.first + 1));
  return true;
}

void N3D_SetComponentGroups(const N3D_MODELBUILD& build, N3D_COMPONENT* component) {
  const int count = int(build.materials.size());
  component->Grow(count);
  component->rangeCount = 0;
  component->flags = 0;
  for (int i = 0; i < count; ++i) {
    // A group without a texture skips SetTexture, so a re-used component could otherwise keep its
    // old one here.
    component->textures[i] = nullptr;
    if (build.textures[i]) component->SetTexture(build.textures[i], i);
    component->SetRange(build.materials[i], build.sizes[i], i);
  }
  component->rangeCount = count;
}
