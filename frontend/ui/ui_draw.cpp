#include "frontend/ui/ui_draw.h"

#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_widgets.h"
#include "input/input_devices.h"
#include "race/scene/display_device.h"

uint8_t gStaticPage = 0;
int32_t gStaticFrames = 0;
int32_t gCursorIndex = 0;
int32_t gHideCursorCount = 0;
float gUiScaleX = 1.0f;
float gUiScaleY = 1.0f;

namespace {
constexpr int32_t kStaticFramesDrawn = 2;
constexpr int kMouseDevice = 5;
constexpr float kUiHeight = 480.0f;
N3D_VIEWPORT* gUiViewport = nullptr;
N3D_CAMERA* gUiCamera = nullptr;
}  // namespace

void UiDraw(bool clearDepthOnly) {
  (void)clearDepthOnly;
  if (!gCurrentPage || gUiHidden) return;
  if (gSoftwareDevice && !UiIsPageShown()) return;
  const float fade = UiGetFade();
  if (fade == 1.0f) {
    ++gStaticFrames;
    if (gCursorIndex == 0 && gStaticPage && gStaticFrames > kStaticFramesDrawn) return;
  }
  if (fade == 0.0f) ++gFadedFrames;
}

void UiSetViewport(N3D_VIEWPORT* viewport) { gUiViewport = viewport; }
void UiSetCamera(N3D_CAMERA* camera) { gUiCamera = camera; }
N3D_VIEWPORT* UiGetViewport() { return gUiViewport; }
N3D_CAMERA* UiGetCamera() { return gUiCamera; }

void UiSetCursor(int32_t index) { gCursorIndex = index; }
int32_t UiGetCursor() { return gCursorIndex; }
void UiHideCursor() { ++gHideCursorCount; }
void UiSetStaticPage() { gStaticPage = 1; }

void UiRearmPanelTransition() {}

void UiSetMouseRange(const UiRect& rect, bool flip) {
  const float minY = flip ? kUiHeight - rect.y1 : rect.y1;
  const float maxY = flip ? kUiHeight - rect.y0 : rect.y0;
  MouseSetRange(kMouseDevice, static_cast<int>(rect.x0), static_cast<int>(minY),
                static_cast<int>(rect.x1), static_cast<int>(maxY));
}

void UiSetMousePosition(float x, float y) {
  MouseSetPosition(kMouseDevice, static_cast<int>(x), static_cast<int>(kUiHeight - y));
}

void UiResetDrawState() {
  gStaticPage = 0;
  gStaticFrames = 0;
  gCursorIndex = 0;
  gHideCursorCount = 0;
}
