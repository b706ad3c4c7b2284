// The UI's draw pass, its camera's panel transition, the cursor and the
// small drawing and mouse operations of the widgets.
#include "frontend/ui/ui_draw.h"

#include "engine/camera.h"
#include "engine/device/device_api.h"
#include "engine/render_state.h"
#include "engine/viewport.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_menu_input.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_widgets.h"
#include "input/input_devices.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "race/scene/display_device.h"

uint8_t gStaticPage = 0;
int32_t gStaticFrames = 0;
int32_t gCursorIndex = 0;
int32_t gHideCursorCount = 0;
float gUiScaleX = 1.0f;
float gUiScaleY = 1.0f;
uint8_t gMsgBoxOverPage = 0;

namespace {

constexpr int32_t kStaticFramesDrawn = 2;
constexpr int kMouseDevice = 5;
constexpr float kUiWidth = 640.0f;
constexpr float kUiHeight = 480.0f;
constexpr float kDegree = 0.017453292f;
constexpr uint32_t kBitDepthTest = 0x1;
constexpr uint32_t kBitDepthWrite = 0x2;
constexpr uint32_t kBitFog = 0x1000;
// The cursor picture is 32 x 32; its hot spot is measured from the top left.
constexpr float kCursorSize = 32.0f;
struct HotSpot {
  int32_t x, y;
};
constexpr HotSpot kCursorHotSpots[] = {{0, 0}, {11, 8}, {15, 16}};
constexpr int32_t kCursorCount = 3;

N3D_VIEWPORT* gUiViewport = nullptr;
N3D_CAMERA* gUiCamera = nullptr;

// The overlay camera's path: from seeing the plane edge-on to facing it.
struct PanelTransition {
  float startPosition[3];
  float startAngles[3];
  float restPosition[3];
  float restAngles[3];
};
PanelTransition gPanel = {};

void ComputeScale() {
  if (!gUiViewport) return;
  gUiScaleX = float(gUiViewport->width) / kUiWidth;
  gUiScaleY = float(gUiViewport->height) / kUiHeight;
}

// Moves the camera to where the fade puts it on the panel transition; its
// matrices are rebuilt at once so that this frame shows it there.
void StepPanelTransition() {
  if (!gUiCamera || !gUiViewport) return;
  ComputeScale();
  const float u = 1.0f - UiGetFade();
  float t = 1.0f - u * u * u * u;
  if (UiIsPageShown()) t = 1.0f;
  const float scale[3] = {gUiScaleX, gUiScaleY, gUiScaleX};
  float position[3];
  float angles[3];
  for (int i = 0; i < 3; ++i) {
    const float p =
        gPanel.startPosition[i] + (gPanel.restPosition[i] - gPanel.startPosition[i]) * t;
    position[i] = scale[i] != 0.0f ? p / scale[i] : p;
    angles[i] = gPanel.startAngles[i] + (gPanel.restAngles[i] - gPanel.startAngles[i]) * t;
  }
  gUiCamera->SetPosition(position);
  Quat orientation;
  QuatFromEuler(orientation, angles[0], angles[1], angles[2]);
  gUiCamera->SetOrientation(orientation);
  if (gUiCamera->flags & kEntityChanged) {
    gUiCamera->UpdateMatrix();
    gUiCamera->OnTransformUpdated();
    gUiCamera->flags &= ~kEntityChanged;
  }
}

// The viewport's view-projection from its camera, current, with its view
// volume.
void PrepareViewport(N3D_VIEWPORT* viewport) {
  if (!viewport) return;
  if (N3D_CAMERA* camera = viewport->camera) {
    Mat4Mul(viewport->viewProjection, camera->view, camera->projection);
    camera->flags &= ~kCameraViewRebuilt;
  }
  N3D_SetCurrentViewport(viewport);
  if (viewport->camera) viewport->camera->GetFrustumPlanes(viewport->planes);
}

// A widget with its own viewport draws through it. A viewport with a camera
// of its own is seen through that camera: the model views' models stand at
// their own origin, where the camera of a model viewport looks, while the UI
// camera rests far above the middle of the UI plane and would never show
// them. A viewport without a camera borrows the UI camera.
void DrawOwnViewportWidget(Widget* widget) {
  N3D_VIEWPORT* viewport = widget->viewport;
  const bool borrow = !viewport->camera;
  if (borrow) N3D_SetViewportCamera(viewport, gUiCamera);
  PrepareViewport(viewport);
  N3D_SetRenderStateBits(kBitDepthTest, true);
  N3D_SetRenderStateBits(kBitDepthWrite, true);
  widget->DrawWidget();
  if (borrow) N3D_SetViewportCamera(viewport, nullptr);
}

void DrawOwnViewportWidgets(uint8_t layer, int32_t pass) {
  for (int32_t i = 0; i < kUiWidgetCount; ++i) {
    Widget* w = gWidgets[i];
    if (!w || w == gCursorWidget || gWidgetLayer[i] != layer) continue;
    if (!w->viewport || w->viewportPass != pass) continue;
    DrawOwnViewportWidget(w);
  }
}

void DrawLayer(uint8_t layer) {
  PrepareViewport(gUiViewport);
  DrawOwnViewportWidgets(layer, kViewportPassBefore);
  N3D_SetRenderStateBits(kBitDepthTest, false);
  N3D_SetRenderStateBits(kBitDepthWrite, false);
  PrepareViewport(gUiViewport);
  for (int32_t i = 0; i < kUiWidgetCount; ++i) {
    Widget* w = gWidgets[i];
    if (!w || w == gCursorWidget || gWidgetLayer[i] != layer || w->viewport) continue;
    w->DrawWidget();
  }
  DrawOwnViewportWidgets(layer, kViewportPassAfter);
}

// The hot spot of the cursor picture lies on the pointer.
void PlaceCursor() {
  gDrawnPointerX = static_cast<int32_t>(gMenuFrame.pointerX);
  gDrawnPointerY = static_cast<int32_t>(gMenuFrame.pointerY);
  if (!gCursorWidget) return;
  const HotSpot hot =
      gCursorIndex >= 0 && gCursorIndex < kCursorCount ? kCursorHotSpots[gCursorIndex] : HotSpot{};
  const float top = gMenuFrame.pointerY + float(hot.y) - kCursorSize;
  gCursorWidget->SetPosition(gMenuFrame.pointerX - float(hot.x),
                             float(static_cast<int32_t>(top)));
}

// The overlay's bookkeeping of one frame, drawn or not: the static and
// faded frame counts, the panel transition and the cursor's place. False
// when nothing is drawn; full false when only the viewport is cleared.
bool StartOverlayFrame(bool* full) {
  if (!gCurrentPage) return false;
  if (gUiHidden && gUiLayer == kUiLayerPage) return false;
  if (gSoftwareDevice && !UiIsPageShown()) return false;
  if (UiGetFade() == 1.0f) {
    ++gStaticFrames;
    if (gCursorIndex == 0 && gStaticPage && gStaticFrames > kStaticFramesDrawn) return false;
  }
  StepPanelTransition();
  PlaceCursor();
  // The fully faded overlay is empty once its faded frames are drawn.
  *full = !(UiGetFade() == 0.0f && ++gFadedFrames > gFadedFramesNeeded);
  return true;
}

void DrawOverlay(bool clearDepthOnly, bool full) {
  PrepareViewport(gUiViewport);
  if (gUiViewport) {
    if (!clearDepthOnly)
      N3D_ClearViewport(gUiViewport);
    else if (gDeviceApi.ClearViewportDepthBuffer)
      gDeviceApi.ClearViewportDepthBuffer(gUiViewport);
  }
  N3D_SetRenderStateBits(kBitDepthTest, false);
  N3D_SetRenderStateBits(kBitFog, false);
  N3D_SetRenderStateBits(kBitDepthWrite, true);
  N3D_SetRenderStateBits(kBitDepthWrite, false);
  if (!full) return;
  const bool boxOpen = gUiLayer != kUiLayerPage;
  if (!boxOpen || gMsgBoxOverPage) DrawLayer(kUiLayerPage);
  if (boxOpen) DrawLayer(kUiLayerMessageBox);
  if (gUiViewport) N3D_SetCurrentViewport(gUiViewport);
  if (gHideCursorCount == 0 && gCursorWidget) gCursorWidget->DrawWidget();
}

}  // namespace

