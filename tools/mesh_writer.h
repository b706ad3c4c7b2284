// Mesh files (".qz3") for the data builder and the mesh reader's tests: the
// QZ11 layout (40-byte header, triangles with face normals, 100-byte groups
// with flags and colour key) and the older QZ10 layout (20-byte header,
// bare triangle indices, 80-byte groups). Both hold a placement matrix
// stored by rows, then the vertices, triangles and groups.
#pragma once

#include <string>
#include <vector>

#include "tools/model_writer.h"

namespace tools {

struct Mesh {
  bool qz10 = false;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<ModelVertex> vertices;
  std::vector<ModelTriangle> triangles;  // QZ10 writes the indices only
  std::vector<ModelGroup> groups;        // QZ10 writes no flags and no key
};

// The file's bytes; fields, when given, notes each number written: the
// header's in part "header", the placement matrix's, vertices', triangles'
// and groups' in part "records".
std::string MeshWrite(const Mesh& mesh, FileFields* fields = nullptr);
// The mesh a file holds when MeshWrite writes it byte for byte (the game
// folder's meshes read back to have their numbers noted); false otherwise.
bool MeshRead(const std::string& bytes, Mesh* out);

}  // namespace tools
