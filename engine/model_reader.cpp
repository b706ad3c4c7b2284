/*
 * Loads one model at a time as a component by walking a chunked image with a cursor. A load fills
 * gModelRead, checks the header and reads chunk after chunk: a component chunk yields materials, a
 * triangle set and the component, a hierarchy chunk gives the offset of the first part, and the
 * animation and CMPS chunks are stepped over. LoadImage then keeps or releases what was built and
 * frees the image, so pointers into it last only that long. The state is global, so a hook called
 * during a load must not start another.
 */
#include "engine/model_reader.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/triangle_set.h"
#include "fs/file_api.h"
#include "fs/little_endian.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"

namespace {

// The parameter type takes exactly four characters and the terminator; a tag of another length
// does not compile.
constexpr uint32_t Tag(const char (&text)[5]) { return N3D_ModelTag(text); }

constexpr uint32_t kVersion4 = Tag("0004");
constexpr uint32_t kVersion5 = Tag("0005");
// This bit is tested in the file header's word at byte 48, kReplaceNormals in the component
// header's word at byte 76.
constexpr uint32_t kKeepVertexOrder = 0x1;
constexpr uint32_t kReplaceNormals = 0x10;
constexpr size_t kHeaderBytes = 80;
constexpr size_t kComponentHeaderBytes = 108;
constexpr size_t kComponentNameBytes = 40;
constexpr size_t kSubChunkHeadBytes = 8;
constexpr size_t kVertexNormalBytes = 16;
constexpr size_t kAnimationHeaderBytes = 88;
constexpr size_t kCmpsBytes = 12;
constexpr size_t kHierarchyHeaderBytes = 40;
constexpr size_t kLodBytes = 84;
constexpr size_t kPartBytes = 168;
constexpr size_t kPartNameBytes = 92;
constexpr size_t kRelationBytes = 88;
constexpr size_t kChirBytes = 16;
constexpr size_t kPartComponentBytes = 92;
// Part offsets nearer 0 than this are exactly 0.
constexpr float kPartOffsetZero = 0.0001f;

const char* const kTextureEndings[3] = {".bmp", ".tga", ".ppm"};

// The read state of the one load in progress.
struct ModelRead {
  // Owns the bytes that parts and the record pointers from Take point into.
  std::vector<uint8_t> image;
  size_t cursor = 0;
  bool keepVertexOrder = false;
  // The PART records of the hierarchy being read.
  const uint8_t* parts = nullptr;
  uint32_t partCount = 0;
  N3D_MODELBUILD build;
};

ModelRead gModelRead;
N3D_ModelTextureFinder gModelTextureHook = nullptr;
N3D_MaterialCreateHook gMaterialCreateHook = nullptr;

bool Refuse(const char* name, const char* why) {
  platform::DebugPrintf("Model \"%s\" not loaded: %s.\n", name ? name : "", why);
  return false;
}

// Take moves the cursor by no more than what is left, so the subtraction cannot wrap.
size_t Left() { return gModelRead.image.size() - gModelRead.cursor; }

// The next count records of recordBytes at the cursor, or false when the
// image holds fewer.
bool Take(uint64_t count, size_t recordBytes, const uint8_t** at = nullptr) {
  // Dividing keeps a huge count from overflowing a product. With 100 bytes left and records of 40,
  // 100 / 40 is 2, so a count of 3 fails and the cursor stays where it was.
  if (count > Left() / recordBytes) return false;
  if (at) *at = gModelRead.image.data() + gModelRead.cursor;
  gModelRead.cursor += size_t(count * recordBytes);
  return true;
}

// The tag word at the cursor, 0 at the end of the image.
uint32_t N3D_PeekModelTag() {
  // Fewer than 4 bytes left also gives 0, which is why ReadChunks tests for a cut-off tag before
  // it calls this.
  return Left() >= 4 ? GetLe32(gModelRead.image.data() + gModelRead.cursor) : 0;
}

// A sub-chunk of the tag with count records of the size, or false.
bool TakeSubChunk(uint32_t tag, uint32_t count, size_t recordBytes, const uint8_t** records) {
  // Of the 8 head bytes only the tag is looked at; the count comes from the component header.
  // After a failure the cursor may already stand past the head, so callers have to give up the
  // load.
  return N3D_PeekModelTag() == tag && Take(1, kSubChunkHeadBytes) &&
         Take(count, recordBytes, records);
}

// The header: HEDR, version 0004 or 0005, a component slot count above 0.
bool N3D_StartModelImage(const char* name) {
  gModelRead.cursor = 0;
  const uint8_t* header;
  // The 80 bytes taken here cover each header word read below, the last of which starts at 48.
  if (!Take(1, kHeaderBytes, &header)) return Refuse(name, "the header is cut off");
  if (GetLe32(header) != Tag("HEDR")) return Refuse(name, "no HEDR header");
  const uint32_t version = GetLe32(header + 4);
  if (version != kVersion4 && version != kVersion5) return Refuse(name, "not version 0004 or 0005");
  // The file holds at most one component, so the component and triangle-set
  // tables need no more than one entry whatever the count says.
  if (GetLe32(header + 44) == 0) return Refuse(name, "no component slots");
  gModelRead.keepVertexOrder = GetLe32(header + 48) & kKeepVertexOrder;
  return true;
}

// Reads the file and checks its header.
bool N3D_OpenModelFile(const char* name) {
  const std::string file = std::string(name) + ".qz4";
  if (file.size() > kMaxModelNameWithEnding) return Refuse(name, "the name is too long");
  const unsigned refusals = DiskOpenRefusalsSoFar().count;
  if (!FileReadWhole(file.c_str(), &gModelRead.image, kMaxModelFileBytes))
    return Refuse(name, FileReadFailure(refusals).c_str());
  return N3D_StartModelImage(name);
}

// Frees the image and the read state (the built objects are the caller's).
void N3D_FreeModelFile() {
  gModelRead.image = {};
  gModelRead.cursor = 0;
  // Left alone, the pointer would outlive the image. With the count at 0, N3D_GetModelPartOffset
  // finds nothing between loads.
  gModelRead.parts = nullptr;
  gModelRead.partCount = 0;
}

// The component at the cursor: every block it names is located and checked
// first, then its materials, triangle set and the component are built.
bool N3D_ParseModelComponent(uint8_t specular, const char* name) {
  N3D_MODELBUILD& build = gModelRead.build;
  if (build.component) return Refuse(name, "a second component");
  const uint8_t* head;
  if (!Take(1, kComponentHeaderBytes, &head)) return Refuse(name, "the component header is cut off");
  char componentName[kComponentNameBytes + 1];
  std::memcpy(componentName, head + 8, kComponentNameBytes);
  // The stored name may fill all 40 bytes without a terminator; the extra byte ends it.
  componentName[kComponentNameBytes] = '\0';
  const uint32_t triangleRecords = GetLe32(head + 48);
  const uint32_t vertexCount = GetLe32(head + 56);
  const uint32_t groupCount = GetLe32(head + 68);
  const uint32_t normalCount = GetLe32(head + 72);
  const uint32_t flags = GetLe32(head + 76);
  if (vertexCount > kMaxModelVertices) return Refuse(name, "more than 65535 vertices");

  const uint8_t *vertices, *normals = nullptr, *triangles, *groups;
  // The blocks must come in the order VHDR, VCHR if present, THDR, MHDR. They are all located
  // before anything is built.
  if (!TakeSubChunk(Tag("VHDR"), vertexCount, kModelVertexBytes, &vertices))
    return Refuse(name, "no whole VHDR vertex block");
  // Without this block normals stays null. When it is there it is taken even if its normals go
  // unused, because the cursor has to reach THDR.
  if (N3D_PeekModelTag() == Tag("VCHR") &&
      !TakeSubChunk(Tag("VCHR"), normalCount, kVertexNormalBytes, &normals))
    return Refuse(name, "the VCHR normal block is cut off");
  if (!TakeSubChunk(Tag("THDR"), triangleRecords, kModelTriangleBytes, &triangles))
    return Refuse(name, "no whole THDR triangle block");
  if (!TakeSubChunk(Tag("MHDR"), groupCount, kModelGroupBytes, &groups))
    return Refuse(name, "no whole MHDR material block");
  // TakeSubChunk has already held groupCount to what the image contains, so a false count cannot
  // ask for a huge vector here.
  std::vector<N3D_MODELGROUP> groupRecords(groupCount);
  for (uint32_t i = 0; i < groupCount; ++i)
    N3D_ReadModelGroup(groups + i * kModelGroupBytes, N3D_GroupLayout::kModel, &groupRecords[i]);
  uint32_t used = 0;
  if (!N3D_CountGroupTriangles(groupRecords, triangleRecords < kMaxModelTriangles ? triangleRecords : kMaxModelTriangles,
                               &used))
    return Refuse(name, "the material groups take more triangles than the file holds");
  if (used > kMaxDrawnTriangles) return Refuse(name, "more than 6144 triangles, the most a mesh is drawn with");
  if (used > 0 && vertexCount == 0) return Refuse(name, "triangles without vertices");

  // Materials made before a failure stay in build, and LoadImage releases them; the returns from
  // here on do no clean-up of their own.
  for (const N3D_MODELGROUP& group : groupRecords)
    if (!N3D_MakeGroupMaterial(&build, group, N3D_GroupLayout::kModel, specular != 0, name,
                               N3D_FindModelTexture, gMaterialCreateHook))
      return Refuse(name, "a material cannot be made");

  // The vertices with room for one more, the triangles and their planes.
  N3D_VERTEX* vertexArray = new N3D_VERTEX[vertexCount + 1]();
  N3D_ReadModelVertices(vertices, vertexCount, vertexArray);
  // Needs both the flag and the block. With 10 normals for 8 vertices the last 2 are ignored; with
  // 8 for 10 the last 2 vertices keep the normals stored with them.
  if ((flags & kReplaceNormals) && normals) {
    for (uint32_t j = 0; j < normalCount && j < vertexCount; ++j) {
      const uint8_t* n = normals + j * kVertexNormalBytes;
      vertexArray[j].nx = GetLeFloat(n);
      vertexArray[j].ny = GetLeFloat(n + 4);
      vertexArray[j].nz = GetLeFloat(n + 8);
    }
  }
  // Sized by the triangles the groups take; records after those in the file are left out.
  N3D_TRIANGLE* triangleArray = new N3D_TRIANGLE[used]();
  N3D_FACEPLANE* planes = new N3D_FACEPLANE[used]();
  std::vector<N3D_MODELTRIANGLE> records(used);
  N3D_ReadModelTriangles(triangles, kModelTriangleBytes, used, records.data());
  N3D_BuildModelTriangles(records.data(), used, vertexArray, vertexCount, triangleArray, planes);
  N3D_TRIANGLESET description = {};
  description.vertices = vertexArray;
  description.triangles = triangleArray;
  description.facePlanes = planes;
  description.vertexCount = uint16_t(vertexCount);
  description.triangleCount = uint16_t(used);
  // Works through the description, so it has to run before the set is made from it.
  if (!gModelRead.keepVertexOrder) N3D_ReorderTriangleSetVertices(&description);
  // The arrays are handed over, and freed by the set even when it fails.
  if (!N3D_CreateTriangleSet(&build.triangleSet, &description, false, false, false, true))
    return Refuse(name, "the triangle set cannot be made");
  // The component gets the name stored in the file; the name argument serves the messages and the
  // texture search.
  if (!N3D_CreateComponent(&build.component, int(groupCount), componentName))
    return Refuse(name, "the component cannot be made");
  N3D_SetComponentGroups(build, build.component);
  build.component->SetTriangleSet(build.triangleSet);
  return true;
}

// The HIER group: PLOD records (when tagged), PART, PREL, CHIR and PCMP
// blocks, each checked; the offset of the first part is taken.
bool ReadHierarchy(const char* name, float* offset) {
  const uint8_t* head;
  if (!Take(1, kHierarchyHeaderBytes, &head)) return Refuse(name, "the HIER header is cut off");
  const uint32_t partCount = GetLe32(head + 8);
  const uint32_t relationCount = GetLe32(head + 12);
  const uint32_t lodsPerPart = GetLe32(head + 16);
  // Multiplied in 64 bits: 65536 parts of 65536 records each would come to 0 in 32 bits and pass
  // as nothing to take.
  if (N3D_PeekModelTag() == Tag("PLOD") && !Take(uint64_t(partCount) * lodsPerPart, kLodBytes))
    return Refuse(name, "the PLOD records are cut off");
  const uint8_t* parts = nullptr;
  if (partCount > 0 &&
      (N3D_PeekModelTag() != Tag("PART") || !Take(partCount, kPartBytes, &parts)))
    return Refuse(name, "no whole PART block");
  // Like PLOD and PCMP, these records are only stepped over, so that the cursor reaches the next
  // block.
  if (relationCount > 0 &&
      (N3D_PeekModelTag() != Tag("PREL") || !Take(relationCount, kRelationBytes)))
    return Refuse(name, "no whole PREL block");
  const uint8_t* chir;
  // Required even when there are no parts, because it holds the count of the PCMP records.
  if (N3D_PeekModelTag() != Tag("CHIR") || !Take(1, kChirBytes, &chir))
    return Refuse(name, "no CHIR record");
  const uint32_t partComponents = GetLe32(chir + 12);
  if (partComponents > 0 && (N3D_PeekModelTag() != Tag("PCMP") ||
                             !Take(partComponents, kPartComponentBytes)))
    return Refuse(name, "no whole PCMP block");
  // Stored before the lookup below, which searches these two fields.
  gModelRead.parts = parts;
  gModelRead.partCount = partCount;
  if (partCount > 0) {
    char first[kPartNameBytes + 1];
    std::memcpy(first, parts + 8, kPartNameBytes);
    first[kPartNameBytes] = '\0';
    Quat rotation;
    // The search starts at record 0, where this name came from, so the first part is found even if
    // a later one has the same name.
    N3D_GetModelPartOffset(first, offset, &rotation);
  }
  return true;
}

bool ReadChunks(const char* name, float* offset, uint8_t specular) {
  // Each branch either moves the cursor past its chunk or returns, so the loop ends.
  for (;;) {
    if (Left() == 0) return true;
    if (Left() < 4) return Refuse(name, "a chunk tag is cut off");
    const uint32_t tag = N3D_PeekModelTag();
    // A zero tag counts as the end, so zero padding after the last chunk is accepted.
    if (tag == 0) return true;
    if (tag == Tag("COMP")) {
      if (!N3D_ParseModelComponent(specular, name)) return false;
    } else if (tag == Tag("ANMS")) {
      const uint8_t* head;
      // The word at byte 56 is the number of bytes that follow the header, taken as records of one
      // byte. It is read only once the header is known to be whole.
      if (!Take(1, kAnimationHeaderBytes, &head) || !Take(GetLe32(head + 56), 1))
        return Refuse(name, "the ANMS chunk is cut off");
    } else if (tag == Tag("CMPS")) {
      if (!Take(1, kCmpsBytes)) return Refuse(name, "the CMPS chunk is cut off");
    } else if (tag == Tag("HIER")) {
      if (!ReadHierarchy(name, offset)) return false;
    } else {
      return Refuse(name, "an unknown chunk");
    }
  }
}

// Walks the image in the read state; a failed load gives back what it built.
bool LoadImage(const char* name, float* offset, uint8_t specular, bool opened) {
  // When the header was refused no chunk is read, but the build and the image are still given back
  // below.
  const bool ok = opened && ReadChunks(name, offset, specular);
  if (ok)
    gModelRead.build.Keep();
  else
    gModelRead.build.Release();
  N3D_FreeModelFile();
  return ok;
}

}  // namespace

