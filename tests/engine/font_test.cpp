// Bitmap fonts: reading the description, measuring and placing glyphs.
#include "engine/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine_objects.h"
#include "platform/debug_output.h"
#include "tests/engine/font_fixture.h"

namespace {

// Upper-case A and B (B without an advance), glyph 0 and a space.
const std::vector<tools::FontGlyphLine> kGlyphs = {
    {"A", {0, 0, 10, 10, 8}},
    {"B", {10, 0, 16, 10}},
    {"missing", {20, 0, 25, 10, 5}},
    {"space", {30, 0, 30, 0, 4}},
};

TEST_F(FontTest, ReadsHeaderAndGlyphs) {
  WriteFont("plain", {{"height", "10"}, {"IGNORECASE", "1"}, {"DrawSpace", "x"}}, kGlyphs);
  N3D_FONT font("plain");
  ASSERT_TRUE(font.loaded);
  EXPECT_EQ(font.height, 10.0f);
  EXPECT_FLOAT_EQ(font.inverseHeight, 0.1f);
  EXPECT_TRUE(font.ignoreCase);
  EXPECT_FALSE(font.drawSpace);  // a value that is no number counts as 0
  EXPECT_STREQ(font.textureName, "Data\\Fonts\\plain_CK.bmp");
  ASSERT_NE(font.GetTexture(), nullptr);
  EXPECT_EQ(font.GetTexture()->format, 2u);  // "_CK": palettised
  EXPECT_TRUE(font.glyphs['A'].present);
  EXPECT_EQ(font.glyphs['A'].advance, 8.0f);
  EXPECT_EQ(font.glyphs['B'].advance, 6.0f);  // no advance given: x1 - x0
  EXPECT_TRUE(font.glyphs[0].present);
  EXPECT_TRUE(font.glyphs[' '].present);
  EXPECT_FALSE(font.glyphs['C'].present);
}

TEST_F(FontTest, AdvancesScaleWithHeightXScaleAndScreenScale) {
  WriteFont("nohead", {}, kGlyphs);
  N3D_FONT standard("nohead");
  ASSERT_TRUE(standard.loaded);
  // Without a Height line the design height is 12: at text height 12 the
  // file's advances come out exactly.
  N3D_TEXTSTATE state = State(12, 5, 0);
  EXPECT_EQ(standard.TextWidth("AB", &state), 14.0f);
  EXPECT_EQ(state.penX, 19.0f);

  WriteFont("ten", {{"Height", "10"}}, kGlyphs);
  N3D_FONT ten("ten");
  N3D_SetTextScreenScale(0.75f, 1.0f);
  state = State(20);
  state.size.xScale = 2.0f;
  EXPECT_FLOAT_EQ(ten.CharWidth('A', &state), 8 * 2 * 2 * 0.75f);
  EXPECT_FLOAT_EQ(ten.TextWidth("A\nA", &state) , 2 * 24.0f);  // a newline has no width
}

TEST_F(FontTest, IgnoreCaseAndMissingGlyphs) {
  WriteFont("upper", {{"IgnoreCase", "1"}}, kGlyphs);
  WriteFont("exact", {}, kGlyphs);
  WriteFont("nozero", {}, {kGlyphs[0], kGlyphs[1]});
  N3D_FONT upper("upper"), exact("exact"), noZero("nozero");
  N3D_TEXTSTATE state = State(12);
  EXPECT_EQ(upper.TextWidth("ab", &state), upper.TextWidth("AB", &state));
  EXPECT_EQ(exact.TextWidth("ab", &state), 10.0f);  // both drawn with glyph 0
  EXPECT_EQ(noZero.TextWidth("aZA", &state), 8.0f);  // without glyph 0 they have no width

  std::vector<PlacedGlyph> placed;
  state = State(12);
  EXPECT_TRUE(exact.DrawChar('Z', &state, &placed, RecordGlyph));
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].tu0, 20.0f);
  EXPECT_EQ(placed[0].tu1, 25.0f);
  placed.clear();
  state = State(12);
  EXPECT_FALSE(noZero.DrawChar('Z', &state, &placed, RecordGlyph));
  EXPECT_TRUE(placed.empty());
  EXPECT_EQ(state.penX, 0.0f);

  // A character drawn without a glyph of its own is told once per font,
  // however often it is drawn; measuring tells nothing.
  EXPECT_TRUE(upper.HasOwnGlyph('a'));
  EXPECT_FALSE(exact.HasOwnGlyph('a'));
  EXPECT_TRUE(exact.HasOwnGlyph('\n'));
  const std::string log = folder_.path() + "/debug.log";
  platform::DebugOutputSetFile(log);
  for (int i = 0; i < 3; ++i) {
    state = State(12);
    for (char ch : std::string("AY\n")) exact.DrawChar(ch, &state, &placed, RecordGlyph);
  }
  upper.TextWidth("Q", &state);
  platform::DebugOutputSetFile("");
  EXPECT_TRUE(exact.DrewWithoutGlyph('Z'));
  EXPECT_TRUE(noZero.DrewWithoutGlyph('Z'));
  EXPECT_FALSE(exact.DrewWithoutGlyph('A'));
  EXPECT_FALSE(exact.DrewWithoutGlyph('\n'));
  EXPECT_FALSE(upper.DrewWithoutGlyph('Q'));
  std::ifstream in(log);
  const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(told, "Font Data\\Fonts\\exact.txt has no glyph for 'Y' (89): it is drawn as the missing-glyph box\n");
}

