// Car paint: the tint of a colour for a car style, the palette it remaps,
// a model painted again and again without new copies, and the Car Style
// page's cancel.
#include "frontend/attract/car_style_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/component.h"
#include "engine/mesh_node.h"
#include "engine/texture.h"
#include "frontend/ui/ui_colour_picker.h"
#include "frontend/ui/ui_input_widgets.h"
#include "frontend/ui/ui_text_widgets.h"
#include "gamedata/gamedb.h"
#include "page_fixture.h"
#include "race/race_scene.h"
#include "race/scene/display_device.h"

namespace {

class CarPaintTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    gVoodooDevice = 1;
    ++gSceneCount;  // a scene of its own: no copies from an earlier case
  }
  void TearDown() override {
    gVoodooDevice = 0;
    N3D_ReleaseAllTextures();
    PageTest::TearDown();
  }
  // A palettised 8 x 8 texture whose palette entry e is (e, 2e, 3e).
  static N3D_TEXTURE* PaletteTexture(const char* name) {
    uint8_t palette[kPaletteBytes];
    for (int e = 0; e < 256; ++e) {
      palette[4 * e] = uint8_t(e);
      palette[4 * e + 1] = uint8_t(2 * e);
      palette[4 * e + 2] = uint8_t(3 * e);
      palette[4 * e + 3] = 0;
    }
    uint8_t pixels[64] = {};
    N3D_TEXTURE* texture = nullptr;
    EXPECT_TRUE(N3D_CreateTexture(&texture, name, 8, 8, pixels, palette, 2, false));
    return texture;
  }
};

TEST_F(CarPaintTest, TintIsTheColourTakenFromTheStylesBaseHue) {
  struct Case {
    float hue, saturation, value;
    int32_t style;
    float tint[3];
  } cases[] = {
      {0, 1, 1, 3, {1, 0, 0}},      // the base hue itself: no change
      {120, 1, 1, 3, {0, 1, 0}},    // a third of the way round
      {10, 1, 1, 0, {0, 1, 0.25f}},  // 10 - 235 + 360 = hue 135
      {46, 1, 0.5f, 2, {0.5f, 0, 0}},
  };
  for (const Case& c : cases) {
    float colour[4];
    HsvToRgb(colour, c.hue, c.saturation, c.value);
    float tint[3];
    CarTint(colour, c.style, tint);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(tint[i], c.tint[i], 0.01f) << c.hue << " style " << c.style;
  }
  float base[4];
  GetDefaultCarColour(base, 1);
  float h = 0, s = 0, v = 0;
  RgbToHsv(base, &h, &s, &v);
  EXPECT_NEAR(h, 148.0f, 0.5f);
}

TEST_F(CarPaintTest, PaletteIsRemappedThroughTheTint) {
  N3D_TEXTURE* source = PaletteTexture("source");
  N3D_TEXTURE* copy = nullptr;
  ASSERT_TRUE(N3D_CloneTextureWithPalette(&copy, source, 1, 256));
  struct Case {
    float tint[3];
    // Entry 40 is (40, 80, 120).
    uint8_t entry40[3];
  } cases[] = {
      {{1, 0, 0}, {40, 80, 120}},
      {{0, 1, 0}, {120, 40, 80}},  // the channels turn round
      {{0, 0, 1}, {80, 120, 40}},
      {{0.5f, 0, 0}, {20, 40, 60}},  // half the value halves the colours
  };
  for (const Case& c : cases) {
    RecolourPalette(copy, c.tint, source);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(copy->palette[4 * 40 + i], c.entry40[i]) << c.tint[0] << c.tint[1];
    // Never 0 or 255; the fourth byte stays.
    for (int e = 0; e < 256; ++e) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_GE(copy->palette[4 * e + i], 1);
        EXPECT_LE(copy->palette[4 * e + i], 254);
      }
      EXPECT_EQ(copy->palette[4 * e + 3], 0);
    }
  }
  EXPECT_EQ(source->palette[4 * 40], 40);
  N3D_ReleaseTexture(copy);
}

