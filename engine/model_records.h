// What the model reader (".qz4") and the mesh reader (".qz3") share: the
// vertex, triangle and material group records both formats hold, the rules that turn a group into
// a material with its texture, the texture search beside the model file, and
// the record of what one load built, so that a load that fails gives back
// everything it took from the engine's pools. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/backface_cull.h"
#include "engine/device/n3d_device.h"

struct N3D_COMPONENT;
struct N3D_FACEPLANE;
struct N3D_TRIANGLESET;
struct N3D_VERTEX;

// Limits both readers hold files to: the vertex and triangle counts a
// triangle set can take, the file name with its ending, and the file size
// (far above any model or mesh the game has).
constexpr uint32_t kMaxModelVertices = 65535;
constexpr uint32_t kMaxModelTriangles = 65535;
// The most triangles a drawn mesh may have: the facing test's table holds
// that many. A model or a drawn mesh of more is refused where it is read.
constexpr uint32_t kMaxDrawnTriangles = kVisibilityTableSize;
constexpr size_t kMaxModelNameWithEnding = 259;
constexpr long kMaxModelFileBytes = 64L << 20;

// The word of a four-letter tag or version text in a model file: the first
// letter is the most significant byte, so "HEDR" is 0x48454452 and is stored
// as the bytes 52 44 45 48.
constexpr uint32_t N3D_ModelTag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
         uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// Vertex records: 32 bytes, position, normal, texture coordinates.
constexpr size_t kModelVertexBytes = 32;
void N3D_ReadModelVertices(const uint8_t* records, uint32_t count, N3D_VERTEX* out);
// A triangle record: three u16 vertex indices as stored, an unread u16 and
// the face normal (20 bytes); the oldest mesh layout stores the indices
// alone (6 bytes), and its normal reads as zero.
struct N3D_MODELTRIANGLE {
  uint16_t v[3];
  float normal[3];
};
constexpr size_t kModelTriangleBytes = 20;
constexpr size_t kBareTriangleBytes = 6;
void N3D_ReadModelTriangles(const uint8_t* records, size_t recordBytes, uint32_t count,
                            N3D_MODELTRIANGLE* out);
// The engine's triangles of the first count records: an index not below the
// vertex count names vertex 0. With planes, each plane is the record's normal
// with d = normal . the first vertex.
void N3D_BuildModelTriangles(const N3D_MODELTRIANGLE* records, uint32_t count,
                             const N3D_VERTEX* vertices, uint32_t vertexCount, N3D_TRIANGLE* out,
                             N3D_FACEPLANE* planes);

// A material group as the files hold it. The group covers last - first + 1
// triangles, directly after the group before it.
struct N3D_MODELGROUP {
  uint32_t first, last;
  float diffuse[3], second[3], specular[3];
  float power;
  char texture[25];  // the 24-byte field, always terminated
  float transparency;
  uint32_t flags;  // bit 0 translucent, bit 1 two-sided, bits 2 and 3 passed on
  float colourKey[4];
};

// The three group layouts: a model's and a QZ11 mesh's (100 bytes, flags
// and colour key; the mesh's key has no alpha), and a QZ10 mesh's (80
// bytes, translucent by its transparency alone).
enum class N3D_GroupLayout { kModel, kMesh11, kMesh10 };
constexpr size_t kModelGroupBytes = 100;
constexpr size_t kMesh10GroupBytes = 80;

void N3D_ReadModelGroup(const uint8_t* record, N3D_GroupLayout layout, N3D_MODELGROUP* out);

// The number of triangles the groups take in order. False when a group's
// last lies more than one below its first (a negative size) or the total
// passes limit.
bool N3D_CountGroupTriangles(const std::vector<N3D_MODELGROUP>& groups, uint32_t limit,
                             uint32_t* total);

// A texture search: the group's texture name and the model's name.
using N3D_ModelTextureFinder = N3D_TEXTURE* (*)(const char* textureName, const char* modelName);
// Makes the material of a group from its template; hands over one reference
// as N3D_CreateMaterial does.
using N3D_MaterialCreateHook = N3D_MATERIAL* (*)(const N3D_MATERIAL* templ);

// Tries the model name's folder (up to and including its last backslash; no
// folder when there is no backslash after the first character) followed by
// the texture name with each ending in turn, through N3D_LoadTexture.
N3D_TEXTURE* N3D_FindTextureBeside(const char* textureName, const char* modelName,
                                   const char* const (&endings)[3]);

// What one load built. Each material and texture it got holds one reference
// for the load, given back by Release; the triangle set and the component
// (only one this load created, never a re-used one) are deleted by it.
struct N3D_MODELBUILD {
  std::vector<N3D_MATERIAL*> materials;  // per group
  std::vector<N3D_TEXTURE*> textures;    // per group, null for none
  std::vector<uint16_t> sizes;           // triangles per group
  N3D_TRIANGLESET* triangleSet = nullptr;
  N3D_COMPONENT* component = nullptr;

  void Release();
  // Forgets everything: the objects now belong to the engine's pools.
  void Keep();
};

// The material of the next group: the template from the record by the
// layout's rules (power 0 without specular or a positive specular colour;
// flags; mode 3 untextured, 9 textured, 5 for a texture flagged 0x20, one
// higher with a power), the texture through find (keyed with the record's
// colour when the material has flag 8), and the material from the hook when
// given, else shared through N3D_CreateMaterial. False when no material
// could be made.
bool N3D_MakeGroupMaterial(N3D_MODELBUILD* build, const N3D_MODELGROUP& group,
                           N3D_GroupLayout layout, bool specular, const char* modelName,
                           N3D_ModelTextureFinder find, N3D_MaterialCreateHook hook);
// The groups become the component's ranges: material, size and texture of
// each, in order. Ranges the component had beyond them are dropped.
void N3D_SetComponentGroups(const N3D_MODELBUILD& build, N3D_COMPONENT* component);