TEST_F(FontTest, SpacesAdvanceAndAreDrawnOnlyWithDrawSpace) {
  WriteFont("hidden", {}, kGlyphs);
  WriteFont("shown", {{"DrawSpace", "1"}}, kGlyphs);
  WriteFont("nospace", {}, {kGlyphs[0], kGlyphs[2]});
  struct Case {
    const char* font;
    size_t glyphs;  // callbacks for "A A"
    float penX;
  } cases[] = {
      {"hidden", 2, 8 + 4 + 8},
      {"shown", 3, 8 + 4 + 8},
      {"nospace", 3, 8 + 5 + 8},  // a space without its own glyph is drawn with glyph 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    N3D_FONT font(c.font);
    std::vector<PlacedGlyph> placed;
    N3D_TEXTSTATE state = State(12);
    for (char ch : std::string("A A")) font.DrawChar(ch, &state, &placed, RecordGlyph);
    EXPECT_EQ(placed.size(), c.glyphs);
    EXPECT_EQ(state.penX, c.penX);
  }
}

TEST_F(FontTest, PlacesGlyphRectanglesFromOriginAndBaseline) {
  WriteFont("offsets", {{"Height", "10"}}, {{"A", {4, 20, 14, 30, 9, 2, 3}}});
  N3D_FONT font("offsets");
  std::vector<PlacedGlyph> placed;
  N3D_TEXTSTATE state = State(20, 100, 50);
  state.size.baselineOffset = -1;
  ASSERT_TRUE(font.DrawChar('A', &state, &placed, RecordGlyph));
  ASSERT_EQ(placed.size(), 1u);
  const PlacedGlyph& g = placed[0];
  EXPECT_EQ(g.font, &font);
  // Origin (4 + 2, 20 + 3) lies on the pen; twice the design height.
  EXPECT_EQ(g.x0, 100 - 2 * 2);
  EXPECT_EQ(g.x1, 100 + 2 * 8);
  EXPECT_EQ(g.y0, 50 - 1 - 2 * 3);
  EXPECT_EQ(g.y1, 50 - 1 + 2 * 7);
  // Texel v from the top row of the 256-texel texture.
  EXPECT_EQ(g.tu0, 4);
  EXPECT_EQ(g.tu1, 14);
  EXPECT_EQ(g.tv0, 256 - 20);
  EXPECT_EQ(g.tv1, 256 - 30);
  EXPECT_EQ(state.penX, 100 + 18);
}

TEST_F(FontTest, FlipYMeasuresFromTheOtherEdge) {
  WriteFont("flipped", {{"FlipY", "1"}}, {{"A", {0, 10, 8, 2}}});
  N3D_FONT font("flipped");
  EXPECT_EQ(font.glyphs['A'].y0, 245.0f);
  EXPECT_EQ(font.glyphs['A'].y1, 253.0f);
  EXPECT_EQ(font.glyphs['A'].originY, 245.0f);
}

TEST_F(FontTest, NewlinesAndTheRightLimitBreakLines) {
  WriteFont("lines", {}, kGlyphs);
  N3D_FONT font("lines");
  N3D_SetTextScreenScale(1.0f, 0.5f);
  std::vector<PlacedGlyph> placed;
  N3D_TEXTSTATE state = State(12, 10, 100, 10, 1e9f);  // line height 15
  font.DrawText("A\nA", &state, &placed, RecordGlyph);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].font, nullptr);  // the opening call
  EXPECT_EQ(placed[1].x0, 10);
  EXPECT_EQ(placed[2].x0, 10);
  EXPECT_EQ(placed[2].y0, 100 - 15 * 0.5f);  // lowered by line height x screen scale y

  // The glyph that would pass the right limit starts the next line, and so
  // does its rectangle.
  placed.clear();
  N3D_SetTextScreenScale(1.0f, 1.0f);
  state = State(12, 0, 100, 0, 20);
  font.DrawText("AAA", &state, &placed, RecordGlyph);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[2].x1, 18);
  EXPECT_EQ(placed[3].x0, 0);
  EXPECT_EQ(placed[3].x1, 10);
  EXPECT_EQ(placed[3].y0, 100 - 15);
  EXPECT_EQ(state.penX, 8);
  EXPECT_EQ(state.penY, 100 - 15);
}

TEST_F(FontTest, TextSizeLineHeights) {
  N3D_SetTextScreenScale(0.75f, 0.5f);
  struct Case {
    float height, lineHeight;
  } cases[] = {{10, 12}, {13, 16}, {12, 15}, {0.5f, 0}};
  for (const Case& c : cases) {
    N3D_TEXTSIZE size;
    N3D_SetTextSize(&size, c.height);
    EXPECT_EQ(size.height, c.height);
    EXPECT_EQ(size.lineHeight, c.lineHeight) << c.height;
    EXPECT_EQ(size.xScale, 1.0f);
    EXPECT_EQ(size.screenScaleX, 0.75f);
    EXPECT_EQ(size.screenScaleY, 0.5f);
    EXPECT_EQ(size.baselineOffset, 0.0f);
  }
}

