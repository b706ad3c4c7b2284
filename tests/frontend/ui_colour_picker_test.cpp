// The colour picker on a page of the UI: the HSV conversions, presses and
// drags in the triangle and on the hue bar, the menu turning the hue, and
// the swatch drawn by the overlay pass on the software device.
#include "frontend/ui/ui_colour_picker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/frontend/ui_widget_fixture.h"

namespace {

// The car style page's picker.
constexpr float kX = 525.0f, kY = 195.0f, kSize = 140.0f;

// Each colour goes to HSV and back, so both functions are checked against the table and against
// each other. Grey and black have no hue and must report 0. The pink {1, 0, 0.5} lies 30 degrees
// short of red, so its hue is 330, not -30.
TEST(ColourConversionTest, RgbAndHsvRoundTheCircle) {
  struct Case {
    float rgb[3];
    float hue, saturation, value;
  } cases[] = {
      {{1, 0, 0}, 0, 1, 1},       {{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f}, {{0, 0, 1}, 240, 1, 1},
      {{1, 0, 0.5f}, 330, 1, 1},  {{0, 1, 0}, 120, 1, 1},           {{0, 0, 0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    float h, s, v;
    RgbToHsv(c.rgb, &h, &s, &v);
    EXPECT_NEAR(h, c.hue, 1e-3) << c.rgb[0] << c.rgb[1] << c.rgb[2];
    EXPECT_NEAR(s, c.saturation, 1e-5);
    EXPECT_NEAR(v, c.value, 1e-5);
    float back[4];
    HsvToRgb(back, h, s, v);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c.rgb[i], 1e-5);
    EXPECT_EQ(back[3], 1.0f);
  }
  float red[4];
  // Out-of-range and non-finite hues give red. 400 is not wrapped: as 40 degrees it would have
  // green at about 0.67.
  for (float hue : {360.0f, 400.0f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()}) {
    HsvToRgb(red, hue, 1, 1);
    EXPECT_EQ(red[0], 1.0f) << hue;
    EXPECT_EQ(red[1], 0.0f) << hue;
  }
}

class ColourPickerTest : public UiWidgetTest {
 protected:
  // The page's build callback fills in the pointer, which stays null if the callback has not run
  // when OpenPage returns, so each caller asserts on it first.
  ColourPicker* OpenPicker(const float* rgb) {
    ColourPicker* made = nullptr;
    OpenPage([&] {
      made = new ColourPicker(rgb, kX, kY, kSize);
      made->SetFocused(true);
    });
    return made;
  }
  static void Press(float px, float py) {
    Input(kMenuPointer, px, py);
    Input(0, px, py);
  }
};

TEST_F(ColourPickerTest, PressesInTheTrianglePickSaturationAndValue) {
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  ColourPicker* p = OpenPicker(grey);
  ASSERT_NE(p, nullptr);
  // Grey has hue 0, and hueColour is that hue at full saturation and value, hence pure red.
  EXPECT_EQ(p->hueColour[0], 1.0f);
  EXPECT_EQ(p->hueColour[1], 0.0f);
  // The triangle is equilateral with its base centred on (kX, kY), so its height is 0.866 of the
  // side. The apex point is pulled in by 0.01 to stay inside. The hue edge joins the white corner
  // (455, 195) to the apex (525, 316.2), with its middle at (490, 255.6).
  struct Case {
    const char* where;
    float px, py, saturation, value;
  } cases[] = {
      {"apex", kX, kY + 0.866f * kSize - 0.01f, 1, 1},
      {"white corner", kX - kSize / 2, kY, 0, 1},
      {"black corner", kX + kSize / 2, kY, 0, 0},
      {"middle of the hue edge", kX - kSize / 4, kY + 0.433f * kSize, 0.5f, 1},
  };
  for (const Case& c : cases) {
    Press(c.px, c.py);
    EXPECT_NEAR(p->saturation, c.saturation, 0.02) << c.where;
    EXPECT_NEAR(p->value, c.value, 0.02) << c.where;
    // The flag is still set after the release that Press sends.
    EXPECT_EQ(p->draggingTriangle, 1) << c.where;
    float rgba[4];
    p->GetColour(rgba);
    float expected[4];
    HsvToRgb(expected, p->hue, p->saturation, p->value);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rgba[i], expected[i]) << c.where;
  }
}

TEST_F(ColourPickerTest, APressOutsideTheTriangleTurnsTheHueAlongTheBar) {
  const float red[3] = {1, 0, 0};
  ColourPicker* p = OpenPicker(red);
  ASSERT_NE(p, nullptr);
  // The hue follows x alone, as 360 * ((x - kX) / kSize + 0.5), clamped to 0..360. Here that is
  // 360 * 1.05, clamped to 360; the drag to -0.2 gives 360 * 0.3 = 108.
  Input(kMenuPointer, kX + 0.55f * kSize, kY + 0.6f * kSize);  // on the swatch
  EXPECT_EQ(p->draggingHue, 1);
  EXPECT_FLOAT_EQ(p->hue, 360.0f);
  Input(kMenuPointer, kX - 0.2f * kSize, kY - 0.1f * kSize);  // dragged along the bar
  EXPECT_NEAR(p->hue, 108.0f, 0.05);
  Input(kMenuPointer, kX - kSize, kY - 0.1f * kSize);  // past its left end
  EXPECT_FLOAT_EQ(p->hue, 0.0f);
  Input(0, kX - kSize, kY - 0.1f * kSize);
}

TEST_F(ColourPickerTest, TheMenuTurnsTheHueWithinTheCircle) {
  const float orange[3] = {1, 2.5f / 60.0f, 0};  // hue 2.5
  ColourPicker* p = OpenPicker(orange);
  ASSERT_NE(p, nullptr);
  ASSERT_NEAR(p->hue, 2.5f, 1e-3);
  // One step is 5 degrees, so 2.5 - 5 stops at 0 instead of wrapping to 357.5, and 80 steps up
  // stop at 360 instead of reaching 400.
  Input(kMenuDecrease);
  EXPECT_EQ(p->hue, 0.0f);
  Input(kMenuDecrease);
  EXPECT_EQ(p->hue, 0.0f);
  for (int i = 0; i < 80; ++i) Input(kMenuIncrease);
  EXPECT_EQ(p->hue, 360.0f);
  EXPECT_EQ(p->colour[0], 1.0f);  // 360 is red again
}

TEST_F(ColourPickerTest, APickerOfNoSizeOrNoNumbersKeepsAValidColour) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float bad[3] = {nan, 0.5f, nan};
  ColourPicker* p = OpenPicker(bad);
  ASSERT_NE(p, nullptr);
  auto valid = [&] {
    // Written as a range test because a NaN hue fails both comparisons.
    EXPECT_TRUE(p->hue >= 0.0f && p->hue <= 360.0f) << p->hue;
    for (float c : p->colour) EXPECT_TRUE(std::isfinite(c));
  };
  valid();
  p->currentSize = 0.0f;  // as drawn at fade 0
  p->draggingTriangle = p->draggingHue = 1;
  p->OnPointerDrag(kX + 3, kY + 3);
  valid();
  // On the stack, so it is still alive during Draw() and destroyed before TearDown runs.
  ColourPicker empty(bad, kX, kY, 0.0f);
  UiRect r;
  empty.GetRect(&r);
  empty.OnPointerDown(kX, kY);
  empty.ChangeValue(-1);
  Draw();
  EXPECT_TRUE(std::isfinite(empty.hue));
}

TEST_F(ColourPickerTest, TheSwatchShowsTheChosenColourAndTheTriangleItsHue) {
  const float red[3] = {1, 0, 0};
  ColourPicker* p = OpenPicker(red);
  ASSERT_NE(p, nullptr);
  const int sx = int(kX + 0.45f * kSize), sy = int(kY + 0.65f * kSize);
  const int ax = int(kX), ay = int(kY + 0.8f * kSize);  // near the apex
  FramePng frame = Draw();
  // Channels are compared by a margin, since the point near the apex still has a little white and
  // black mixed in.
  EXPECT_GT(frame.At(sx, sy)[0], frame.At(sx, sy)[1] + 60);
  EXPECT_GT(frame.At(ax, ay)[0], frame.At(ax, ay)[2] + 60);
  for (int i = 0; i < 24; ++i) Input(kMenuIncrease);  // 120 degrees: green
  frame = Draw();
  EXPECT_GT(frame.At(sx, sy)[1], frame.At(sx, sy)[0] + 60);
  EXPECT_GT(frame.At(ax, ay)[1], frame.At(ax, ay)[0] + 60);
  // The hue bar runs red to magenta under the triangle.
  const int by = int(kY - 0.11f * kSize);
  // These points stand at hues of about 18 and 209 degrees, where red and blue are the strongest
  // channels.
  EXPECT_GT(frame.At(int(kX - 0.45f * kSize), by)[0], 60);
  EXPECT_GT(frame.At(int(kX + 0.08f * kSize), by)[2], 60);
}

}  // namespace
