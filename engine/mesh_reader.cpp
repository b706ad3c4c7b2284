/*
 * Turns a mesh file image into a checked N3D_MESHFILE and, for the loaders, into a component with
 * materials and a triangle set. Both loaders zero the offset, parse, and go on to BuildLegacyModel
 * only when the whole file has passed. Objects made on the way are held in one N3D_MODELBUILD,
 * which is released when a step fails and kept when the last one has succeeded. Texture lookups go
 * to the game's hook when one is installed and otherwise to the model's folder.
 */
#include "engine/mesh_reader.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/component.h"
#include "fs/file_api.h"
#include "fs/little_endian.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"

namespace {

constexpr size_t kQz11HeaderBytes = 40;
constexpr size_t kQz10HeaderBytes = 20;
constexpr size_t kMatrixBytes = 64;
// Components looked through for one of the same name.
constexpr int kLastReusedComponentSlot = 2559;

// The order differs from the table in model_reader.cpp, which has .tga before .ppm, so the two
// cannot be merged without changing which file wins.
const char* const kTextureEndings[3] = {".bmp", ".ppm", ".tga"};

N3D_TEXTURE* (*gLegacyTextureHook)(const char*) = nullptr;

bool Refuse(const char* name, const char* why) {
  platform::DebugPrintf("Mesh \"%s\" not loaded: %s.\n", name ? name : "", why);
  return false;
}

// QZ10 vertices in the matrix's frame: positions and normals times its upper
// 3 by 3 part as row vectors, over the sum of its fourth column; normals
// then made unit length (zero stays zero).
void TurnByMatrix(const Mat4& m, std::vector<N3D_VERTEX>& vertices) {
  const float w = m[3] + m[7] + m[11] + m[15];
  auto turn = [&](float& x, float& y, float& z) {
    // All three results are worked out before any is stored, since x, y and z are references to
    // the inputs.
    const float tx = (x * m[0] + y * m[4] + z * m[8]) / w;
    const float ty = (x * m[1] + y * m[5] + z * m[9]) / w;
    const float tz = (x * m[2] + y * m[6] + z * m[10]) / w;
    x = tx, y = ty, z = tz;
  };
  for (N3D_VERTEX& v : vertices) {
    turn(v.x, v.y, v.z);
    turn(v.nx, v.ny, v.nz);
    const float length = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
    if (length > 0) {
      v.nx /= length, v.ny /= length, v.nz /= length;
    } else {
      v.nx = v.ny = v.nz = 0;
    }
  }
}

// Builds the component from a checked file: the materials and the triangle
// set first, then the component, so that a failure leaves a re-used
// component as it was and gives back everything made.
bool BuildLegacyModel(const char* name, N3D_MESHFILE& file, float* offset, uint8_t specular) {
  // A drawn mesh is held to what the facing test takes (a collision hull,
  // read for its vertices alone, is not).
  if (file.groupTriangles > kMaxDrawnTriangles)
    return Refuse(name, "more than 6144 triangles, the most a mesh is drawn with");
  // Written before anything is built, so a load that fails in a later step still leaves the
  // translation here.
  if (offset)
    for (int k = 0; k < 3; ++k) offset[k] = file.matrix[12 + k];
  if (file.qz10) TurnByMatrix(file.matrix, file.vertices);
  const N3D_GroupLayout layout = file.qz10 ? N3D_GroupLayout::kMesh10 : N3D_GroupLayout::kMesh11;
  N3D_MODELBUILD build;
  for (const N3D_MODELGROUP& group : file.groups) {
    if (!N3D_MakeGroupMaterial(&build, group, layout, specular != 0, name,
                               N3D_FindLegacyModelTexture, nullptr)) {
      build.Release();
      return Refuse(name, "a material cannot be made");
    }
  }

  const uint32_t vertexCount = uint32_t(file.vertices.size());
  const uint32_t used = file.groupTriangles;
  std::vector<N3D_VERTEX> vertices(file.vertices);
  vertices.push_back({});  // room for one more
  // One entry more, so that an empty mesh still hands over arrays.
  std::vector<N3D_TRIANGLE> triangles(used + 1);
  std::vector<N3D_FACEPLANE> planes(used + 1);
  // QZ10 triangles have no stored normals, so no planes are passed here or in the description, and
  // N3D_CreateTriangleSet gets the qz10 flag as well.
  N3D_BuildModelTriangles(file.triangles.data(), used, vertices.data(), vertexCount,
                          triangles.data(), file.qz10 ? nullptr : planes.data());
  N3D_TRIANGLESET description = {};
  description.vertices = vertices.data();
  description.triangles = triangles.data();
  description.facePlanes = file.qz10 ? nullptr : planes.data();
  // Both casts fit: parsing refuses more than 65535 vertices and the test at the top more than
  // 6144 triangles.
  description.vertexCount = uint16_t(vertexCount);
  description.triangleCount = uint16_t(used);
  N3D_ReorderTriangleSetVertices(&description);
  // The last argument is false because the vectors keep owning the arrays; model_reader.cpp passes
  // true to hand its arrays over.
  if (!N3D_CreateTriangleSet(&build.triangleSet, &description, file.qz10, true, false, false)) {
    build.Release();
    return Refuse(name, "the triangle set cannot be made");
  }

  N3D_COMPONENT* component = nullptr;
  // For a re-used component build.component stays empty, so the build holds only what this load
  // made.
  if (!N3D_FindComponent(&component, name, 0, kLastReusedComponentSlot)) {
    if (!N3D_CreateComponent(&build.component, int(file.groups.size()), name)) {
      build.Release();
      return Refuse(name, "the component cannot be made");
    }
    component = build.component;
  }
  N3D_SetComponentGroups(build, component);
  // A re-used component gives up the triangle set of its last load.
  if (component->triangleSet && component->triangleSet != build.triangleSet)
    N3D_DestroyTriangleSet(component->triangleSet);
  component->SetTriangleSet(build.triangleSet);
  // No step can fail once the component is found or made, so this is reached with every object in
  // place.
  build.Keep();
  return true;
}

}  // namespace

