// The colour picker and the HSV conversions.
#include "frontend/ui/ui_colour_picker.h"

#include <algorithm>
#include <cmath>

#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_shapes.h"

namespace {

constexpr int32_t kHueDown = -2;
constexpr int32_t kHueUp = -1;
constexpr float kHueStep = 5.0f;
constexpr float kFullCircle = 360.0f;
constexpr float kSixth = 60.0f;
// The triangle's height for a side of 1, and the inverse of its mapping.
constexpr float kTriangleHeight = 0.866f;
constexpr float kValuePerHeight = 0.5773672f;
// The device's trailing arguments for the picker's triangles.
constexpr uint32_t kTriangleArgs[3] = {1, 0, 1};

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const float kGrey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
// The hue bar's colours at its seven edges.
const float kRainbow[7][4] = {{1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 1, 1},
                              {0, 0, 1, 1}, {1, 0, 1, 1}, {1, 0, 0, 1}};
const float kRainbowEdges[7] = {-0.5f, -0.333f, -0.167f, 0.0f, 0.167f, 0.333f, 0.5f};

void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, const float* c0, const float* c1,
              const float* c2) {
  const float xy[6] = {x0, y0, x1, y1, x2, y2};
  UiDrawTriangle(xy, c0, c1, c2, kTriangleArgs[0], kTriangleArgs[1], kTriangleArgs[2]);
}

void Rect(float x0, float y0, float x1, float y1, const float (&colour)[4]) {
  UiDrawGradientRect(x0, y0, x1, y1, colour, colour);
}

// A cross of two one-unit bars centred at (mx, my).
void Cross(float mx, float my, float a, const float (&colour)[4]) {
  Rect(mx, my - a - 1.0f, mx + 1.0f, my + a, colour);
  Rect(mx - a, my - 1.0f, mx + a + 1.0f, my, colour);
}

}  // namespace

void RgbToHsv(const float* rgb, float* hue, float* saturation, float* value) {
  const float r = rgb[0], g = rgb[1], b = rgb[2];
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  *value = max;
  *saturation = max != 0.0f ? (max - min) / max : 0.0f;
  if (*saturation == 0.0f) {
    *hue = 0.0f;
    return;
  }
  const float delta = max - min;
  float h;
  if (r == max)
    h = (g - b) / delta;
  else if (g == max)
    h = 2.0f + (b - r) / delta;
  else
    h = 4.0f + (r - g) / delta;
  h *= kSixth;
  if (h < 0.0f) h += kFullCircle;
  *hue = h;
}

void HsvToRgb(float* rgba, float hue, float s, float v) {
  // A colour of non-numbers or out of range (a damaged paint) gives a
  // colour within 0..1: a hue that is no number is taken as 0 before it is
  // turned into a sector number, saturation and value are held to 0..1.
  if (!std::isfinite(hue) || hue < 0.0f || hue >= kFullCircle) hue = 0.0f;
  s = s >= 0.0f ? std::min(s, 1.0f) : 0.0f;
  v = v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
  const int32_t i = int32_t(hue / kSixth);
  const float f = hue / kSixth - float(i);
  const float p = (1.0f - s) * v;
  const float q = (1.0f - f * s) * v;
  const float t = (1.0f - (1.0f - f) * s) * v;
  float r = 0.0f, g = 0.0f, b = 0.0f;
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    default: break;
  }
  rgba[0] = r;
  rgba[1] = g;
  rgba[2] = b;
  rgba[3] = 1.0f;
}

ColourPicker::ColourPicker(const float* rgba, float px, float py, float fullSize)
    : Widget(px, py), size(fullSize) {
  SetColour(rgba);
}

void ColourPicker::SetColour(const float* rgba) {
  RgbToHsv(rgba, &hue, &saturation, &value);
  Recompute();
}

void ColourPicker::GetColour(float* rgba) const { std::copy(colour, colour + 4, rgba); }