TEST_F(FontTest, FontsThatCannotBeUsed) {
  // Each of these leaves a font that measures nothing and draws nothing.
  WriteRaw("noend", "Height 10\r\nTexture noend_CK.bmp\r\n");  // ends inside its header
  WriteTexture("noend_CK.bmp");
  WriteRaw("empty", "");
  const std::string longName(300, 'x');
  for (const char* name : {"absent", "noend", "empty", longName.c_str()}) {
    SCOPED_TRACE(std::string(name).substr(0, 10));
    N3D_FONT font(name);
    EXPECT_FALSE(font.loaded);
    EXPECT_EQ(font.GetTexture(), nullptr);
    N3D_TEXTSTATE state = State(12);
    EXPECT_EQ(font.TextWidth("A", &state), 0.0f);
    std::vector<PlacedGlyph> placed;
    font.DrawText("A", &state, &placed, RecordGlyph);
    EXPECT_TRUE(placed.empty());
  }
  EXPECT_EQ(gTexturePool.Used(), 0);
}

TEST_F(FontTest, AFontWithoutItsTextureMeasuresButDoesNotDraw) {
  WriteFont("bare", {{"Height", "0"}}, kGlyphs, /*withTexture=*/false);
  WriteFont("far", {{"Texture", std::string(300, 't') + ".bmp"}}, kGlyphs);
  for (const char* name : {"bare", "far"}) {
    N3D_FONT font(name);
    ASSERT_TRUE(font.loaded);
    EXPECT_EQ(font.GetTexture(), nullptr);
    EXPECT_EQ(font.height, 12.0f);  // a height of 0 is ignored
    N3D_TEXTSTATE state = State(12);
    EXPECT_EQ(font.TextWidth("AB", &state), 14.0f);
    std::vector<PlacedGlyph> placed;
    font.DrawText("AB", &state, &placed, RecordGlyph);
    ASSERT_EQ(placed.size(), 1u);  // only the opening call
  }
}

// A font's values are held to what a glyph can be: a design height from a
// texel to the largest texture's side (else the line is ignored and 12
// stands), glyph numbers within that side (else the glyph line is passed
// over, and its character drawn as glyph 0). A height of 1e-30 would make
// every glyph some 1e31 units wide: a white screen.
TEST_F(FontTest, HeightsAndGlyphNumbersPastWhatAGlyphCanBeAreNotUsed) {
  const struct {
    const char* height;
    float held;
  } heights[] = {{"1e-30", 12}, {"0.5", 12}, {"4096", 12}, {"1", 1}, {"2048", 2048}, {"24", 24}};
  for (const auto& h : heights) {
    SCOPED_TRACE(h.height);
    std::vector<tools::FontGlyphLine> glyphs = kGlyphs;
    glyphs.push_back({"C", {0, 0, 1e30f, 10, 8}});
    glyphs.push_back({"D", {0, 0, 10, 10, 8, -5000}});
    glyphs.push_back({"E", {-2048, 0, 2048, 10, 2048, 0, 2048}});
    WriteFont("held", {{"Height", h.height}}, glyphs);
    const std::string log = folder_.path() + "/held.log";
    platform::DebugOutputSetFile(log);
    N3D_FONT font("held");
    platform::DebugOutputSetFile("");
    std::filesystem::remove(log + ".1");
    ASSERT_TRUE(font.loaded);
    EXPECT_EQ(font.height, h.held);
    EXPECT_FALSE(font.glyphs['C'].present);
    EXPECT_FALSE(font.glyphs['D'].present);
    EXPECT_TRUE(font.glyphs['E'].present);
    std::ifstream in(log);
    const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(log);
    EXPECT_NE(told.find("Font Data\\Fonts\\held.txt: 2 glyph lines with numbers past 2048 texels are passed over"),
              std::string::npos)
        << told;
    // Every glyph of a text 48 high lies within a few thousand units of
    // the pen.
    N3D_TEXTSTATE state = State(48);
    std::vector<PlacedGlyph> placed;
    font.DrawText("ACDE", &state, &placed, RecordGlyph);
    ASSERT_EQ(placed.size(), 5u);  // the opening call and four glyphs
    for (const PlacedGlyph& g : placed)
      for (float v : {g.x0, g.y0, g.x1, g.y1}) EXPECT_LE(std::fabs(v), 48.0f * 2 * 2048 * 4) << v;
  }
}

TEST_F(FontTest, TheDestructorReleasesTheTexture) {
  WriteFont("owned", {}, kGlyphs);
  {
    N3D_FONT first("owned");
    N3D_FONT second("owned");
    EXPECT_EQ(first.GetTexture(), second.GetTexture());
    EXPECT_EQ(first.GetTexture()->refCount, 2);
  }
  EXPECT_EQ(gTexturePool.Used(), 0);
}

}  // namespace