void UiDraw(bool clearDepthOnly) {
  bool full = false;
  if (!StartOverlayFrame(&full)) return;
  const uint32_t savedBits = N3D_GetRenderStateBits();
  N3D_VIEWPORT* savedViewport = N3D_GetCurrentViewport();
  DrawOverlay(clearDepthOnly, full);
  N3D_SetCurrentViewport(savedViewport);
  N3D_RestoreRenderStateBits(savedBits);
}

void UiDrawUnseen() {
  bool full = false;
  StartOverlayFrame(&full);
}

void UiSetViewport(N3D_VIEWPORT* viewport) {
  gUiViewport = viewport;
  ComputeScale();
}
void UiSetCamera(N3D_CAMERA* camera) { gUiCamera = camera; }
N3D_VIEWPORT* UiGetViewport() { return gUiViewport; }
N3D_CAMERA* UiGetCamera() { return gUiCamera; }

void UiSetCursor(int32_t index) {
  gCursorIndex = index;
  // The cursor widget shows the entry's picture; no cursor, no picture.
  auto* cursor = dynamic_cast<ImageWidget*>(gCursorWidget);
  if (cursor) cursor->SetTexture(index > 0 && index < kUiCursorCount ? gUiCursors[index].texture : nullptr);
}
int32_t UiGetCursor() { return gCursorIndex; }
void UiHideCursor() { ++gHideCursorCount; }
void UiSetStaticPage() { gStaticPage = 1; }

