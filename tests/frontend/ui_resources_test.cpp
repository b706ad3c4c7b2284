// The UI's scene resources: fonts and styles, cursor pictures and the
// rectangle material made at scene start, and all of it let go at scene
// end; missing files leave empty entries and never stop the load.
#include "frontend/ui/ui_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/font.h"
#include "engine/device/n3d_device.h"
#include "engine/texture.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_process.h"
#include "kernel/texts.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "tests/frontend/ui_device_fixture.h"

namespace {

// Each test opens the display itself, because the files on disk and the device flags have to be
// set before the load reads them. A load is paired with UiFreeResources, which also puts the
// global fonts, styles and material back to null.
class UiResourcesTest : public UiDeviceTest {};

// The lengths are compared first, since text + n - m would point before the start of a text
// shorter than the ending. For "a_CK.bmp" and "_CK.bmp", n is 8 and m is 7, so the comparison
// starts at index 1.
bool EndsWith(const char* text, const char* end) {
  const size_t n = std::strlen(text), m = std::strlen(end);
  return n >= m && std::strcmp(text + n - m, end) == 0;
}

TEST_F(UiResourcesTest, FontsComeColourKeyedOnBlackUnlessTheDeviceTakesAlpha) {
  ASSERT_TRUE(OpenDisplay());
  // Both kinds are loaded in turn on one open display, so the second load also shows that the free
  // leaves nothing that hinders a new one. The flag is set before the load because it decides
  // which texture files the fonts name.
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "alpha textures" : "colour keys");
    gDeviceHasAlphaTextures = alpha ? 1 : 0;
    ASSERT_TRUE(UiLoadResources());
    for (N3D_FONT* font : {gFontTitle, gFontMain, gFontSmall, gFontHSSmall, gFontBigNumbers}) {
      ASSERT_NE(font, nullptr);
      EXPECT_TRUE(font->loaded);
      N3D_TEXTURE* texture = font->GetTexture();
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(EndsWith(font->textureName, alpha ? ".tga" : "_CK.bmp"), true) << font->textureName;
      EXPECT_EQ((texture->flags & kTextureColourKey) != 0, !alpha);
      if (!alpha) {
        const float black[4] = {0, 0, 0, 0};
        // The comparison is by bytes, so all four components must be positive zero; a negative
        // zero would fail.
        EXPECT_EQ(std::memcmp(texture->colourKey, black, sizeof black), 0);
      }
    }
    UiFreeResources();
  }
}

// The texts of the message table, which pages draw in any of the four
// lettered fonts, have every character in each of them; the big numbers
// have the digits, the blank that pads them and the signs between them.
TEST_F(UiResourcesTest, EveryTextOfTheTableHasItsGlyphsInTheLetteredFonts) {
  ASSERT_TRUE(OpenDisplay());
  ASSERT_TRUE(UiLoadResources());
  for (N3D_FONT* font : {gFontTitle, gFontMain, gFontSmall, gFontHSSmall}) {
    // The null test comes first and the assertion leaves the test, so a font that did not load is
    // never asked for glyphs below.
    ASSERT_TRUE(font && font->loaded);
    for (int id = 0; id < kTextCount; ++id)
      for (const char* c = GetText(id); *c; ++c)
        EXPECT_TRUE(font->HasOwnGlyph(*c)) << font->fileName << ": text " << id << " has '" << *c << "'";
  }
  ASSERT_TRUE(gFontBigNumbers && gFontBigNumbers->loaded);
  for (const char c : std::string(" 0123456789:.-")) EXPECT_TRUE(gFontBigNumbers->HasOwnGlyph(c)) << "'" << c << "'";
  UiFreeResources();
}

TEST_F(UiResourcesTest, StylesTakeTheirFontsHeightsAndColours) {
  ASSERT_TRUE(OpenDisplay());
  ASSERT_TRUE(UiLoadResources());
  struct Case {
    const UiTextStyle* style;
    N3D_FONT* font;
    float height;
    float normal[3];
    float highlight[3];
  };
  // The table copies the font pointers when it is built, so it has to come after the load; built
  // earlier, it would hold the values from before it.
  const Case cases[] = {
      {&gStyleMain15Grey, gFontMain, 15, {0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.25f}},
      {&gStyleMain20Yellow, gFontMain, 20, {0.27451f, 0.27451f, 0}, {1, 1, 0}},
      {&gStyleMain60White, gFontMain, 60, {1, 1, 1}, {0.5f, 0.5f, 0.5f}},
      {&gStyleSmall12White, gFontSmall, 12, {1, 1, 1}, {0.5f, 0.5f, 0.5f}},
      {&gStyleHS20Orange, gFontHSSmall, 20, {1, 0.705882f, 0}, {0.27451f, 0.27451f, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.style->font, c.font);
    EXPECT_EQ(c.style->height, c.height);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(c.style->normal[i], c.normal[i]);
      EXPECT_FLOAT_EQ(c.style->highlight[i], c.highlight[i]);
    }
    // The fourth component is 1 in both colours of each listed style, so the table leaves it out.
    EXPECT_EQ(c.style->normal[3], 1.0f);
    EXPECT_EQ(c.style->highlight[3], 1.0f);
  }
  ASSERT_NE(gUiRectMaterial, nullptr);
  EXPECT_EQ(gUiRectMaterial->shadingMode, 3u);
  EXPECT_EQ(gUiRectMaterial->transparency, 0.5f);
  EXPECT_EQ(gUiRectMaterial->diffuse[2], 1.0f);
  EXPECT_EQ(UiGetCursor(), kUiCursorNormal);
}

