// The title background most pages build first, on a page of the UI: the
// title picture or the turning title car, the two cyan bars, the badge and
// the title text, drawn by the overlay pass on the software device.
#include <gtest/gtest.h>

#include <filesystem>

#include "frontend/arcade/names.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_model_view.h"
#include "frontend/ui/ui_text_widgets.h"
#include "race/scene/object_slots.h"
#include "tests/frontend/ui_widget_fixture.h"

namespace {

class TitleBackgroundTest : public UiWidgetTest {
 protected:
  void SetUp() override {
    UiWidgetTest::SetUp();
    CopyCarModels();
    // The title car 1: the Fast Platinum body and wheels of the model table.
    CarRecord* car = gGameDb.GetCarRecord(1);
    car->bodyModel = 21;
    for (uint32_t i = 0; i < 4; ++i) {
      car->wheelModels[i] = 17 + i;
      car->handling.wheels[i].mount[0] = float(i);
    }
    SetTitleVariant(1);
    savedSoftware_ = gSoftwareDevice;
  }
  void TearDown() override {
    gSoftwareDevice = savedSoftware_;
    SetTitleVariant(0);
    UiWidgetTest::TearDown();
  }
  template <class T>
  static std::vector<T*> All() {
    std::vector<T*> found;
    for (Widget* w : gWidgets)
      if (auto* t = dynamic_cast<T*>(w)) found.push_back(t);
    return found;
  }
  uint8_t savedSoftware_ = 0;
};

TEST_F(TitleBackgroundTest, TheSoftwareDeviceShowsThePictureBarsBadgeAndTitle) {
  OpenPage([] { BuildTitleBackground("RECORDS", true); });
  EXPECT_TRUE(All<ModelView>().empty());
  EXPECT_EQ(All<PanelBox>().size(), 2u);
  // Six backdrop tiles and the badge (besides the cursor).
  EXPECT_EQ(All<ImageWidget>().size(), 1u + 6u + 1u);
  const FramePng frame = Draw();
  // Cyan seen through the bars' transparency.
  auto cyan = [](const uint8_t* p) { return p[1] > 40 && p[2] > 40 && p[0] < 20; };
  const Box upright = Find(frame, cyan, 30, 20, 64, 420);
  const Box across = Find(frame, cyan, 70, 425, 630, 462);
  ASSERT_FALSE(upright.Empty());
  ASSERT_FALSE(across.Empty());
  EXPECT_LE(upright.x0, 34);
  EXPECT_GE(upright.x1, 60);
  EXPECT_GE(across.x1, 615);
  TextButton* title = All<TextButton>().back();
  EXPECT_STREQ(title->GetText(), "RECORDS");
  EXPECT_EQ(title->focusable, 0);
  const Box text = Find(frame, [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }, 320,
                        430, 640, 480);
  ASSERT_FALSE(text.Empty());
  EXPECT_GT(text.x0, 400);  // right aligned
}

TEST_F(TitleBackgroundTest, OtherDevicesTurnTheTitleCarUnderABlueVeil) {
  gSoftwareDevice = 0;
  OpenPage([] { BuildTitleBackground("RECORDS", true); });
  const std::vector<ModelView*> views = All<ModelView>();
  ASSERT_EQ(views.size(), 1u);
  ModelView* car = views[0];
  ASSERT_NE(car->entity, nullptr);
  ASSERT_NE(car->viewport, nullptr);
  EXPECT_EQ(car->viewportPass, kViewportPassBefore);
  EXPECT_EQ(car->viewport->width, 640);
  EXPECT_EQ(car->focusable, 0);
  EXPECT_EQ(car->draggable, 0);
  EXPECT_NEAR(car->yawSpeed, -0.05f * 0.017453292f, 1e-8);
  for (int i = 0; i < 4; ++i) {
    ASSERT_GE(car->children[i], 0) << i;
    EXPECT_EQ(GetSlotEntity(car->children[i])->position[0], float(i));
  }
  const std::vector<PanelBox*> panels = All<PanelBox>();
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_EQ(panels[0]->fillRect.x1, 640.0f);  // the veil, then the framed bars
  EXPECT_EQ(panels[0]->framed, 0);
  EXPECT_EQ(panels[1]->framed, 1);
  EXPECT_EQ(panels[2]->framed, 1);
  Draw();
}

TEST_F(TitleBackgroundTest, AFlatBackgroundHasNeitherPictureNorCar) {
  gSoftwareDevice = 0;
  OpenPage([] { BuildTitleBackground(nullptr, false); });
  EXPECT_TRUE(All<ModelView>().empty());
  EXPECT_EQ(All<PanelBox>().size(), 2u);
  EXPECT_EQ(All<ImageWidget>().size(), 2u);  // the cursor and the badge
}

}  // namespace
