/*
 * Scales HUD coordinates from a virtual screen to the current viewport, draws lines with a pen and
 * measures text. The pen is state shared by the calls: a move sets it, and each line starts there
 * and leaves it at its own end. It is not rescaled when the viewport changes between calls.
 */
#include "engine/overlay.h"

#include "engine/device/device_api.h"
#include "engine/viewport.h"

namespace {

// The virtual screen the HUD gives its lines in.
constexpr float kVirtualWidth = 640.0f;
constexpr float kVirtualHeight = 480.0f;

float gPenX = 0.0f;
float gPenY = 0.0f;

// The current viewport's size; the virtual screen itself while none is
// current, so nothing is read through a missing viewport.
void ViewportSize(float* width, float* height) {
  const N3D_VIEWPORT* viewport = N3D_GetCurrentViewport();
  *width = viewport ? float(viewport->width) : kVirtualWidth;
  *height = viewport ? float(viewport->height) : kVirtualHeight;
}

// On a 1280 x 960 viewport (320, 120) becomes (640, 240).
void ToViewport(float x, float y, float* outX, float* outY) {
  float width, height;
  ViewportSize(&width, &height);
  *outX = width * x / kVirtualWidth;
  *outY = height * y / kVirtualHeight;
}

}  // namespace

float N3D_TextWidth2D(const char* text, float height, N3D_FONT* font) {
  if (!font) return 0.0f;
  float width, viewportHeight;
  ViewportSize(&width, &viewportHeight);
  N3D_TEXTSTATE state = {0.0f, 0.0f, 0.0f, width, {}};
  N3D_SetTextSize(&state.size, height);
  return font->TextWidth(text, &state);
}

// Stops at an empty head, so a tail wider than width comes back whole.
std::string N3D_CutText2D(std::string head, const std::string& tail, float width, float height, N3D_FONT* font) {
  while (!head.empty() && N3D_TextWidth2D((head + tail).c_str(), height, font) > width) head.pop_back();
  return head + tail;
}

void N3D_MoveTo2D(float x, float y) { ToViewport(x, y, &gPenX, &gPenY); }

void N3D_LineTo2D(float x, float y, const float* rgba) {
  float toX, toY;
  ToViewport(x, y, &toX, &toY);
  // Device entries may be null; the pen still moves then.
  if (rgba && gDeviceApi.SetLineColour) gDeviceApi.SetLineColour(rgba);
  if (gDeviceApi.RenderLine) gDeviceApi.RenderLine(gPenX, gPenY, toX, toY, 0);
  gPenX = toX;
  gPenY = toY;
}

void N3D_GetPen2D(float* x, float* y) {
  *x = gPenX;
  *y = gPenY;
}
