// The track, car and transmission pages: what they confirm on their own,
// the wheel's steps, the class the score earns and the car it lands on.
#include <gtest/gtest.h>

#include <string>

#include "engine/viewport.h"
#include "frontend/game/car_select_pages.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_model_view.h"
#include "frontend/ui/ui_text_widgets.h"
#include "frontend/game/lobby_page.h"
#include "frontend/game/track_select_page.h"
#include "gamedata/gamedb.h"
#include "page_fixture.h"
#include "kernel/data_paths.h"
#include "kernel/texts.h"
#include "platform/home.h"

namespace {

class SelectionTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    AddCabinetWheel();
    gPlayerScore = 0;
    gNoGearSelection = 0;
    gMultiPlayer = 0;
    gGameDb.SetSecretCarUnlocked(false);
    // The pictures come from the demo data's game folder.
    savedFolder_ = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(TYROVAST_GAME_DIR));
    gRaceSelection.textureSwitch = 1;
    SetTextureFolder("data\\textures\\");
  }
  void TearDown() override {
    platform::SetGameFolder(savedFolder_);
    gNoGearSelection = 0;
    gGameDb.SetSecretCarUnlocked(false);
    PageTest::TearDown();
  }
  static void Wheel(int32_t x) {
    platform::JoystickState state = platform::JoystickScriptGetState(0);
    state.x = x;
    platform::JoystickScriptSetState(0, state);
    Frames(6);
    state.x = 32768;
    platform::JoystickScriptSetState(0, state);
    Frames(30);
  }
  std::string savedFolder_;
};

TEST_F(SelectionTest, TrackPageConfirmsThePoleAfterFifteenSeconds) {
  StartScene(gSelectTrackScreenPage);
  ASSERT_TRUE(FramesUntilPage("Car Select Screen", 15 * 30 + 200));
  EXPECT_EQ(gRaceSelection.circuit, 1);
  EXPECT_EQ(gRaceSelection.length, 1);
  EXPECT_EQ(gRaceSelection.GetTrackNumber(), 5);
}

TEST_F(SelectionTest, TrackPageStepsStopAtTheFirstAndWrapAfterTheLast) {
  StartScene(gSelectTrackScreenPage);
  Frames(40);
  // The circuits' names in the large text, their difficulty words in the
  // small one.
  for (const int text : {107, 104, 106, 105, 535, 536, 537, 538}) {
    const TextButton* label = nullptr;
    for (Widget* w : gWidgets)
      if (auto* b = dynamic_cast<TextButton*>(w); b && std::string(b->GetText()) == GetText(text)) label = b;
    ASSERT_NE(label, nullptr) << GetText(text);
    EXPECT_EQ(label->height, text < 500 ? 30.0f : 12.0f) << GetText(text);
  }
  // Turned left the wheel steps back, right it steps on.
  Wheel(0);
  EXPECT_EQ(gTrackSelectPosition, 0);
  for (int i = 0; i < 4; ++i) Wheel(65535);
  EXPECT_EQ(gTrackSelectPosition, 0);
  for (int i = 0; i < 3; ++i) Wheel(65535);
  EXPECT_EQ(gTrackSelectPosition, 3);
  // Red Planet races its short course.
  Press('S');
  ASSERT_TRUE(FramesUntilPage("Car Select Screen", 100));
  EXPECT_EQ(gRaceSelection.circuit, 3);
  EXPECT_EQ(gRaceSelection.length, 0);
}

TEST_F(SelectionTest, ScoreChoosesTheClass) {
  const int32_t cases[][2] = {{0, 0},    {1499, 0}, {1500, 1}, {4999, 1},
                              {5000, 2}, {7999, 2}, {8000, 3}, {20000, 3}};
  for (const auto& c : cases) EXPECT_EQ(ClassForScore(c[0]), c[1]) << c[0];
  EXPECT_EQ(CarIndexOf(1, 0), 1u);
  EXPECT_EQ(CarIndexOf(3, 2), 11u);
  EXPECT_EQ(CarIndexOf(0, kSecretClass), kSecretCarIndex);
}

