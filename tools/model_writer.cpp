#include "tools/model_writer.h"

#include "fs/little_endian.h"

namespace tools {

namespace {

constexpr size_t kHeaderBytes = 80;
constexpr size_t kComponentHeaderBytes = 108;
constexpr size_t kAnimationHeaderBytes = 88;
constexpr size_t kCmpsBytes = 12;
constexpr size_t kHierarchyHeaderBytes = 40;
constexpr size_t kLodRecordBytes = 84;
constexpr size_t kPartRecordBytes = 168;
constexpr size_t kRelationRecordBytes = 88;
constexpr size_t kPartComponentRecordBytes = 92;

void Pad(std::string& out, size_t from, size_t bytes) { out.resize(from + bytes, '\0'); }

// The 8-byte head of a sub-chunk: the tag and an unread word.
void SubChunkHead(std::string& out, const char (&tag)[5]) {
  PutLe32(out, ModelTag(tag));
  PutLe32(out, 0);
}

// count blank records of the size, each beginning with the tag.
void TaggedRecords(std::string& out, const char (&tag)[5], size_t count, size_t bytes) {
  for (size_t i = 0; i < count; ++i) {
    const size_t start = out.size();
    PutLe32(out, ModelTag(tag));
    Pad(out, start, bytes);
  }
}

}  // namespace

std::vector<ModelGroup> ModelGroupRuns(const std::vector<uint32_t>& sizes) {
  std::vector<ModelGroup> groups;
  uint32_t next = 0;
  for (uint32_t size : sizes) {
    ModelGroup group;
    group.first = next;
    group.last = next + size - 1;
    next += size;
    groups.push_back(group);
  }
  return groups;
}

void PutModelVertex(std::string& out, const ModelVertex& v, FileFields* fields) {
  for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v}) PutFieldFloat(out, f, fields);
}

void PutFixedText(std::string& out, const std::string& text, size_t width) {
  out.append(text, 0, width);
  if (text.size() < width) out.append(width - text.size(), '\0');
}

void PutModelGroupHead(std::string& out, const ModelGroup& g, FileFields* fields) {
  PutField32(out, g.first, fields);
  PutField32(out, g.last, fields);
  for (float f : g.diffuse) PutFieldFloat(out, f, fields);
  for (float f : g.second) PutFieldFloat(out, f, fields);
  for (float f : g.specular) PutFieldFloat(out, f, fields);
  PutFieldFloat(out, g.power, fields);
  PutFixedText(out, g.texture, 24);
  PutFieldFloat(out, g.transparency, fields);
  PutField32(out, 0, fields);
}

std::string ModelHeader(uint32_t version, uint32_t componentSlots, uint32_t flags) {
  std::string out;
  PutLe32(out, ModelTag("HEDR"));
  PutLe32(out, version);
  Pad(out, 0, 44);
  PutLe32(out, componentSlots);
  PutLe32(out, flags);
  Pad(out, 0, kHeaderBytes);
  return out;
}

std::string ModelComponentChunk(const ModelComponent& c) {
  std::string out;
  PutLe32(out, ModelTag("COMP"));
  PutLe32(out, 0);
  PutFixedText(out, c.name, 40);
  PutLe32(out, uint32_t(c.triangles.size()));
  PutLe32(out, 0);
  PutLe32(out, uint32_t(c.vertices.size()));
  Pad(out, 0, 68);
  PutLe32(out, uint32_t(c.groups.size()));
  PutLe32(out, uint32_t(c.vertexNormals.size()));
  PutLe32(out, c.flags);
  Pad(out, 0, kComponentHeaderBytes);

  SubChunkHead(out, "VHDR");
  for (const ModelVertex& v : c.vertices) PutModelVertex(out, v);
  if (!c.vertexNormals.empty()) {
    SubChunkHead(out, "VCHR");
    for (const ModelVertex& n : c.vertexNormals)
      for (float f : {n.x, n.y, n.z, 0.0f}) PutLeFloat(out, f);
  }
  SubChunkHead(out, "THDR");
  for (const ModelTriangle& t : c.triangles) {
    for (uint16_t index : t.v) PutLe16(out, index);
    PutLe16(out, 0);
    for (float f : t.normal) PutLeFloat(out, f);
  }
  SubChunkHead(out, "MHDR");
  for (const ModelGroup& g : c.groups) {
    PutModelGroupHead(out, g);
    PutLe32(out, g.flags);
    for (float f : g.colourKey) PutLeFloat(out, f);
  }
  return out;
}

std::string ModelHierarchyChunk(const ModelHierarchy& h) {
  std::string out;
  PutLe32(out, ModelTag("HIER"));
  PutLe32(out, 0);
  PutLe32(out, uint32_t(h.parts.size()));
  PutLe32(out, h.relations);
  PutLe32(out, h.lodsPerPart);
  Pad(out, 0, kHierarchyHeaderBytes);
  TaggedRecords(out, "PLOD", h.parts.size() * h.lodsPerPart, kLodRecordBytes);
  for (const ModelPart& part : h.parts) {
    const size_t start = out.size();
    PutLe32(out, ModelTag("PART"));
    PutLe32(out, 0);
    PutFixedText(out, part.name, 92);
    for (float f : part.offset) PutLeFloat(out, f);
    Pad(out, start, kPartRecordBytes);
  }
  TaggedRecords(out, "PREL", h.relations, kRelationRecordBytes);
  const size_t chir = out.size();
  PutLe32(out, ModelTag("CHIR"));
  Pad(out, chir, 12);
  PutLe32(out, h.partComponents);
  TaggedRecords(out, "PCMP", h.partComponents, kPartComponentRecordBytes);
  return out;
}

std::string ModelAnimationChunk(uint32_t length) {
  std::string out;
  PutLe32(out, ModelTag("ANMS"));
  Pad(out, 0, 56);
  PutLe32(out, length);
  Pad(out, 0, kAnimationHeaderBytes + length);
  return out;
}

std::string ModelCmpsChunk() { return ModelChunk(ModelTag("CMPS"), kCmpsBytes - 4); }

std::string ModelChunk(uint32_t tag, uint32_t bodyBytes) {
  std::string out;
  PutLe32(out, tag);
  Pad(out, 0, 4 + bodyBytes);
  return out;
}

std::string ModelWrite(const Model& model) {
  std::string out = ModelHeader(model.version, model.componentSlots, model.flags);
  for (const ModelComponent& c : model.components) out += ModelComponentChunk(c);
  for (const ModelHierarchy& h : model.hierarchies) out += ModelHierarchyChunk(h);
  return out;
}

}  // namespace tools
