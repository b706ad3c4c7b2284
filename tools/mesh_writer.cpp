#include "tools/mesh_writer.h"

#include "fs/little_endian.h"

namespace tools {

std::string MeshWrite(const Mesh& mesh) {
  std::string out = mesh.qz10 ? "QZ10" : "QZ11";
  PutLe32(out, 0);
  PutLe32(out, uint32_t(mesh.vertices.size()));
  PutLe32(out, uint32_t(mesh.triangles.size()));
  PutLe32(out, uint32_t(mesh.groups.size()));
  if (!mesh.qz10) out.resize(40, '\0');
  for (float f : mesh.matrix) PutLeFloat(out, f);
  for (const ModelVertex& v : mesh.vertices) PutModelVertex(out, v);
  for (const ModelTriangle& t : mesh.triangles) {
    for (uint16_t index : t.v) PutLe16(out, index);
    if (mesh.qz10) continue;
    PutLe16(out, 0);
    for (float f : t.normal) PutLeFloat(out, f);
  }
  for (const ModelGroup& g : mesh.groups) {
    PutModelGroupHead(out, g);
    if (mesh.qz10) continue;
    PutLe32(out, g.flags);
    for (int k = 0; k < 3; ++k) PutLeFloat(out, g.colourKey[k]);
    PutLe32(out, 0);
  }
  return out;
}

}  // namespace tools
