// Model and mesh reader tests: a game folder of their own, files written by
// the data builder under it, and the engine's pools checked for what a load
// leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine_objects.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "tests/engine/engine_fixture.h"
#include "tests/temp_folder.h"
#include "tools/image_writer.h"
#include "tools/model_writer.h"
#include "tools/zip_writer.h"

// The objects held in the pools a load fills.
struct EnginePoolUse {
  int components, triangleSets, materials, textures;
  bool operator==(const EnginePoolUse&) const = default;
};

inline void PrintTo(const EnginePoolUse& p, std::ostream* os) {
  *os << "{components " << p.components << ", sets " << p.triangleSets << ", materials "
      << p.materials << ", textures " << p.textures << "}";
}

class ModelFileTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    savedGameFolder_ = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(folder_.path()));
  }
  void TearDown() override {
    EngineTest::TearDown();
    platform::SetGameFolder(savedGameFolder_);
  }

  // Writes the bytes as the game-folder file "a\b\c" (folders made).
  void Write(const std::string& gameName, const std::string& bytes) {
    std::string relative = gameName;
    for (char& c : relative)
      if (c == '\\') c = '/';
    const std::filesystem::path path = std::filesystem::path(folder_.path()) / relative;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(tools::WriteHostFile(path.string(), bytes));
  }
  // A 4 x 4 texture file of one colour, in the format the ending names
  // (".tga" is 32-bit, so its texture has alpha).
  void WriteTexture(const std::string& gameName, tools::Rgba colour = {200, 40, 10, 255}) {
    const tools::Image image(4, 4, colour);
    const std::string ending = gameName.substr(gameName.size() - 4);
    Write(gameName, ending == ".bmp"   ? tools::BmpWrite24(image)
                    : ending == ".tga" ? tools::TgaWrite(image, 32, false)
                                       : tools::PpmWrite(image));
  }

  // What the engine logs while run runs.
  template <class Run>
  std::string Logged(Run run) {
    const std::string log = folder_.path() + "/engine.log";
    platform::DebugOutputSetFile(log);
    run();
    platform::DebugOutputSetFile("");
    std::ifstream in(log);
    const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(log);
    return told;
  }

  static EnginePoolUse Pools() {
    return {gComponentPool.Used(), gTriangleSetPool.Used(), gMaterialPool.Used(),
            gTexturePool.Used()};
  }

  // A unit square in the x-y plane facing +z: four vertices, two triangles.
  static std::vector<tools::ModelVertex> Square() {
    return {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {1, 1, 0, 0, 0, 1, 1, 1},
            {0, 1, 0, 0, 0, 1, 0, 1}};
  }
  static std::vector<tools::ModelTriangle> SquareTriangles() {
    return {{{0, 1, 2}, {0, 0, 1}}, {{0, 2, 3}, {0, 0, 1}}};
  }

  TempFolder folder_;

 private:
  std::string savedGameFolder_;
};

