// A page of the UI on the software device for widget tests: the overlay
// viewport and camera as the race scene makes them, the process scheduler
// (the page's input tasks are coroutines), the keyboard's typed-key queue,
// and a page whose init runs a case's builder. Frames go through the UI
// frame as the game runs them: the scheduler pass, the menu control's frame
// (commands and pointer) and the overlay pass, read back as pixels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <functional>

#include "engine/camera.h"
#include "engine/viewport.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_menu_input.h"
#include "frontend/ui/ui_process.h"
#include "input/keyboard.h"
#include "kernel/process.h"
#include "race/player_controls.h"
#include "race/scene/object_slots.h"
#include "tests/frontend/ui_device_fixture.h"

class UiWidgetTest : public UiDeviceTest {
 protected:
  struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    bool Empty() const { return x1 < 0; }
    int Width() const { return Empty() ? 0 : x1 - x0 + 1; }
  };

  void SetUp() override {
    UiDeviceTest::SetUp();
    ASSERT_TRUE(OpenDisplay());
    ASSERT_TRUE(ProcessSystemStart(0));
    ASSERT_TRUE(UiLoadResources());
    KeyboardStart();
    MakeOverlayView(&viewport_, &camera_);
    if (HasFatalFailure()) return;
    UiSetCursor(0);
  }
  void TearDown() override {
    UiSetViewport(nullptr);
    UiSetCamera(nullptr);
    UiFreeResources();
    UiResetPageState();
    ProcessSystemStop();
    KeyboardStop();
    builder_ = nullptr;
    UiDeviceTest::TearDown();
  }

  // Makes a page current whose init runs the builder, fully shown.
  void OpenPage(std::function<void()> builder) {
    builder_ = std::move(builder);
    UiSetPageNow(&page_);
    UiFadeInPage();
    UiSetFadeSpeed(0.0f);
    UiUpdate();
    Input(0);  // the menu input held at scene start is turned on
  }
  // One UI update with this frame of the menu control (record 21): command
  // bits and the pointer on the UI plane.
  static void Input(uint32_t commands, float px = 0.0f, float py = 0.0f) {
    PlayerControl& menu = gPlayerControls[kMenuControlRecord];
    menu.output.commands = commands;
    menu.output.axisA = px;
    menu.output.axisB = 480.0f - py;
    menu.frameValid = 1;
    UiUpdate();
    menu.frameValid = 0;
  }
  // The demo data's car models in the case's game folder, the object slots
  // empty.
  void CopyCarModels() {
    std::filesystem::create_directories(root_ + "/Data/models");
    std::filesystem::copy(std::string(TYROVAST_GAME_DIR) + "/Data/models/car", root_ + "/Data/models/car",
                          std::filesystem::copy_options::recursive);
    platform::PathsFlushCache();
    ClearObjectSlots();
  }
  // One scheduler pass: the page's input tasks run.
  static void Tasks(int passes = 1) {
    for (int i = 0; i < passes; ++i) RunProcesses(0);
  }
  // A key typed in the game window.
  static void Type(int character, int scanCode) { KeyboardQueueChar(uint64_t(character), int64_t(scanCode) << 16); }
  // One overlay frame, read back; the transform update first, as every
  // frame of the game begins.
  FramePng Draw() {
    N3D_UpdateAllEntities();
    EXPECT_TRUE(N3D_BeginFrame());
    UiDraw(false);
    return EndFrame();
  }
  // The pixels of the frame within x0..x1, y0..y1 of the UI plane that pass
  // the test, as a box (the frame read back has the plane's orientation).
  template <class Pred>
  static Box Find(const FramePng& frame, Pred pred, int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 480) {
    Box box;
    for (int sy = y0; sy < y1; ++sy) {
      for (int sx = x0; sx < x1; ++sx) {
        if (sx < 0 || sy < 0 || sx >= frame.width || sy >= frame.height) continue;
        const uint8_t* p = frame.At(sx, sy);
        if (!pred(p)) continue;
        box.x0 = std::min(box.x0, sx);
        box.y0 = std::min(box.y0, sy);
        box.x1 = std::max(box.x1, sx);
        box.y1 = std::max(box.y1, sy);
      }
    }
    return box;
  }
  static Box Lit(const FramePng& frame, int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 480) {
    return Find(frame, [](const uint8_t* p) { return p[0] + p[1] + p[2] >= 200; }, x0, y0, x1, y1);
  }

  N3D_VIEWPORT* viewport_ = nullptr;
  N3D_CAMERA* camera_ = nullptr;
  static inline std::function<void()> builder_;
  static inline UiPage page_ = {[] {
                                  if (builder_) builder_();
                                },
                                nullptr, nullptr, nullptr, nullptr, "widgets"};
};