TEST_F(SelectionTest, AFirstSecretScoreLandsOnTheSecretCar) {
  // The secret car is still locked: its class is listed all the same.
  gPlayerScore = 8000;
  gNoGearSelection = 1;
  StartScene(gCarSelectScreenPage);
  ASSERT_TRUE(FramesUntilPage("Loading Screen", 4 * 30 + 200) || loadingRequests == 1);
  EXPECT_EQ(gGameDb.GetLocalCarIndex(), kSecretCarIndex);
  EXPECT_EQ(gChosenClass, kSecretClass);
  EXPECT_TRUE(gGameDb.IsSecretCarUnlocked());
  EXPECT_EQ(loadingRequests, 1);
  EXPECT_EQ(gLobbyChosenCar, int32_t(kSecretCarIndex));
}

TEST_F(SelectionTest, WithoutInputAstorAndTheAutomaticGearboxRace) {
  StartScene(gCarSelectScreenPage);
  ASSERT_TRUE(FramesUntilPage("Trans Select Screen", 15 * 30 + 200));
  EXPECT_EQ(gGameDb.GetLocalCarIndex(), 1u);
  for (int i = 0; i < 10 * 30 + 200 && loadingRequests == 0; ++i) Frame();
  EXPECT_EQ(loadingRequests, 1);
  EXPECT_EQ(gGameDb.GetLocalProfile()->transmission, 1);
}

TEST_F(SelectionTest, EachMakesPreviewStandsOverItsOwnPictureAndItsRatingsShow) {
  const char* const makes[] = {"blitzwagen", "astor", "anassi", "hyperon"};
  // The car page as a player reaches it: from the track page.
  StartScene(gSelectTrackScreenPage);
  ASSERT_TRUE(FramesUntilPage("Car Select Screen", 15 * 30 + 200));
  Frames(40);
  for (int32_t make : {1, 2, 3, 0}) {
    ASSERT_EQ(gCarSelectMake, make);
    // The one make picture hidden is this make's, and the preview's
    // viewport (display units, y up from the bottom as on the UI plane)
    // covers it.
    ImageWidget* hidden = nullptr;
    ModelView* preview = nullptr;
    for (Widget* w : gWidgets) {
      if (auto* image = dynamic_cast<ImageWidget*>(w); image && image->width == 200 && !image->shown) {
        EXPECT_EQ(hidden, nullptr);
        hidden = image;
      }
      if (auto* view = dynamic_cast<ModelView*>(w); view && view->shown) preview = view;
    }
    ASSERT_NE(hidden, nullptr);
    ASSERT_NE(hidden->texture, nullptr);
    EXPECT_NE(std::string(hidden->texture->name).find(makes[make]), std::string::npos) << hidden->texture->name;
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->viewport, nullptr);
    const float x0 = hidden->x * gUiScaleX, y0 = hidden->y * gUiScaleY;
    const float x1 = (hidden->x + 200.0f) * gUiScaleX, y1 = (hidden->y + 200.0f) * gUiScaleY;
    const N3D_VIEWPORT& v = *preview->viewport;
    EXPECT_TRUE(x0 >= v.x && x1 <= v.x + v.width && y0 >= v.y && y1 <= v.y + v.height)
        << makes[make] << ": viewport at " << v.x << ", " << v.y;
    // The three class ratings show this make's frame: "c", the slot of the
    // make's picture, the class.
    const char* const slots[] = {"1", "0", "3", "2"};
    int rating = 0;
    for (Widget* w : gWidgets) {
      auto* image = dynamic_cast<MultiImage*>(w);
      if (!image || image->count != 4) continue;
      ASSERT_GE(image->current, 0);
      const MultiImage::Frame& frame = image->frames[image->current];
      ASSERT_NE(frame.texture, nullptr);
      const std::string wanted = std::string("c") + slots[make] + std::to_string(rating);
      EXPECT_NE(std::string(frame.texture->name).find(wanted), std::string::npos)
          << makes[make] << ": " << frame.texture->name;
      ++rating;
    }
    EXPECT_EQ(rating, 3);
    // The fourth button steps on to the next make.
    platform::JoystickState state = platform::JoystickScriptGetState(0);
    state.buttons[3] = platform::kButtonDown;
    platform::JoystickScriptSetState(0, state);
    Frame();
    state.buttons[3] = 0;
    platform::JoystickScriptSetState(0, state);
    Frames(3);
  }
  EXPECT_EQ(gCarSelectMake, 1);
}

}  // namespace
