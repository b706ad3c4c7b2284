// Font tests: a game folder of their own whose "Data/Fonts" holds the
// description files and glyph textures the data builder writes, and a
// callback that records every glyph a layout hands over.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/font.h"
#include "platform/home.h"
#include "tests/engine/engine_fixture.h"
#include "tests/temp_folder.h"
#include "tools/font_writer.h"
#include "tools/image_writer.h"

struct PlacedGlyph {
  N3D_FONT* font;
  float x0, y0, x1, y1;
  float tu0, tv0, tu1, tv1;
};

inline void RecordGlyph(void* data, N3D_FONT* font, float x0, float y0, float x1, float y1,
                        float tu0, float tv0, float tu1, float tv1) {
  static_cast<std::vector<PlacedGlyph>*>(data)->push_back(
      {font, x0, y0, x1, y1, tu0, tv0, tu1, tv1});
}

class FontTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    savedGameFolder_ = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(folder_.path()));
    fonts_ = folder_.path() + "/Data/Fonts";
    std::filesystem::create_directories(fonts_);
    N3D_SetTextScreenScale(1.0f, 1.0f);
  }
  void TearDown() override {
    N3D_SetTextScreenScale(1.0f, 1.0f);
    platform::SetGameFolder(savedGameFolder_);
    EngineTest::TearDown();
  }

  // "Data/Fonts/<name>.txt" holding text as it stands.
  void WriteRaw(const std::string& name, const std::string& text) {
    ASSERT_TRUE(tools::WriteImageFile(fonts_ + "/" + name + ".txt", text));
  }
  // A description with the header lines and glyph lines given, and (unless
  // the header names another) a 256 x 256 glyph texture "<name>_CK.bmp".
  void WriteFont(const std::string& name,
                 std::vector<std::pair<std::string, std::string>> header,
                 const std::vector<tools::FontGlyphLine>& glyphs, bool withTexture = true) {
    bool namesTexture = false;
    for (const auto& line : header) namesTexture |= line.first == "Texture";
    if (!namesTexture) header.push_back({"Texture", name + "_CK.bmp"});
    WriteRaw(name, tools::FontDescriptionWrite({header, glyphs}));
    if (withTexture) WriteTexture(name + "_CK.bmp");
  }
  void WriteTexture(const std::string& fileName) {
    std::vector<uint8_t> indices(256 * 256, 1);
    std::vector<tools::Rgba> palette = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    ASSERT_TRUE(tools::WriteImageFile(fonts_ + "/" + fileName,
                                      tools::BmpWrite8(256, 256, indices, palette, 2)));
  }

  // A pen at (x, y) between the limits, at text height.
  static N3D_TEXTSTATE State(float height, float x = 0, float y = 0, float left = 0,
                             float right = 1e9f) {
    N3D_TEXTSTATE state = {x, y, left, right, {}};
    N3D_SetTextSize(&state.size, height);
    return state;
  }

  TempFolder folder_;
  std::string fonts_;

 private:
  std::string savedGameFolder_;
};
