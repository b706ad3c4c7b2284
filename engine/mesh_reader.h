// Mesh files (".qz3"), the older one-mesh format: a placement matrix, the
// vertices, triangles and material groups, in the QZ11 layout or the older
// QZ10 one. The game loads its sky models from them as components; the
// collision hulls read only their vertices (N3D_ReadMeshFile).
//
// Every count in the file is checked against the file before use and a bad
// file is refused (false, a line on the debugger output) with nothing built.
// Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/model_records.h"
#include "engine/triangle_set.h"
#include "math/matrix.h"

// What a mesh file holds, checked: every block lies inside the file, at
// most 65535 vertices, and the groups take no more triangles than the file
// holds (at most 65535), and none without vertices.
struct N3D_MESHFILE {
  bool qz10 = false;
  Mat4 matrix = {};                  // stored by rows; floats 12..14 the translation
  std::vector<N3D_VERTEX> vertices;  // as stored (the matrix not applied)
  std::vector<N3D_MODELTRIANGLE> triangles;  // QZ10 normals zero
  std::vector<N3D_MODELGROUP> groups;
  uint32_t groupTriangles = 0;       // the triangles the groups take, in order
};

// A file image in memory; name is for the debugger output only.
bool N3D_ParseMeshFile(const uint8_t* data, size_t size, const char* name, N3D_MESHFILE* out);
// The file of this name (ending included) through the file layer.
bool N3D_ReadMeshFile(const char* fileName, N3D_MESHFILE* out);

// Loads name + ".qz3" (at most 259 characters together) as a component of
// that name: a component of the name already in the pool is re-used (its
// ranges and triangle set replaced; the old set is destroyed), otherwise one
// is made. offset (three floats, or null) is zeroed first and receives the
// matrix translation. QZ10 vertices and normals are turned by the matrix
// (the translation not applied); QZ11 ones are used as stored. specular 0
// makes every material non-specular.
bool N3D_LoadLegacyModel(const char* name, float* offset, uint8_t specular);
// The same load of a file image in memory under the name.
bool N3D_LoadLegacyModelFromBytes(const uint8_t* data, size_t size, const char* name,
                                  float* offset, uint8_t specular);

// The game's texture loader in place of the search below (null: none). Its
// answer is final; a texture it returns holds one reference for the mesh.
void N3D_SetLegacyModelTextureHook(N3D_TEXTURE* (*hook)(const char* textureName));
using N3D_LegacyModelTextureHook = N3D_TEXTURE* (*)(const char* textureName);
N3D_LegacyModelTextureHook N3D_GetLegacyModelTextureHook();
// The hook's answer when set, otherwise the texture name with ".bmp", ".ppm",
// then ".tga" in the model's folder.
N3D_TEXTURE* N3D_FindLegacyModelTexture(const char* textureName, const char* modelName);
