// Files written by the data builder draw through the engine: a textured
// model and an untextured mesh, each placed where its file's offset says,
// land on the software device's frame with their colours.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/camera.h"
#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/entity.h"
#include "engine/mesh_node.h"
#include "engine/mesh_reader.h"
#include "engine/render_stats.h"
#include "engine/model_reader.h"
#include "engine/viewport.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/frame_png.h"
#include "tools/image_writer.h"
#include "tools/mesh_writer.h"
#include "tools/model_writer.h"
#include "tools/zip_writer.h"

namespace {

class ModelDrawTest : public DeviceTest {
 protected:
  // A 4 x 4 square about the origin in the plane x = 0, facing -x (towards
  // a camera looking along +x), in one group.
  static void Square(std::vector<tools::ModelVertex>* vertices,
                     std::vector<tools::ModelTriangle>* triangles) {
    *vertices = {{0, -2, -2, -1, 0, 0, 0, 0}, {0, -2, 2, -1, 0, 0, 0, 1},
                 {0, 2, 2, -1, 0, 0, 1, 1}, {0, 2, -2, -1, 0, 0, 1, 0}};
    *triangles = {{{0, 1, 2}, {-1, 0, 0}}, {{0, 2, 3}, {-1, 0, 0}}};
  }
  void Write(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(root_) / relative;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(tools::WriteHostFile(path.string(), bytes));
  }
  // A mesh node drawing the component at the offset, 10 units ahead.
  static N3D_MESHNODE* Place(const char* name, const float offset[3]) {
    N3D_COMPONENT* component = nullptr;
    if (!N3D_FindComponent(&component, name, 0, 2559)) return nullptr;
    N3D_MESHNODE* node = nullptr;
    if (!N3D_CreateMeshNode(&node, component, name)) return nullptr;
    const float at[3] = {10 + offset[0], offset[1], offset[2]};
    node->SetPosition(at);
    node->UpdateBounds();
    return node;
  }
};

TEST_F(ModelDrawTest, AWrittenModelAndMeshDrawWithTheirColoursWhereTheirOffsetsPutThem) {
  std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                             libraries_ + "/Spindle Software.so");
  ASSERT_TRUE(N3D_SetDeviceLibraryName("Spindle Software"));
  N3D_DISPLAYMODE mode = GameMode();
  ASSERT_TRUE(N3D_StartDeviceMode(&mode));

  // The model: the square textured orange-red, its first part 3 to the left.
  tools::Model model;
  tools::ModelComponent crate;
  crate.name = "crate";
  Square(&crate.vertices, &crate.triangles);
  crate.groups = tools::ModelGroupRuns({2});
  crate.groups[0].texture = "crate";
  model.components.push_back(crate);
  tools::ModelHierarchy hierarchy;
  hierarchy.parts = {{"crate", {0, 3, 0}}};
  model.hierarchies.push_back(hierarchy);
  Write("data/models/demo/crate.qz4", tools::ModelWrite(model));
  Write("data/models/demo/crate.bmp", tools::BmpWrite24(tools::Image(4, 4, {220, 60, 20, 255})));
  // The mesh: the square in green, placed 3 to the right by its matrix.
  tools::Mesh mesh;
  Square(&mesh.vertices, &mesh.triangles);
  mesh.groups = tools::ModelGroupRuns({2});
  mesh.groups[0].diffuse[0] = mesh.groups[0].diffuse[2] = 0.1f;
  mesh.matrix[13] = -3;
  Write("data/models/demo/panel.qz3", tools::MeshWrite(mesh));

  float crateOffset[3], panelOffset[3];
  ASSERT_TRUE(N3D_LoadModel("data\\models\\demo\\crate", crateOffset, 1));
  ASSERT_TRUE(N3D_LoadLegacyModel("data\\models\\demo\\panel", panelOffset, 1));
  N3D_MESHNODE* nodes[2] = {Place("crate", crateOffset),
                            Place("data\\models\\demo\\panel", panelOffset)};
  ASSERT_NE(nodes[0], nullptr);
  ASSERT_NE(nodes[1], nullptr);

  N3D_VIEWPORTDESC desc;
  desc.width = 640;
  desc.height = 480;
  const float clear[4] = {0, 0, 0.5f, 1};
  desc.SetClearColour(clear);
  const float ambient[4] = {1, 1, 1, 1};
  std::memcpy(desc.ambient, ambient, sizeof ambient);
  N3D_VIEWPORT* viewport = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&viewport, &desc));
  N3D_CAMERA templ;
  templ.fov = 60.0f;
  templ.nearClip = 1.0f;
  templ.farClip = 100.0f;
  const float up[3] = {0, 0, 1};
  std::memcpy(templ.up, up, sizeof up);
  N3D_CAMERA* camera = nullptr;
  ASSERT_TRUE(N3D_CreateCamera(&camera, &templ));
  N3D_SetViewportCamera(viewport, camera);
  const float eye[3] = {0, 0, 0}, target[3] = {10, 0, 0};
  camera->SetPosition(eye);
  camera->LookAt(target);

  ASSERT_TRUE(N3D_BeginFrame());
  N3D_UpdateAllEntities();
  Mat4Mul(viewport->viewProjection, camera->view, camera->projection);
  N3D_ClearViewport(viewport);
  for (N3D_MESHNODE* node : nodes) node->RenderSubtree(nullptr);
  N3D_EndFrame(0);
  const std::string path = root_ + "/models.png";
  gDeviceApi.DumpFrame(path.c_str());
  FramePng frame;
  ASSERT_TRUE(ReadFramePng(path, &frame));

  auto seen = [&](float y) {
    const float p[3] = {10, y, 0};
    float sx = 0, sy = 0;
    EXPECT_TRUE(N3D_ProjectPoint(viewport, p, &sx, &sy, nullptr));
    return frame.At(int(sx), int(sy));
  };
  const uint8_t* crateCentre = seen(3);   // left of the middle
  const uint8_t* panelCentre = seen(-3);  // right of it
  const uint8_t* between = seen(0);
  EXPECT_GT(crateCentre[0], crateCentre[1] + 80) << int(crateCentre[1]);
  EXPECT_GT(crateCentre[0], crateCentre[2] + 80);
  EXPECT_GT(panelCentre[1], panelCentre[0] + 80) << int(panelCentre[0]);
  EXPECT_GT(panelCentre[1], panelCentre[2] + 80);
  EXPECT_GT(between[2], between[0] + 60);  // the clear colour
  N3D_ReleaseAll();
}

}  // namespace
