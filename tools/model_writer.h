// Model files (".qz4") for the data builder and the model reader's tests.
//
// A file is the 80-byte header, then top-level chunks: COMP (one component
// with its VHDR, VCHR, THDR and MHDR sub-chunks), HIER (the part hierarchy),
// ANMS and CMPS. A tag is a word whose most significant byte is its first
// letter, stored little-endian like every other number. Each chunk writer
// below gives the bytes of one chunk, so unusual files can be put together
// from the pieces; ModelWrite gives a whole ordinary file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model_records.h"
#include "tools/file_fields.h"
#include "tools/record_reader.h"

namespace tools {

// The word of a four-letter tag or version text: "HEDR" is 0x48454452.
constexpr uint32_t ModelTag(const char (&text)[5]) { return N3D_ModelTag(text); }

// The two versions the game reads (both the same way).
constexpr uint32_t kModelVersion4 = ModelTag("0004");
constexpr uint32_t kModelVersion5 = ModelTag("0005");
// Header flag: the reader keeps the file's vertex order.
constexpr uint32_t kModelKeepVertexOrder = 0x1;
// Component flag: the VCHR records replace the vertex normals.
constexpr uint32_t kModelReplaceNormals = 0x10;

// Record layouts shared with the mesh files (".qz3").
struct ModelVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};

struct ModelTriangle {
  uint16_t v[3];
  float normal[3];
};

// A material group: the triangles first..last (only their difference
// counts to the reader), colours, texture and flags (bit 0 translucent,
// bit 1 two-sided, bits 2 and 3 passed on; bit 3 keys the texture).
struct ModelGroup {
  uint32_t first = 0, last = 0;
  float diffuse[3] = {1, 1, 1};
  float second[3] = {0, 0, 0};
  float specular[3] = {0, 0, 0};
  float power = 0;
  std::string texture;  // at most 24 bytes are written; 24 leave no terminator
  float transparency = 0;
  uint32_t flags = 0;
  float colourKey[4] = {0, 0, 0, 0};  // a mesh file keeps red, green, blue
};

// Groups of the given sizes covering the triangles in order.
std::vector<ModelGroup> ModelGroupRuns(const std::vector<uint32_t>& sizes);

struct ModelComponent {
  std::string name;  // at most 40 bytes are written; 40 leave no terminator
  uint32_t flags = 0;
  std::vector<ModelVertex> vertices;
  // VCHR records (x, y, z and an unread fourth float); written when any.
  std::vector<ModelVertex> vertexNormals;
  std::vector<ModelTriangle> triangles;
  std::vector<ModelGroup> groups;
};

struct ModelPart {
  std::string name;  // at most 92 bytes
  float offset[3] = {0, 0, 0};
};

// The reader takes only the first part's offset; the other blocks are
// written as blank records of their sizes, each beginning with its tag.
struct ModelHierarchy {
  std::vector<ModelPart> parts;
  uint32_t lodsPerPart = 0;     // PLOD records per part
  uint32_t relations = 0;       // PREL records
  uint32_t partComponents = 0;  // PCMP records
};

struct Model {
  uint32_t version = kModelVersion4;
  uint32_t componentSlots = 1;
  uint32_t flags = 0;
  std::vector<ModelComponent> components;
  std::vector<ModelHierarchy> hierarchies;
  // ANMS chunks, each its bytes of animation data (zeros).
  std::vector<uint32_t> animations;
};

// Each chunk writer notes the numbers it writes in fields when given, at
// offsets from the chunk's start: counts, sizes and flags in part "header",
// the records' numbers in part "records".
std::string ModelHeader(uint32_t version, uint32_t componentSlots, uint32_t flags, FileFields* fields = nullptr);
std::string ModelComponentChunk(const ModelComponent& component, FileFields* fields = nullptr);
std::string ModelHierarchyChunk(const ModelHierarchy& hierarchy, FileFields* fields = nullptr);
// ANMS: its 88-byte header and length bytes of animation data.
std::string ModelAnimationChunk(uint32_t length, FileFields* fields = nullptr);
// CMPS: 12 bytes.
std::string ModelCmpsChunk();
// A chunk of any tag with a body of zero bytes.
std::string ModelChunk(uint32_t tag, uint32_t bodyBytes);

// The header, the components, the hierarchies, then the animations; fields,
// when given, notes every number at its offset in the file.
std::string ModelWrite(const Model& model, FileFields* fields = nullptr);
// The model a file holds, when the file is one ModelWrite writes (its
// chunks in that order, every byte the reader does not read zero): the
// game folder's models are read back to have their numbers noted. False
// for any other file.
bool ModelRead(const std::string& bytes, Model* out);

// Helpers shared with the mesh writer.
void PutModelVertex(std::string& out, const ModelVertex& vertex, FileFields* fields = nullptr);
// A fixed field of width bytes: the text cut to fit, the rest zero.
void PutFixedText(std::string& out, const std::string& text, size_t width);
// The first 80 bytes of a group record: triangles, colours, power, texture,
// transparency and the unread word.
void PutModelGroupHead(std::string& out, const ModelGroup& group, FileFields* fields = nullptr);
// Their readers, for files read back.
bool ReadModelVertex(RecordReader& in, ModelVertex* vertex);
bool ReadModelGroupHead(RecordReader& in, ModelGroup* group);

}  // namespace tools
