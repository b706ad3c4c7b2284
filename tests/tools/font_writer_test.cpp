// The font writer: packed glyphs come back through the engine's font reader
// with texel rectangles over their own pixels and the pen on the baseline.
#include "tools/font_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/engine_objects.h"
#include "engine/font.h"
#include "tests/fs/temp_folder.h"

namespace {

// A solid block glyph of the size, its top `top` pixels above the baseline.
tools::GlyphBitmap Block(unsigned char code, uint32_t width, uint32_t height, int top,
                         uint8_t value) {
  tools::GlyphBitmap glyph;
  glyph.code = code;
  glyph.width = width;
  glyph.height = height;
  glyph.coverage.assign(size_t(width) * height, value);
  glyph.left = 1;
  glyph.top = top;
  glyph.advance = int(width) + 2;
  return glyph;
}

struct Placed {
  float x0, y0, x1, y1, tu0, tv0, tu1, tv1;
};

void Record(void* data, N3D_FONT* font, float x0, float y0, float x1, float y1, float tu0,
            float tv0, float tu1, float tv1) {
  if (font) static_cast<std::vector<Placed>*>(data)->push_back({x0, y0, x1, y1, tu0, tv0, tu1, tv1});
}

TEST(FontWriterTest, DescriptionText) {
  tools::FontDescription description;
  description.header = {{"Height", "10"}, {"Texture", "t.bmp"}};
  description.glyphs = {{"A", {1, 2, 3.5f, 4}}, {"space", {0, 0, 0, 0, 6, -1, 2}}};
  EXPECT_EQ(tools::FontDescriptionWrite(description),
            "Height 10\r\nTexture t.bmp\r\n\r\nA 1 2 3.5 4\r\nspace 0 0 0 0 6 -1 2\r\n");
  EXPECT_EQ(tools::FontGlyphName(0), "missing");
  EXPECT_EQ(tools::FontGlyphName(' '), "space");
  EXPECT_EQ(tools::FontGlyphName('q'), "q");
}

TEST(FontWriterTest, GlyphsThatDoNotFitAreRefused) {
  tools::FontAtlas atlas;
  EXPECT_TRUE(tools::PackFontAtlas({Block('A', 30, 30, 30, 255)}, 30, 32, 1, "t", &atlas));
  EXPECT_FALSE(tools::PackFontAtlas({Block('A', 31, 30, 30, 255)}, 30, 32, 1, "t", &atlas));
  // Three of 14 fit a row of 32 only two at a time, and two rows fit.
  const std::vector<tools::GlyphBitmap> three(3, Block('A', 14, 14, 14, 255));
  EXPECT_TRUE(tools::PackFontAtlas(three, 14, 32, 1, "t", &atlas));
  EXPECT_FALSE(tools::PackFontAtlas(std::vector<tools::GlyphBitmap>(5, three[0]), 14, 32, 1, "t",
                                    &atlas));
}

TEST(FontWriterTest, WrittenFontsReadBackOverTheirPixels) {
  TempFolder folder;  // the game folder while it lives
  std::filesystem::create_directories(folder.path() + "/Data/Fonts");
  // A glyph with a descender, one sitting on the baseline, glyph 0, space.
  std::vector<tools::GlyphBitmap> glyphs = {Block(0, 4, 6, 6, 90), Block('g', 5, 9, 6, 200),
                                            Block('H', 7, 8, 8, 255), Block(' ', 0, 0, 0, 0)};
  ASSERT_TRUE(tools::WriteFontFiles(folder.path() + "/Data/Fonts", "probe", glyphs, 10, 256, 1));
  tools::FontAtlas atlas;
  ASSERT_TRUE(tools::PackFontAtlas(glyphs, 10, 256, 1, "probe.tga", &atlas));

  for (const char* name : {"probe", "probe_CK"}) {
    SCOPED_TRACE(name);
    N3D_FONT font(name);
    ASSERT_TRUE(font.loaded);
    ASSERT_NE(font.GetTexture(), nullptr);
    EXPECT_EQ(font.height, 10.0f);
    std::vector<Placed> placed;
    N3D_TEXTSTATE state = {50, 100, 0, 1e9f, {}};
    N3D_SetTextSize(&state.size, 10);
    font.DrawText("gH x", &state, &placed, Record);
    ASSERT_EQ(placed.size(), 3u);  // the space only advances; x is glyph 0
    const float heights[] = {9, 8, 6};
    for (size_t i = 0; i < placed.size(); ++i) {
      const Placed& p = placed[i];
      EXPECT_EQ(p.y1 - p.y0, heights[i]) << i;
      EXPECT_EQ(p.tv0 - p.tv1, heights[i]) << i;
      // Every texel of the rectangle is the glyph's own coverage.
      const tools::Rgba& inside = atlas.image.At(uint32_t(p.tu0), uint32_t(p.tv1));
      const tools::Rgba& corner = atlas.image.At(uint32_t(p.tu1) - 1, uint32_t(p.tv0) - 1);
      const uint8_t expected = glyphs[i == 0 ? 1 : i == 1 ? 2 : 0].coverage[0];
      EXPECT_EQ(inside.a, expected) << i;
      EXPECT_EQ(corner.a, expected) << i;
      EXPECT_EQ(atlas.image.At(uint32_t(p.tu1), uint32_t(p.tv1)).a, 0) << i;  // the gap
    }
    // The descender hangs 3 below the pen; H sits on it, one pixel right
    // of the pen after g's advance.
    EXPECT_EQ(placed[0].y0, 100 - 3);
    EXPECT_EQ(placed[0].x0, 51);
    EXPECT_EQ(placed[1].y0, 100);
    EXPECT_EQ(placed[1].x0, 50 + 7 + 1);
    EXPECT_EQ(state.penX, 50 + 7 + 9 + 2 + 6);
  }
  N3D_ReleaseAll();
}

}  // namespace
