/*
 * Checks that dialogs shown with no window return the unattended answer and are still recorded,
 * count and last text, for tests to read.
 */
#include "platform/dialog.h"

#include "platform/debug_output.h"

#include <gtest/gtest.h>

namespace {

TEST(Dialog, WithoutAWindowTheConfiguredAnswerIsGiven) {
  platform::DebugOutputSetQuiet(true);
  platform::DialogClearShown();
  using platform::DialogAnswer;
  using platform::DialogButtons;
  EXPECT_EQ(platform::DialogShow(nullptr, "Blazecore", "text", DialogButtons::kOkCancel),
            DialogAnswer::kOk);
  platform::DialogSetUnattendedAnswer(DialogAnswer::kCancel);
  EXPECT_EQ(platform::DialogShow(nullptr, "Blazecore", "again", DialogButtons::kOkCancel),
            DialogAnswer::kCancel);
  // An OK box has only one answer.
  EXPECT_EQ(platform::DialogShow(nullptr, "Blazecore", "ok", DialogButtons::kOk), DialogAnswer::kOk);
  // The answer outlives this test, so it goes back to kOk, which the first check expects unset.
  platform::DialogSetUnattendedAnswer(DialogAnswer::kOk);
  // Counted since DialogClearShown: "text", "again" and "ok".
  EXPECT_EQ(platform::DialogShownCount(), 3);
  EXPECT_EQ(platform::DialogLastShown().text, "ok");
  EXPECT_EQ(platform::DialogLastShown().title, "Blazecore");
  platform::DebugOutputSetQuiet(false);
}

}  // namespace
