// Seeds of the model and mesh readers: small files of each layout the data
// builder writes.
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "tools/mesh_writer.h"
#include "tools/model_writer.h"

namespace {

// Builds the byte strings from which the model and mesh fuzz targets start. One unit square, four
// vertices and two triangles cut into two groups, goes into both makers, so the two readers meet
// the same geometry in different wrappings. The objects at the end tie each maker to its target's
// name, passing the function itself and not its result.
std::vector<tools::ModelVertex> Square() {
  return {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {1, 1, 0, 0, 0, 1, 1, 1},
          {0, 1, 0, 0, 0, 1, 0, 1}};
}

std::vector<tools::ModelTriangle> SquareTriangles() {
  return {{{0, 1, 2}, {0, 0, 1}}, {{0, 2, 3}, {0, 0, 1}}};
}

std::vector<tools::ModelGroup> Groups() {
  // Two runs of one triangle each, which together cover the two of SquareTriangles; a change there
  // needs new run lengths here.
  std::vector<tools::ModelGroup> groups = tools::ModelGroupRuns({1, 1});
  groups[1].texture = "paint";
  groups[1].flags = 1 | 8;
  groups[1].transparency = 0.5f;
  groups[1].specular[0] = 1;
  groups[1].power = 8;
  return groups;
}

std::vector<std::string> ModelSeeds() {
  tools::Model model;
  tools::ModelComponent c;
  c.name = "body";
  c.vertices = Square();
  c.triangles = SquareTriangles();
  c.groups = Groups();
  model.components.push_back(c);
  tools::ModelHierarchy h;
  h.parts = {{"body", {0, 0, 1}}};
  h.lodsPerPart = 1;
  h.relations = 1;
  h.partComponents = 1;
  model.hierarchies.push_back(h);
  const std::string plain = tools::ModelWrite(model);

  // The same model object is altered from here on, so the plain seed has to be written before this
  // line.
  model.version = tools::kModelVersion5;
  model.flags = tools::kModelKeepVertexOrder;
  model.components[0].flags = tools::kModelReplaceNormals;
  model.components[0].vertexNormals = {{1, 0, 0, 0, 0, 0, 0, 0}};
  const std::string withNormals = tools::ModelWrite(model) + tools::ModelAnimationChunk(4) +
                                  tools::ModelCmpsChunk();
  // The last seed is a header with nothing after it.
  return {plain, withNormals, tools::ModelHeader(tools::kModelVersion4, 1, 0)};
}

std::vector<std::string> MeshSeeds() {
  std::vector<std::string> seeds;
  for (bool qz10 : {false, true}) {
    tools::Mesh mesh;
    mesh.qz10 = qz10;
    mesh.matrix[12] = 5;
    mesh.vertices = Square();
    mesh.triangles = SquareTriangles();
    mesh.groups = Groups();
    seeds.push_back(tools::MeshWrite(mesh));
  }
  return seeds;
}

FuzzSeeds modelSeeds("fuzz_model_reader", ModelSeeds);
FuzzSeeds meshSeeds("fuzz_mesh_reader", MeshSeeds);

}  // namespace