bool N3D_ParseMeshFile(const uint8_t* data, size_t size, const char* name, N3D_MESHFILE* out) {
  *out = {};
  if (size < 4 || !data) return Refuse(name, "no magic");
  if (std::memcmp(data, "QZ11", 4) == 0)
    out->qz10 = false;
  else if (std::memcmp(data, "QZ10", 4) == 0)
    out->qz10 = true;
  else
    return Refuse(name, "the magic is neither QZ10 nor QZ11");
  const size_t headerBytes = out->qz10 ? kQz10HeaderBytes : kQz11HeaderBytes;
  const size_t triangleBytes = out->qz10 ? kBareTriangleBytes : kModelTriangleBytes;
  const size_t groupBytes = out->qz10 ? kMesh10GroupBytes : kModelGroupBytes;
  // Must come before the counts are read: the last of them ends at byte 20, inside even the
  // shorter header.
  if (size < headerBytes + kMatrixBytes) return Refuse(name, "the header is cut off");
  const uint32_t vertexCount = GetLe32(data + 8);
  const uint32_t triangleCount = GetLe32(data + 12);
  const uint32_t groupCount = GetLe32(data + 16);
  if (vertexCount > kMaxModelVertices) return Refuse(name, "more than 65535 vertices");
  // Summed in 64 bits, a triangle count of 4294967295 gives a huge total that fails the test
  // below, where 32 bits could wrap to a small one. Passing it also bounds the resizes that follow
  // by the size of the file.
  const uint64_t need = uint64_t(headerBytes) + kMatrixBytes + uint64_t(vertexCount) * kModelVertexBytes +
                        uint64_t(triangleCount) * triangleBytes + uint64_t(groupCount) * groupBytes;
  if (need > size) return Refuse(name, "the blocks do not fit the file");

  const uint8_t* p = data + headerBytes;
  for (int i = 0; i < 16; ++i) out->matrix[i] = GetLeFloat(p + 4 * i);
  p += kMatrixBytes;
  out->vertices.resize(vertexCount);
  N3D_ReadModelVertices(p, vertexCount, out->vertices.data());
  p += size_t(vertexCount) * kModelVertexBytes;
  out->triangles.resize(triangleCount);
  N3D_ReadModelTriangles(p, triangleBytes, triangleCount, out->triangles.data());
  p += size_t(triangleCount) * triangleBytes;
  const N3D_GroupLayout layout = out->qz10 ? N3D_GroupLayout::kMesh10 : N3D_GroupLayout::kMesh11;
  out->groups.resize(groupCount);
  for (uint32_t i = 0; i < groupCount; ++i, p += groupBytes)
    N3D_ReadModelGroup(p, layout, &out->groups[i]);
  // The limit is the smaller of the two numbers: a file with 70000 triangle records may have at
  // most 65535 of them taken by its groups.
  if (!N3D_CountGroupTriangles(out->groups, triangleCount < kMaxModelTriangles ? triangleCount : kMaxModelTriangles,
                               &out->groupTriangles))
    return Refuse(name, "the groups take more triangles than the file holds");
  if (out->groupTriangles > 0 && vertexCount == 0) return Refuse(name, "triangles without vertices");
  return true;
}