void UiRearmPanelTransition() {
  const float w = gUiViewport ? float(gUiViewport->width) : kUiWidth;
  const float h = gUiViewport ? float(gUiViewport->height) : kUiHeight;
  // The UI's fixed start offsets (in viewport sizes) and start angles.
  const float startOffset[3] = {0.0f, 0.0f, 0.0f};
  const float startAngles[3] = {0.0f, 0.0f, -90.0f * kDegree};
  gPanel.startPosition[0] = (startOffset[0] + 0.5f) * w;
  gPanel.startPosition[1] = (startOffset[1] + 0.5f) * h;
  gPanel.startPosition[2] = (startOffset[2] + 0.5f) * w;
  gPanel.restPosition[0] = w / 2.0f;
  gPanel.restPosition[1] = h / 2.0f;
  gPanel.restPosition[2] = w / 2.0f;
  for (int i = 0; i < 3; ++i) gPanel.startAngles[i] = startAngles[i];
  gPanel.restAngles[0] = 0.0f;
  gPanel.restAngles[1] = -90.0f * kDegree;
  gPanel.restAngles[2] = -90.0f * kDegree;
}

void UiDrawGradientRect(float x0, float y0, float x1, float y1, const float (&left)[4],
                        const float (&right)[4]) {
  if (!gDeviceApi.RenderTriangleColor2D) return;
  const float sx0 = x0 * gUiScaleX, sx1 = x1 * gUiScaleX;
  const float sy0 = y0 * gUiScaleY, sy1 = y1 * gUiScaleY;
  gDeviceApi.RenderTriangleColor2D(sx0, sy1, sx1, sy0, sx0, sy0, left, right, left, 0, 0, 0);
  gDeviceApi.RenderTriangleColor2D(sx0, sy1, sx1, sy1, sx1, sy0, left, right, right, 0, 0, 0);
}

void UiDrawSlantedRect(float x0, float y0, float x1, float y1, const float (&left)[4],
                       const float (&right)[4], float slant) {
  if (slant == 0.0f && gSoftwareDevice) {
    if (gDeviceApi.RenderRectColor)
      gDeviceApi.RenderRectColor(x0 * gUiScaleX, y0 * gUiScaleY, x1 * gUiScaleX, y1 * gUiScaleY,
                                 left);
    return;
  }
  if (!gDeviceApi.RenderTriangleColor2D) return;
  const float sy0 = y0 * gUiScaleY, sy1 = y1 * gUiScaleY;
  gDeviceApi.RenderTriangleColor2D(x0 * gUiScaleX, sy1, x1 * gUiScaleX, sy0,
                                   (x0 - slant) * gUiScaleX, sy0, left, right, left, 0, 0, 0);
  gDeviceApi.RenderTriangleColor2D(x0 * gUiScaleX, sy1, (x1 + slant) * gUiScaleX, sy1,
                                   x1 * gUiScaleX, sy0, left, right, right, 0, 0, 0);
}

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
  gMsgBoxOverPage = 0;
  UiRearmPanelTransition();
  UiResetMenuInput();
}
