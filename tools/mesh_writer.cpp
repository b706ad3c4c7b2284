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

}  // namespace tools