bool N3D_LoadModel(const char* name, float* offset, uint8_t specular) {
  if (offset) offset[0] = offset[1] = offset[2] = 0;
  if (!name) return false;
  // The file is opened while the arguments are worked out, so the image is filled before LoadImage
  // starts.
  return LoadImage(name, offset, specular, N3D_OpenModelFile(name));
}

bool N3D_LoadModelFromBytes(const uint8_t* data, size_t size, const char* name, float* offset,
                            uint8_t specular) {
  if (offset) offset[0] = offset[1] = offset[2] = 0;
  // Null data with size 0 passes this test and is then refused as a cut-off header.
  if (!name || (!data && size)) return false;
  // The bytes are copied, so the caller's buffer is not needed after the call.
  gModelRead.image.assign(data, data + size);
  return LoadImage(name, offset, specular, N3D_StartModelImage(name));
}

void N3D_SetModelTextureHook(N3D_ModelTextureFinder hook) { gModelTextureHook = hook; }
N3D_ModelTextureFinder N3D_GetModelTextureHook() { return gModelTextureHook; }
void N3D_SetMaterialCreateHook(N3D_MaterialCreateHook hook) { gMaterialCreateHook = hook; }
N3D_MaterialCreateHook N3D_GetMaterialCreateHook() { return gMaterialCreateHook; }

