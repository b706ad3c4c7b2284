// The slider on a page of the UI: menu steps and their limits, the arrows
// held down through UI updates alone, the bar dragged by the pointer, and
// the fill drawn by the overlay pass on the software device.
#include "frontend/ui/ui_slider.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/frontend/ui_widget_fixture.h"

namespace {

// The operator pages' slider: arrows on, sliding in from the right.
constexpr float kBox[4] = {415, 250, 615, 280};
// Its track runs from x 449 to 560; the arrows' triangles centre here.
constexpr float kTrackLeft = 449.0f;
constexpr float kTrackRight = 560.0f;
constexpr float kLeftArrowX = 434.7f, kRightArrowX = 595.3f, kArrowY = 264.0f;

class SliderTest : public UiWidgetTest {
 protected:
  SliderWidget* OpenSlider(int32_t minimum, int32_t maximum, float start, bool arrows = true) {
    SliderWidget* made = nullptr;
    OpenPage([&] {
      made = NewSlider(40, 250, "Volume", gStyleMain15White, kBox, arrows, kSlideFromRight);
      made->SetRange(minimum, maximum);
      made->SetValue(start);
      made->SetFocused(true);
    });
    for (int i = 0; i < 4; ++i) Input(0);  // a new slider takes no pointer step for 4 updates
    return made;
  }
  static bool Grey(const float* c) { return c[0] == 0.5f && c[1] == 0.5f && c[2] == 0.5f; }
  // The right end of the fill's low strip along its lower edge, where the
  // slant has not yet moved it (-1: no fill).
  static int FillEnd(const FramePng& frame, int x0 = 445) {
    return Find(frame, [](const uint8_t* p) { return p[2] < 60 && (p[0] > 60 || p[1] > 60); }, x0, 255,
                540, 257)
        .x1;
  }
};

TEST_F(SliderTest, MenuStepsStopAtTheLimitsWithoutFlashingAndRewriteTheText) {
  SliderWidget* s = OpenSlider(0, 20, 20);
  ASSERT_NE(s, nullptr);
  Input(kMenuIncrease);
  EXPECT_EQ(s->GetValue(), 20);
  EXPECT_TRUE(Grey(s->rightArrowColour));
  Input(kMenuDecrease);
  EXPECT_EQ(s->GetValue(), 19);
  EXPECT_FALSE(Grey(s->leftArrowColour));
  EXPECT_STREQ(s->valueText->GetText(), "19/20");

  struct Case {
    float set;
    int32_t value;
    const char* text;
  } cases[] = {{25.0f, 19, "19/20"}, {3.9f, 3, "3/20"}, {-1.0f, 3, "3/20"}, {0.0f, 0, "0/20"}};
  for (const Case& c : cases) {
    s->SetValue(c.set);
    EXPECT_EQ(s->GetValue(), c.value) << c.set;
    EXPECT_STREQ(s->valueText->GetText(), c.text) << c.set;
  }
  Input(kMenuDecrease);
  EXPECT_EQ(s->GetValue(), 0);
  s->SetRange(0, 10);
  EXPECT_STREQ(s->valueText->GetText(), "0/20");
  Input(kMenuIncrease);
  EXPECT_STREQ(s->valueText->GetText(), "1/10");
}

TEST_F(SliderTest, AHeldArrowRepeatsEveryFourUpdatesEvenWhenNothingIsDrawn) {
  SliderWidget* s = OpenSlider(0, 10, 3);
  ASSERT_NE(s, nullptr);
  int32_t seen[12];
  for (int i = 0; i < 12; ++i) {
    Input(kMenuPointer, kLeftArrowX, kArrowY);
    seen[i] = s->GetValue();
  }
  const int32_t expected[12] = {2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(seen[i], expected[i]) << "update " << i;
  Input(0, kLeftArrowX, kArrowY);
  EXPECT_TRUE(Grey(s->leftArrowColour));

  for (int i = 0; i < 5; ++i) Input(kMenuPointer, kRightArrowX, kArrowY);
  EXPECT_EQ(s->GetValue(), 2);
  Input(0, kRightArrowX, kArrowY);
}

TEST_F(SliderTest, DraggingTheBarRoundsToTheNearestValueSnapsAtTheEndsAndCancelsAway) {
  SliderWidget* s = OpenSlider(0, 10, 5);
  ASSERT_NE(s, nullptr);
  const float unit = (kTrackRight - kTrackLeft) / 10.0f;
  Input(kMenuPointer, kTrackLeft + 2.6f * unit, 265);
  EXPECT_EQ(s->GetValue(), 3);
  struct Drag {
    float x, y;
    int32_t value;
  } drags[] = {
      {kTrackLeft + 2.4f * unit, 265, 2},
      {kTrackLeft + 7.5f * unit + 0.2f, 295, 8},  // above the bar, within 20
      {kTrackRight + 20, 400, 10},                 // past the right end, any height
      {kTrackLeft - 20, 100, 0},
      {500, 210, 5},                               // 40 below the bar: the grab's value
  };
  for (const Drag& d : drags) {
    Input(kMenuPointer, d.x, d.y);
    EXPECT_EQ(s->GetValue(), d.value) << d.x << "," << d.y;
  }
  Input(0, 500, 210);
  EXPECT_EQ(s->GetValue(), 5);
}

TEST_F(SliderTest, ARangeOfOneValueNeitherDividesByZeroNorMoves) {
  SliderWidget* s = OpenSlider(5, 5, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(std::isfinite(s->pixelsPerUnit));
  Input(kMenuPointer, kTrackLeft + 50, 265);
  Input(kMenuPointer, kTrackRight - 1, 265);
  Input(0, kTrackRight - 1, 265);
  EXPECT_EQ(s->GetValue(), 5);
  Input(kMenuIncrease);
  Input(kMenuDecrease);
  EXPECT_EQ(s->GetValue(), 5);
  Draw();
  EXPECT_TRUE(std::isfinite(s->fillColour[0]));
}

TEST_F(SliderTest, TheFillFollowsTheValueAtOnceWithArrowsAndGlidesWithout) {
  SliderWidget* s = OpenSlider(0, 10, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(FillEnd(Draw()), -1);
  s->SetValue(7);
  const FramePng frame = Draw();
  EXPECT_NEAR(FillEnd(frame), kTrackLeft + 7 * 11.1f, 4);
  // Seven tenths of the way from green to red.
  const uint8_t* p = frame.At(480, 259);
  EXPECT_GT(p[0], p[1]);
  EXPECT_GT(p[1], 40);
  EXPECT_LT(p[2], 40);
}

TEST_F(SliderTest, WithoutArrowsTheFillGlidesOverTenDraws) {
  SliderWidget* s = OpenSlider(0, 10, 2, false);
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 10; ++i) Draw();
  // Without arrows the bar spans the whole box: track 424 .. 585.
  const float unit = (585.0f - 424.0f) / 10.0f;
  s->SetValue(4);
  int ends[11];
  for (int& e : ends) e = FillEnd(Draw(), 420);
  EXPECT_NEAR(ends[0], 424 + 2 * unit, 4);
  EXPECT_GT(ends[5], ends[0] + 5);
  EXPECT_LT(ends[5], ends[10] - 5);
  EXPECT_NEAR(ends[10], 424 + 4 * unit, 4);
}

}  // namespace
