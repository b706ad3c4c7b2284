/*
 * Turns a mesh into the bytes of its file and back, with one flag choosing the shorter or longer
 * records throughout. The reader takes the fields in the order the writer puts them, then writes
 * its result again and compares the bytes. A change to one function therefore needs the matching
 * change in the other, or reading fails.
 */
#include "tools/mesh_writer.h"

#include "fs/little_endian.h"

namespace tools {

std::string MeshWrite(const Mesh& mesh, FileFields* fields) {
  std::string out = mesh.qz10 ? "QZ10" : "QZ11";
  SetFieldPart(fields, "header");
  PutField32(out, 0, fields);
  PutField32(out, uint32_t(mesh.vertices.size()), fields);
  PutField32(out, uint32_t(mesh.triangles.size()), fields);
  PutField32(out, uint32_t(mesh.groups.size()), fields);
  // Five words make 20 bytes, the whole QZ10 header; QZ11 goes on with zeros to byte 40.
  if (!mesh.qz10) out.resize(40, '\0');
  SetFieldPart(fields, "records");
  for (float f : mesh.matrix) PutFieldFloat(out, f, fields);
  for (const ModelVertex& v : mesh.vertices) PutModelVertex(out, v, fields);
  for (const ModelTriangle& t : mesh.triangles) {
    for (uint16_t index : t.v) PutField16(out, index, fields);
    if (mesh.qz10) continue;
    PutField16(out, 0, fields);
    for (float f : t.normal) PutFieldFloat(out, f, fields);
  }
  for (const ModelGroup& g : mesh.groups) {
    PutModelGroupHead(out, g, fields);
    if (mesh.qz10) continue;
    PutField32(out, g.flags, fields);
    for (int k = 0; k < 3; ++k) PutFieldFloat(out, g.colourKey[k], fields);
    PutField32(out, 0, fields);
  }
  return out;
}

bool MeshRead(const std::string& bytes, Mesh* out) {
  Mesh mesh;
  RecordReader in(bytes);
  std::string magic;
  uint32_t vertices, triangles, groups;
  if (!in.Raw(4, &magic) || (magic != "QZ11" && magic != "QZ10")) return false;
  mesh.qz10 = magic == "QZ10";
  if (!in.Skip(4) || !in.U32(&vertices) || !in.U32(&triangles) || !in.U32(&groups) || (!mesh.qz10 && !in.To(0, 40)))
    return false;
  for (float& f : mesh.matrix)
    if (!in.F32(&f)) return false;
  // Checked before the resize, so that a count the file cannot hold is refused without allocating
  // for it.
  if (!in.Has(uint64_t(vertices) * 32)) return false;
  mesh.vertices.resize(vertices);
  for (ModelVertex& v : mesh.vertices)
    if (!ReadModelVertex(in, &v)) return false;
  // 6 bytes is the QZ10 record. QZ11 takes 20, so there this is a lower bound.
  if (!in.Has(uint64_t(triangles) * 6)) return false;
  mesh.triangles.resize(triangles);
  for (ModelTriangle& t : mesh.triangles) {
    if (!in.U16(&t.v[0]) || !in.U16(&t.v[1]) || !in.U16(&t.v[2])) return false;
    if (!mesh.qz10 && (!in.Skip(2) || !in.F32(&t.normal[0]) || !in.F32(&t.normal[1]) || !in.F32(&t.normal[2])))
      return false;
  }
  if (!in.Has(uint64_t(groups) * 80)) return false;
  mesh.groups.resize(groups);
  for (ModelGroup& g : mesh.groups) {
    if (!ReadModelGroupHead(in, &g)) return false;
    if (!mesh.qz10 && (!in.U32(&g.flags) || !in.F32(&g.colourKey[0]) || !in.F32(&g.colourKey[1]) ||
                       !in.F32(&g.colourKey[2]) || !in.Skip(4)))
      return false;
  }
  // Leftover bytes fail, and so does a nonzero skipped word, since the rewrite puts zero there.
  if (in.Has(1) || MeshWrite(mesh) != bytes) return false;
  *out = std::move(mesh);
  return true;
}

}  // namespace tools