bool N3D_ReadMeshFile(const char* fileName, N3D_MESHFILE* out) {
  *out = {};
  std::vector<uint8_t> bytes;
  // Taken before the read, because FileReadFailure needs the earlier count to word the reason.
  const unsigned refusals = DiskOpenRefusalsSoFar().count;
  if (!fileName || !FileReadWhole(fileName, &bytes, kMaxModelFileBytes))
    return Refuse(fileName, FileReadFailure(refusals).c_str());
  return N3D_ParseMeshFile(bytes.data(), bytes.size(), fileName, out);
}

bool N3D_LoadLegacyModel(const char* name, float* offset, uint8_t specular) {
  if (offset) offset[0] = offset[1] = offset[2] = 0;
  if (!name) return false;
  const std::string fileName = std::string(name) + ".qz3";
  // The limit includes the ending: 255 characters and ".qz3" make 259, the longest name accepted.
  if (fileName.size() > kMaxModelNameWithEnding) return Refuse(name, "the name is too long");
  N3D_MESHFILE file;
  return N3D_ReadMeshFile(fileName.c_str(), &file) && BuildLegacyModel(name, file, offset, specular);
}

// The name matters even without a file: it names the component and is handed to the texture search
// as the model name.
bool N3D_LoadLegacyModelFromBytes(const uint8_t* data, size_t size, const char* name,
                                  float* offset, uint8_t specular) {
  if (offset) offset[0] = offset[1] = offset[2] = 0;
  if (!name) return false;
  N3D_MESHFILE file;
  return N3D_ParseMeshFile(data, size, name, &file) && BuildLegacyModel(name, file, offset, specular);
}

void N3D_SetLegacyModelTextureHook(N3D_TEXTURE* (*hook)(const char*)) { gLegacyTextureHook = hook; }
N3D_LegacyModelTextureHook N3D_GetLegacyModelTextureHook() { return gLegacyTextureHook; }

N3D_TEXTURE* N3D_FindLegacyModelTexture(const char* textureName, const char* modelName) {
  // This hook gets the texture name alone, unlike the one in model_reader.cpp, which is also given
  // the model name.
  if (platform::ServiceInstalled(gLegacyTextureHook, "engine", "mesh texture hook"))
    return gLegacyTextureHook(textureName);
  return N3D_FindTextureBeside(textureName, modelName, kTextureEndings);
}