// The hue stays a number within 0..360, saturation and value within 0..1.
void ColourPicker::Recompute() {
  hue = std::isfinite(hue) ? std::clamp(hue, 0.0f, kFullCircle) : 0.0f;
  saturation = std::isfinite(saturation) ? std::clamp(saturation, 0.0f, 1.0f) : 0.0f;
  value = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
  HsvToRgb(colour, hue, saturation, value);
  HsvToRgb(hueColour, hue, 1.0f, 1.0f);
}

void ColourPicker::Draw() {
  const float s = UiGetFade() * size;
  currentSize = s;
  UiMakeMaterialCurrent(gUiRectMaterial);
  float frame[4];
  std::copy(highlighted ? kWhite : kGrey, (highlighted ? kWhite : kGrey) + 4, frame);
  Triangle(x, y + 0.9093f * s, x + 0.54f * s, y - 0.02f * s, x - 0.54f * s, y - 0.02f * s, frame, frame, frame);
  Triangle(x, y + kTriangleHeight * s, x + 0.5f * s, y, x - 0.5f * s, y, hueColour, kBlack, kWhite);
  for (int i = 0; i < 6; ++i)
    UiDrawGradientRect(x + s * kRainbowEdges[i], y - 0.15f * s, x + s * kRainbowEdges[i + 1], y - 0.07f * s,
                       kRainbow[i], kRainbow[i + 1]);
  Rect(x + 0.28f * s, y + 0.48f * s, x + 0.62f * s, y + 0.82f * s, frame);
  Rect(x + 0.3f * s, y + 0.5f * s, x + 0.6f * s, y + 0.8f * s, colour);
  const float hx = (x - 0.5f * s) + hue / kFullCircle * s, d = 0.016f * s;
  Triangle(hx, y - 0.07f * s, hx - d, y - 0.07f * s + d, hx + d, y - 0.07f * s + d, frame, frame, frame);
  Triangle(hx, y - 0.15f * s, hx + d, y - 0.15f * s - d, hx - d, y - 0.15f * s - d, frame, frame, frame);
  // The marker: along the white-to-hue edge by the saturation, then from
  // the black corner towards that point by the value.
  const float wx = x - 0.5f * s, wy = y, bx = x + 0.5f * s, by = y;
  const float ax = x, ay = y + kTriangleHeight * s;
  const float px = wx + saturation * (ax - wx), py = wy + saturation * (ay - wy);
  markerX = bx + value * (px - bx);
  markerY = by + value * (py - by);
  const float a = 0.02f * s;
  Cross(markerX + 1.0f, markerY - 1.0f, a, kBlack);
  Cross(markerX, markerY, a, kWhite);
}

bool ColourPicker::OnPointerDown(float px, float py) {
  draggingHue = draggingTriangle = 0;
  const float s = currentSize;
  if (px < x - s / 2.0f || px > x + s / 2.0f || py < y || py > y + kTriangleHeight * s)
    draggingHue = 1;
  else
    draggingTriangle = 1;
  OnPointerDrag(px, py);
  return true;
}

bool ColourPicker::OnPointerDrag(float px, float py) {
  markerX = px;
  markerY = py;
  const float s = currentSize;
  // A picker shrunk to nothing (the page faded out) has no points to map.
  if (!(s > 0.0f)) return true;
  if (draggingTriangle) {
    const float a = std::max((py - y) / s, 0.0f);
    const float v = kValuePerHeight * a + 0.5f - (px - x) / s;
    saturation = v != 0.0f ? a / (kTriangleHeight * v) : 0.0f;
    value = v;
    Recompute();
  }
  if (draggingHue) {
    const float t = std::clamp((px - x) / s + 0.5f, 0.0f, 1.0f);
    hue = kFullCircle * t;
    Recompute();
  }
  return true;
}

bool ColourPicker::OnPointerUp(float, float) { return true; }

UiRect ColourPicker::GetRect(UiRect* out) {
  const float s = UiGetFade() * size;
  currentSize = s;
  *out = UiRect{x - 0.6f * s, y - 0.2f * s, x + 0.66f * s, y + 0.95f * s};
  return *out;
}

void ColourPicker::ChangeValue(int32_t code) {
  if (code == kHueDown)
    hue -= kHueStep;
  else if (code == kHueUp)
    hue += kHueStep;
  else
    return;
  Recompute();
}