TEST_F(UiResourcesTest, CursorPicturesLoadWhereTheyHaveNames) {
  ASSERT_TRUE(OpenDisplay());
  ASSERT_TRUE(UiLoadResources());
  // An entry without a picture is valid, so code that draws a cursor has to allow for a null
  // texture.
  EXPECT_EQ(gUiCursors[kUiCursorNone].texture, nullptr);
  for (int i : {kUiCursorNormal, kUiCursorBusy}) {
    ASSERT_NE(gUiCursors[i].texture, nullptr) << gUiCursors[i].name;
    EXPECT_EQ(gUiCursors[i].texture->width, 32u);
  }
  EXPECT_EQ(gUiCursors[kUiCursorNormal].hotX, 11);
  EXPECT_EQ(gUiCursors[kUiCursorBusy].hotY, 16);
}

// The counter is global because the exit handler below is a lambda turned into a plain function
// pointer, which cannot capture a local.
int gExits = 0;
const UiPage kPage = {nullptr, [] { ++gExits; }, nullptr, nullptr, nullptr, "Resource Page"};

TEST_F(UiResourcesTest, MissingFilesLeaveEmptyFontsAndCursorsAndTheFreeLetsAllGo) {
  std::filesystem::remove_all(root_ + "/Data/Fonts");
  std::filesystem::remove_all(root_ + "/Data/textures");
  // The flush follows the removal and precedes the load, so that no path remembered from before is
  // used for a file that is gone.
  platform::PathsFlushCache();
  ASSERT_TRUE(OpenDisplay());
  ASSERT_TRUE(UiLoadResources());
  // With no font file at all there is no loaded font to share, so each pointer still leads to an
  // object, but one that is not loaded and has no texture. Callers must check loaded, not just the
  // pointer.
  for (N3D_FONT* font : {gFontTitle, gFontMain, gFontSmall, gFontHSSmall, gFontBigNumbers}) {
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->loaded);
    EXPECT_EQ(font->GetTexture(), nullptr);
  }
  EXPECT_EQ(gUiCursors[kUiCursorNormal].texture, nullptr);
  EXPECT_EQ(gStyleMain20White.font, gFontMain);

  // The scene end calls the current page's exit and lets the fonts go.
  gExits = 0;
  UiPage page = kPage;
  // The global points at a local of this test, so the free below must clear it before the local
  // goes out of scope.
  gCurrentPage = &page;
  UiFreeResources();
  EXPECT_EQ(gExits, 1);
  EXPECT_EQ(gCurrentPage, nullptr);
  EXPECT_EQ(gFontMain, nullptr);
  EXPECT_EQ(gUiRectMaterial, nullptr);
  // The styles hold plain pointers to the fonts, so they must be cleared with them or they would
  // point at freed memory.
  EXPECT_EQ(gStyleMain20White.font, nullptr);
  UiFreeResources();  // a second end finds nothing to free
  EXPECT_EQ(gExits, 1);
}

TEST_F(UiResourcesTest, AMissingFontIsLoggedAndItsTextsUseALoadedFont) {
  // Both the plain and the _CK description are removed, so the font is missing whichever of the
  // two the load asks for.
  for (const char* file : {"bignumbers1.txt", "bignumbers1_CK.txt"})
    std::filesystem::remove(root_ + "/Data/Fonts/" + file);
  platform::PathsFlushCache();
  const std::string log = root_ + "/debug.log";
  // The output is sent to the file before the load, because the missing font is reported while
  // loading.
  platform::DebugOutputSetQuiet(true);
  platform::DebugOutputSetFile(log);
  ASSERT_TRUE(OpenDisplay());
  ASSERT_TRUE(UiLoadResources());
  platform::DebugOutputSetFile("");
  platform::DebugOutputSetQuiet(false);
  // The coin prompt's numbers are still written.
  ASSERT_NE(gFontBigNumbers, nullptr);
  EXPECT_TRUE(gFontBigNumbers->loaded);
  // The pointers are equal, so the big numbers use the main font's own object and not a second
  // copy of it.
  EXPECT_EQ(gFontBigNumbers, gFontMain);
  std::ifstream in(log);
  // The extra parentheses round the first argument keep this line from being read as the
  // declaration of a function.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Fonts\\bignumbers1"), std::string::npos) << text;
  EXPECT_NE(text.find("is missing"), std::string::npos) << text;
  UiFreeResources();  // the shared font goes once
  EXPECT_EQ(gFontBigNumbers, nullptr);
}

}  // namespace
