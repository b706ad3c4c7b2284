/*
 * Checks the text, title, buttons and answer of the message boxes through the dialog layer's
 * record of the last box shown, with the user's answer set beforehand, and then checks that the
 * floating-point control state can be reset.
 */
#include "app/message_boxes.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#include "app/fpu_control.h"
#include "platform/debug_output.h"
#include "platform/dialog.h"

namespace {

TEST(MessageBoxes, TextsTitlesAndAnswers) {
  platform::DebugOutputSetQuiet(true);
  platform::DialogClearShown();
  // A text longer than the box's 512 bytes is cut, not overrun.
  std::string longText(2000, 'x');
  // Of the 2000 characters 511 remain, the last of the 512 bytes being the terminating zero.
  ErrorBox("%s", longText.c_str());
  EXPECT_EQ(platform::DialogLastShown().text, std::string(511, 'x'));
  EXPECT_EQ(platform::DialogLastShown().buttons, platform::DialogButtons::kOk);

  platform::DialogSetUnattendedAnswer(platform::DialogAnswer::kCancel);
  EXPECT_FALSE(EngineErrorBox(12));
  EXPECT_EQ(platform::DialogLastShown().text, "Received error number 12 from Spindle");
  EXPECT_EQ(platform::DialogLastShown().title, "Blazecore");
  EXPECT_EQ(platform::DialogLastShown().buttons, platform::DialogButtons::kOkCancel);
  platform::DialogSetUnattendedAnswer(platform::DialogAnswer::kOk);
  EXPECT_TRUE(ConfirmBox("Value %d?", 3));
  EXPECT_EQ(platform::DialogLastShown().text, "Value 3?");
  platform::DebugOutputSetQuiet(false);
}

TEST(FpuControl, ResetRestoresRoundToNearestWithExceptionsMasked) {
  // Starts from another rounding mode so that the reset has something to undo.
  std::fesetround(FE_UPWARD);
  ResetFpuControlSave();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(SavedFpuControl(), 0x1F80u);
  // The volatile keeps the division at run time, where the restored mode applies. Rounding toward
  // zero would give 0.333333313 instead.
  volatile float one = 1.0f;
  float third = one / 3.0f;
  EXPECT_EQ(third, 0.333333343f);
}

}  // namespace
