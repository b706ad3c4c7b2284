/*
 * Builds model files chunk by chunk as byte strings and reads them back. A chunk writer starts
 * from an empty string, so its paddings and noted offsets count from the chunk's own start, and
 * ModelWrite joins the chunks in order. Sub-chunks carry no sizes: their lengths follow from the
 * counts in the chunk header, which the readers must take first. ModelRead keeps what it needs,
 * passes over the rest and accepts the file if writing the model again gives the same bytes.
 */
#include "tools/model_writer.h"

#include "fs/little_endian.h"

namespace tools {

namespace {

// These sizes include the tag at the front; the animation header's leaves out the data that
// follows it.
constexpr size_t kHeaderBytes = 80;
constexpr size_t kComponentHeaderBytes = 108;
constexpr size_t kAnimationHeaderBytes = 88;
constexpr size_t kCmpsBytes = 12;
constexpr size_t kHierarchyHeaderBytes = 40;
constexpr size_t kLodRecordBytes = 84;
constexpr size_t kPartRecordBytes = 168;
constexpr size_t kRelationRecordBytes = 88;
constexpr size_t kPartComponentRecordBytes = 92;

// Fills with zeros until the record that starts at from is bytes long. The size is the record's
// total, not an amount to add, and the resize would cut off anything already beyond it.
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

// last is inclusive, so sizes 2 and 3 give the runs 0..1 and 2..4.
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

// The colours take bytes 8 to 43, the power 44, the texture 48 to 71, the transparency 72 and the
// unread word 76. The texture name is not noted in fields.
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

bool ReadModelVertex(RecordReader& in, ModelVertex* v) {
  return in.F32(&v->x) && in.F32(&v->y) && in.F32(&v->z) && in.F32(&v->nx) && in.F32(&v->ny) && in.F32(&v->nz) &&
         in.F32(&v->u) && in.F32(&v->v);
}

bool ReadModelGroupHead(RecordReader& in, ModelGroup* g) {
  bool ok = in.U32(&g->first) && in.U32(&g->last);
  // Once a read fails, ok stays false and the short circuit stops further reads.
  for (float* f : {g->diffuse, g->second, g->specular})
    for (int k = 0; k < 3; ++k) ok = ok && in.F32(&f[k]);
  return ok && in.F32(&g->power) && in.Text(24, &g->texture) && in.F32(&g->transparency) && in.Skip(4);
}

std::string ModelHeader(uint32_t version, uint32_t componentSlots, uint32_t flags, FileFields* fields) {
  std::string out;
  SetFieldPart(fields, "header");
  PutLe32(out, ModelTag("HEDR"));
  PutLe32(out, version);
  // Zeros up to byte 44 put the slot count there and the flags at 48, where ModelRead looks for
  // them.
  Pad(out, 0, 44);
  PutField32(out, componentSlots, fields);
  PutField32(out, flags, fields);
  Pad(out, 0, kHeaderBytes);
  return out;
}

std::string ModelComponentChunk(const ModelComponent& c, FileFields* fields) {
  std::string out;
  SetFieldPart(fields, "header");
  PutLe32(out, ModelTag("COMP"));
  PutLe32(out, 0);
  PutFixedText(out, c.name, 40);
  // The triangle count stands at 48, the vertex count at 56 and the group count at 68;
  // ReadComponent uses the same offsets.
  PutField32(out, uint32_t(c.triangles.size()), fields);
  PutLe32(out, 0);
  PutField32(out, uint32_t(c.vertices.size()), fields);
  Pad(out, 0, 68);
  PutField32(out, uint32_t(c.groups.size()), fields);
  PutField32(out, uint32_t(c.vertexNormals.size()), fields);
  PutField32(out, c.flags, fields);
  Pad(out, 0, kComponentHeaderBytes);

  SetFieldPart(fields, "records");
  SubChunkHead(out, "VHDR");
  for (const ModelVertex& v : c.vertices) PutModelVertex(out, v, fields);
  // Left out when there are no normals; the reader tells from the count in the header whether to
  // expect it.
  if (!c.vertexNormals.empty()) {
    SubChunkHead(out, "VCHR");
    // The normal travels in the record's x, y and z, not in nx, ny and nz.
    for (const ModelVertex& n : c.vertexNormals)
      for (float f : {n.x, n.y, n.z, 0.0f}) PutFieldFloat(out, f, fields);
  }
  SubChunkHead(out, "THDR");
  for (const ModelTriangle& t : c.triangles) {
    for (uint16_t index : t.v) PutField16(out, index, fields);
    PutLe16(out, 0);
    for (float f : t.normal) PutFieldFloat(out, f, fields);
  }
  SubChunkHead(out, "MHDR");
  // 80 bytes of head, 4 of flags and 16 of key make 100 for a group.
  for (const ModelGroup& g : c.groups) {
    PutModelGroupHead(out, g, fields);
    PutField32(out, g.flags, fields);
    for (float f : g.colourKey) PutFieldFloat(out, f, fields);
  }
  return out;
}

std::string ModelHierarchyChunk(const ModelHierarchy& h, FileFields* fields) {
  std::string out;
  SetFieldPart(fields, "header");
  PutLe32(out, ModelTag("HIER"));
  PutLe32(out, 0);
  PutField32(out, uint32_t(h.parts.size()), fields);
  PutField32(out, h.relations, fields);
  PutField32(out, h.lodsPerPart, fields);
  Pad(out, 0, kHierarchyHeaderBytes);
  // These records come before the parts: 3 parts with 2 records each give 6 * 84 = 504 bytes.
  TaggedRecords(out, "PLOD", h.parts.size() * h.lodsPerPart, kLodRecordBytes);
  SetFieldPart(fields, "records");
  for (const ModelPart& part : h.parts) {
    const size_t start = out.size();
    PutLe32(out, ModelTag("PART"));
    PutLe32(out, 0);
    PutFixedText(out, part.name, 92);
    // The head and name take 100 bytes, so the offset lies at 100 to 111 of the record.
    for (float f : part.offset) PutFieldFloat(out, f, fields);
    Pad(out, start, kPartRecordBytes);
  }
  TaggedRecords(out, "PREL", h.relations, kRelationRecordBytes);
  // CHIR is 16 bytes: the tag, two zero words and the PCMP count at 12. The count is noted in part
  // "header" although it stands behind the part records.
  const size_t chir = out.size();
  PutLe32(out, ModelTag("CHIR"));
  Pad(out, chir, 12);
  SetFieldPart(fields, "header");
  PutField32(out, h.partComponents, fields);
  TaggedRecords(out, "PCMP", h.partComponents, kPartComponentRecordBytes);
  return out;
}

std::string ModelAnimationChunk(uint32_t length, FileFields* fields) {
  std::string out;
  SetFieldPart(fields, "header");
  PutLe32(out, ModelTag("ANMS"));
  Pad(out, 0, 56);
  // The length leaves out the header: 10 stands at byte 56 of a chunk of 98 bytes.
  PutField32(out, length, fields);
  Pad(out, 0, kAnimationHeaderBytes + length);
  return out;
}

// ModelChunk adds the tag's 4 bytes itself. ModelWrite puts no such chunk in a file, so ModelRead
// refuses a file that holds one.
std::string ModelCmpsChunk() { return ModelChunk(ModelTag("CMPS"), kCmpsBytes - 4); }

std::string ModelChunk(uint32_t tag, uint32_t bodyBytes) {
  std::string out;
  PutLe32(out, tag);
  Pad(out, 0, 4 + bodyBytes);
  return out;
}

std::string ModelWrite(const Model& model, FileFields* fields) {
  std::string out;
  // Each chunk's fields noted where the chunk stands in the file.
  auto append = [&](const auto& chunk) { out += WriteNotedAt(fields, out.size(), chunk); };
  append([&](FileFields* f) { return ModelHeader(model.version, model.componentSlots, model.flags, f); });
  for (const ModelComponent& c : model.components)
    append([&](FileFields* f) { return ModelComponentChunk(c, f); });
  for (const ModelHierarchy& h : model.hierarchies)
    append([&](FileFields* f) { return ModelHierarchyChunk(h, f); });
  for (uint32_t length : model.animations) append([&](FileFields* f) { return ModelAnimationChunk(length, f); });
  return out;
}

namespace {

// Another tag gives false before anything is skipped; a match moves past the tag and its unread
// word.
bool SubChunk(RecordReader& in, const char (&tag)[5]) { return in.Peek32() == ModelTag(tag) && in.Skip(8); }

bool ReadComponent(RecordReader& in, ModelComponent* c) {
  // The offsets below count from the chunk's start, since a component can follow others in the
  // file.
  const size_t start = in.At();
  uint32_t triangles, vertices, groups, normals;
  if (!in.Skip(8) || !in.Text(40, &c->name) || !in.U32(&triangles) || !in.To(start, 56) || !in.U32(&vertices) ||
      !in.To(start, 68) || !in.U32(&groups) || !in.U32(&normals) || !in.U32(&c->flags) ||
      !in.To(start, kComponentHeaderBytes) || !SubChunk(in, "VHDR"))
    return false;
  c->vertices.resize(vertices);
  for (ModelVertex& v : c->vertices)
    if (!ReadModelVertex(in, &v)) return false;
  if (normals > 0) {
    if (!SubChunk(in, "VCHR")) return false;
    c->vertexNormals.resize(normals);
    for (ModelVertex& n : c->vertexNormals)
      if (!in.F32(&n.x) || !in.F32(&n.y) || !in.F32(&n.z) || !in.Skip(4)) return false;
  }
  if (!SubChunk(in, "THDR")) return false;
  c->triangles.resize(triangles);
  for (ModelTriangle& t : c->triangles)
    if (!in.U16(&t.v[0]) || !in.U16(&t.v[1]) || !in.U16(&t.v[2]) || !in.Skip(2) || !in.F32(&t.normal[0]) ||
        !in.F32(&t.normal[1]) || !in.F32(&t.normal[2]))
      return false;
  if (!SubChunk(in, "MHDR")) return false;
  c->groups.resize(groups);
  for (ModelGroup& g : c->groups)
    if (!ReadModelGroupHead(in, &g) || !in.U32(&g.flags) || !in.F32(&g.colourKey[0]) || !in.F32(&g.colourKey[1]) ||
        !in.F32(&g.colourKey[2]) || !in.F32(&g.colourKey[3]))
      return false;
  return true;
}

bool ReadHierarchy(RecordReader& in, ModelHierarchy* h) {
  const size_t start = in.At();
  uint32_t parts;
  // The PLOD records are passed over unread; the comparison in ModelRead shows whether they held
  // more than their tags.
  if (!in.Skip(8) || !in.U32(&parts) || !in.U32(&h->relations) || !in.U32(&h->lodsPerPart) ||
      !in.To(start, kHierarchyHeaderBytes) || !in.Skip(uint64_t(parts) * h->lodsPerPart * kLodRecordBytes))
    return false;
  h->parts.resize(parts);
  for (ModelPart& part : h->parts) {
    const size_t record = in.At();
    if (!in.Skip(8) || !in.Text(92, &part.name) || !in.F32(&part.offset[0]) || !in.F32(&part.offset[1]) ||
        !in.F32(&part.offset[2]) || !in.To(record, kPartRecordBytes))
      return false;
  }
  // The 12 bytes are the CHIR tag and two words, which brings the reader to the PCMP count.
  return in.Skip(uint64_t(h->relations) * kRelationRecordBytes) && in.Skip(12) && in.U32(&h->partComponents) &&
         in.Skip(uint64_t(h->partComponents) * kPartComponentRecordBytes);
}

}  // namespace

bool ModelRead(const std::string& bytes, Model* out) {
  Model model;
  RecordReader in(bytes);
  if (in.Peek32() != ModelTag("HEDR") || !in.Skip(4) || !in.U32(&model.version) || !in.To(0, 44) ||
      !in.U32(&model.componentSlots) || !in.U32(&model.flags) || !in.To(0, kHeaderBytes))
    return false;
  while (in.Has(4)) {
    const uint32_t tag = in.Peek32();
    // A component after a hierarchy or animation is refused, as is a hierarchy after an animation:
    // ModelWrite would put them in another order.
    if (tag == ModelTag("COMP") && model.hierarchies.empty() && model.animations.empty()) {
      if (!ReadComponent(in, &model.components.emplace_back())) return false;
    } else if (tag == ModelTag("HIER") && model.animations.empty()) {
      if (!ReadHierarchy(in, &model.hierarchies.emplace_back())) return false;
    } else if (tag == ModelTag("ANMS")) {
      const size_t start = in.At();
      uint32_t length;
      if (!in.To(start, 56) || !in.U32(&length) || !in.To(start, kAnimationHeaderBytes) || !in.Skip(length))
        return false;
      // The length alone is kept, so nonzero animation data fails the comparison below.
      model.animations.push_back(length);
    } else {
      return false;
    }
  }
  // One to three bytes left over are too few for a tag.
  if (in.Has(1)) return false;
  // Whatever the reader passed over must be as the writer puts it.
  if (ModelWrite(model) != bytes) return false;
  *out = std::move(model);
  return true;
}

}  // namespace tools