N3D_TEXTURE* N3D_FindModelTexture(const char* textureName, const char* modelName) {
  // With a hook installed the folder search is not tried, even when the hook returns null.
  if (platform::ServiceInstalled(gModelTextureHook, "engine", "model texture hook"))
    return gModelTextureHook(textureName, modelName);
  return N3D_FindTextureBeside(textureName, modelName, kTextureEndings);
}

bool N3D_GetModelPartOffset(const char* partName, float* offset, Quat* rotation) {
  // Finds parts only during a load, once its HIER chunk has been read. Otherwise the count is 0
  // and the answer is false, with offset and rotation untouched.
  for (uint32_t i = 0; i < gModelRead.partCount; ++i) {
    const uint8_t* part = gModelRead.parts + size_t(i) * kPartBytes;
    char recordName[kPartNameBytes + 1];
    std::memcpy(recordName, part + 8, kPartNameBytes);
    recordName[kPartNameBytes] = '\0';
    if (std::strcmp(recordName, partName) != 0) continue;
    if (offset) {
      for (int k = 0; k < 3; ++k) {
        const float v = GetLeFloat(part + 100 + 4 * k);
        // 0.00005 and -0.00005 become 0, while 0.0001 stays as it is.
        offset[k] = std::fabs(v) > 0 && std::fabs(v) < kPartOffsetZero ? 0.0f : v;
      }
    }
    // The same fixed rotation for each part; the record is not consulted for it.
    if (rotation) *rotation = {1, 0, 0, 0};
    return true;
  }
  return false;
}
