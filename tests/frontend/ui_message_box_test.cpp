// The modal message box: its own frames until a button, Esc, the stop
// callback or the scene's end closes it; the answers; the page under it
// shown and hidden again; its widgets gone when it closes.
#include "frontend/ui/ui_message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_widgets.h"
#include "tests/frontend/page_fixture.h"

namespace {

int gFrames = 0;
int gEscAt = -1;       // the frame before which Esc is pressed
int gEndSceneAt = -1;
int gUpdates = 0, gShown = 0, gHidden = 0;

// The game's modal frame: stop asked first, then input, one UI update and
// the overlay pass; the script acts before the input poll.
bool TestFrame(bool (*stop)()) {
  if (stop && stop()) return true;
  ++gFrames;
  if (gFrames == gEscAt) platform::KeyPress(platform::kKeyEscape);
  if (gFrames == gEndSceneAt) gRaceFinished = 1;
  InputPoll();
  UiRunOnce();
  UiDraw(false);
  return false;
}

const UiPage kPlainPage = {nullptr, nullptr, [] { ++gUpdates; }, [] { ++gShown; }, [] { ++gHidden; }, "Box Page"};

class MessageBoxTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    gFrames = 0;
    gEscAt = gEndSceneAt = -1;
    gUpdates = gShown = gHidden = 0;
    gRaceFinished = 0;
    UiSetFrameRunner(TestFrame);
    StartScene(kPlainPage);
  }
  void TearDown() override {
    UiSetFrameRunner(nullptr);
    gRaceFinished = 0;
    PageTest::TearDown();
  }
  static int CountLayer(uint8_t layer) {
    int n = 0;
    for (int i = 0; i < kUiWidgetCount; ++i) n += gWidgets[i] && gWidgetLayer[i] == layer;
    return n;
  }
};

TEST_F(MessageBoxTest, EscGivesEachTypesAnswer) {
  Frames(70);  // the page fully shown
  const int32_t escAnswers[kMsgBoxTypeCount] = {kMsgBoxResultOk,    kMsgBoxResultCancel, kMsgBoxResultRetry,
                                                kMsgBoxResultCancel, kMsgBoxResultNo,     kMsgBoxResultRetry};
  for (int32_t type = 0; type < kMsgBoxTypeCount; ++type) {
    gFrames = 0;
    gEscAt = 3;
    EXPECT_EQ(UiMessageBox(type, "tyrovast - warning", true, "Are you sure?"), escAnswers[type]) << type;
    EXPECT_EQ(gFrames, 3);
    EXPECT_EQ(gMsgBoxType, kMsgBoxNone);
    Frames(2);  // Esc let go
  }
}

TEST_F(MessageBoxTest, TheBoxRunsAloneAndLeavesNothingBehind) {
  Frames(70);
  const int pageWidgets = CountLayer(kUiLayerPage);
  const int updatesBefore = gUpdates;
  static int32_t typeSeen;
  typeSeen = -1;
  gEscAt = 5;
  const int32_t result = UiMessageBoxRun(
      [] {
        typeSeen = gMsgBoxType;
        return false;
      },
      kMsgBoxYesNoCancel, "title", false, "%d%%", 50);
  EXPECT_EQ(result, kMsgBoxResultCancel);
  EXPECT_STREQ(gMsgBoxText, "50%");
  EXPECT_EQ(typeSeen, kMsgBoxYesNoCancel);
  EXPECT_EQ(gUpdates, updatesBefore) << "the page's update does not run under the box";
  EXPECT_EQ(CountLayer(kUiLayerMessageBox), 0);
  EXPECT_EQ(CountLayer(kUiLayerPage), pageWidgets);
  EXPECT_EQ(gUiLayer, kUiLayerPage);
  EXPECT_EQ(gMsgBoxType, kMsgBoxNone);
  EXPECT_EQ(UiGetFocusWidget(), nullptr) << "the page's focus is not given back";
}

TEST_F(MessageBoxTest, AButtonAnswersWithItsCode) {
  Frames(70);
  static int asked;
  asked = 0;
  // The second of yes, no, cancel is chosen in the third frame.
  const int32_t result = UiMessageBoxRun(
      [] {
        if (++asked == 3 && gMsgBoxButtons[1]) gMsgBoxButtons[1]->Activate();
        return false;
      },
      kMsgBoxYesNoCancel, "tyrovast - warning", true, "Are you sure?");
  EXPECT_EQ(result, kMsgBoxResultNo);
  EXPECT_EQ(gFrames, 3);
}

TEST_F(MessageBoxTest, TheStopCallbackAndTheScenesEndCloseIt) {
  Frames(70);
  static int asked;
  asked = 0;
  EXPECT_EQ(UiMessageBoxRun([] { return ++asked == 4; }, kMsgBoxOk, "", false, "stop"), kMsgBoxResultStopped);
  EXPECT_EQ(gFrames, 3);
  gFrames = 0;
  gEndSceneAt = 2;
  EXPECT_EQ(UiMessageBox(kMsgBoxYesNo, "", false, "end"), kMsgBoxResultNo) << "as Esc would";
  EXPECT_EQ(gFrames, 2);
  gRaceFinished = 0;
  // An unknown type opens nothing.
  gFrames = 0;
  EXPECT_EQ(UiMessageBox(9, "", false, "?"), kMsgBoxResultCancel);
  EXPECT_EQ(gFrames, 0);
}

TEST_F(MessageBoxTest, ABoxOverAHiddenPageShowsItAndHidesItAgain) {
  Frames(70);
  ASSERT_TRUE(UiFadeOutPage());
  Frames(20);
  ASSERT_FALSE(UiIsPageShown());
  ASSERT_EQ(gHidden, 1);
  const int shownBefore = gShown;
  gEscAt = 4;
  UiMessageBox(kMsgBoxOk, "", false, "over a hidden page");
  EXPECT_EQ(gShown, shownBefore + 1) << "the page came back under the box";
  EXPECT_FALSE(UiIsPageShown()) << "and fades out again";
  Frames(20);
  EXPECT_EQ(gHidden, 2);
}

TEST_F(MessageBoxTest, ALongMessageIsCutAndAPlainTextIsNoFormat) {
  Frames(70);
  const std::string longText(5000, 'x');
  gEscAt = 1;
  UiMessageBox(kMsgBoxOk, "", false, longText.c_str());
  EXPECT_EQ(std::string(gMsgBoxText), longText.substr(0, kMsgBoxTextSize - 1));
  Frames(2);
  gFrames = 0;
  gEscAt = 1;
  UiMessageBox(kMsgBoxOk, "", false, "100% %s %n");
  EXPECT_STREQ(gMsgBoxText, "100% %s %n");
}

}  // namespace
