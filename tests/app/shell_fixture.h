// A clean game shell for each test: headless windows, an empty queue, the
// shell's flags at their start values, quiet unattended boxes.
#pragma once

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "gamedata/race_selection.h"
#include "platform/debug_output.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/window.h"

class ShellTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    platform::WindowSetBackend(platform::WindowBackend::kHeadless);
    Reset();
  }
  void TearDown() override {
    if (platform::WindowIsAlive(gMainWindow)) platform::WindowDestroy(gMainWindow);
    Reset();
    platform::DebugOutputSetQuiet(false);
  }
  static void Reset() {
    platform::WindowClearQueue();
    platform::DialogClearShown();
    platform::DialogSetUnattendedAnswer(platform::DialogAnswer::kOk);
    platform::KeyResetAll();
    SetWindowGameHooks({});
    gMainWindow = nullptr;
    gAppRunning = 1;
    gQuitExitCode = 0;
    gAppInactive = 0;
    gGameRunning = 0;
    gWindowClosing = 0;
    gQuitGame = 0;
    gQuitPending = 0;
    SetLastKey(0);
  }
};