// A paint that is no colour (not numbers, or far outside 0..1, from a
// damaged database, an attract copy or a peer) still gives a tint within
// 0..1 and a palette within the clamp; so does a tint that is no number.
TEST_F(CarPaintTest, APaintThatIsNoColourGivesAPaletteWithinTheClamp) {
  N3D_TEXTURE* source = PaletteTexture("source");
  N3D_TEXTURE* copy = nullptr;
  ASSERT_TRUE(N3D_CloneTextureWithPalette(&copy, source, 1, 256));
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  const float paints[][4] = {
      {nan, nan, nan, 1}, {1e30f, 0, 0, 1}, {inf, inf, 0, 1}, {-1e30f, 0.5f, 0.5f, 1}, {0.2f, nan, 0.4f, 1}};
  for (const auto& paint : paints) {
    SCOPED_TRACE(testing::Message() << paint[0] << " " << paint[1] << " " << paint[2]);
    float tint[3];
    CarTint(paint, 0, tint);
    for (float t : tint) {
      EXPECT_GE(t, 0.0f);
      EXPECT_LE(t, 1.0f);
    }
    RecolourPalette(copy, tint, source);
  }
  const float noNumber[3] = {nan, 0.5f, 0.5f};
  RecolourPalette(copy, noNumber, source);
  for (int e = 0; e < 256; ++e)
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(copy->palette[4 * e + i], 1);
      EXPECT_LE(copy->palette[4 * e + i], 254);
    }
  N3D_ReleaseTexture(copy);
}

TEST_F(CarPaintTest, AModelPaintedManyTimesKeepsOnePairOfCopies) {
  N3D_TEXTURE* body = PaletteTexture("body");
  N3D_TEXTURE* stripes = PaletteTexture("stripes");
  N3D_COMPONENT component;
  component.SetTexture(body, 0);
  component.SetTexture(stripes, 1);
  component.SetTexture(body, 2);
  N3D_LODGROUP group;
  group.levels[0] = &component;
  group.levelCount = 1;
  const float green[4] = {0, 1, 0, 1};
  TintCarTextures(&group, green, 3);
  const int palettes = N3D_PaletteTableCount();
  N3D_TEXTURE* copy1 = component.textures[0];
  ASSERT_NE(copy1, body);
  EXPECT_EQ(component.textures[2], copy1);
  EXPECT_EQ(copy1->palette[4 * 40], 120);
  const float red[4] = {1, 0, 0, 1};
  for (int race = 0; race < 100; ++race) TintCarTextures(&group, race % 2 ? red : green, 3);
  EXPECT_EQ(N3D_PaletteTableCount(), palettes);
  EXPECT_EQ(component.textures[0], copy1);
  // The last paint, red at the base hue, gives back the drawn colours.
  EXPECT_EQ(copy1->palette[4 * 40], 40);
  EXPECT_EQ(body->palette[4 * 40], 40);
  // Other devices keep the drawn colours.
  gVoodooDevice = 0;
  TintCarTextures(&group, green, 3);
  EXPECT_EQ(copy1->palette[4 * 40], 40);
  group.levels[0] = nullptr;
}

TEST_F(CarPaintTest, CancelKeepsTheOldNameAndThePickedColour) {
  const float start[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  gGameDb.SetLocalCarColour(start[0], start[1], start[2], start[3]);
  gGameDb.SetLocalCarIndex(2);
  gGameDb.SetLocalPlayerName("1ACE");
  StartScene(gCarStyleScreenPage);
  Frames(70);
  ColourPicker* picker = nullptr;
  TextButton* cancel = nullptr;
  EditField* name = nullptr;
  for (Widget* w : gWidgets) {
    if (auto* p = dynamic_cast<ColourPicker*>(w)) picker = p;
    if (auto* e = dynamic_cast<EditField*>(w)) name = e;
    if (auto* b = dynamic_cast<TextButton*>(w); b && std::string(b->GetText()) == "cancel") cancel = b;
  }
  ASSERT_NE(picker, nullptr);
  ASSERT_NE(cancel, nullptr);
  ASSERT_NE(name, nullptr);
  const float green[4] = {0, 1, 0, 1};
  picker->SetColour(green);
  name->SetText("1BOB");
  Frames(2);
  float stored[4];
  gGameDb.GetLocalCarColour(stored);
  EXPECT_NEAR(stored[1], 1.0f, 0.01f);  // the colour follows the picker
  cancel->Activate();
  Frames(3);
  // The page fades out towards the car page: the name is the old one, the
  // colour the one picked last.
  ASSERT_FALSE(UiIsPageShown());
  EXPECT_STREQ(gGameDb.GetLocalProfile()->name, "1ACE");
  gGameDb.GetLocalCarColour(stored);
  EXPECT_NEAR(stored[0], 0.0f, 0.01f);
  EXPECT_NEAR(stored[1], 1.0f, 0.01f);
  EXPECT_NEAR(stored[2], 0.0f, 0.01f);
}

}  // namespace
