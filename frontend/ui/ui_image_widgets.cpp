/*
 * Loads pictures as textures and draws them as rectangles on the UI plane. The Draw methods of
 * both widget classes take the same path: they set the material's transparency, make texture and
 * material current, work out the slide offset and the pulsed rectangle, and hand these to
 * DrawSliding. That applies the offset and calls UiDrawTexturedRect, which scales to screen units
 * and corrects the proportions. Texture and material must be current before that call, because the
 * rectangle call passes only coordinates. Slide and pulse are recomputed from the page's fade and
 * update count at each draw, while the cross-fade of MultiImage advances inside its own Draw.
 */
#include "frontend/ui/ui_image_widgets.h"

#include <cstdio>

#include "engine/device/device_api.h"
#include "engine/material.h"
#include "engine/render_state.h"
#include "engine/texture.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "race/scene/display_device.h"

namespace {

// The texture flags the UI's pictures carry, and the render-state bit and
// capability bit the engine gives meaning to.
constexpr uint32_t kUiTextureFlags = 0x100 | 0x200;
constexpr uint32_t kRenderStateBilinear = 0x20;
constexpr uint32_t kCapBilinearPictures = 0x10000;
constexpr uint32_t kPictureMaterialFlags = 0x211;
constexpr uint32_t kShadingTextured = 9;
// A slide begins one whole plane width or height away, so a rectangle lying within the plane
// starts just outside it.
constexpr float kSlideAcross = 640.0f;
constexpr float kSlideUpDown = 480.0f;
// Texture coordinates run to 256 along the picture's longer side, whatever its size in texels.
constexpr float kTexCoordSpan = 256.0f;
constexpr int32_t kBackdropTile = 256;

N3D_MATERIAL* CreatePictureMaterial(float opacity) {
  N3D_MATERIAL templ{};
  for (float& c : templ.diffuse) c = 1.0f;
  templ.transparency = opacity;
  templ.shadingMode = kShadingTextured;
  templ.flags = kPictureMaterialFlags;
  N3D_MATERIAL* material = nullptr;
  return N3D_CreateMaterial(&material, &templ, true) ? material : nullptr;
}

// The render value is switched back on before the result is tested, so a failed load leaves it on
// as well. The caller owns the returned texture and must release it.
N3D_TEXTURE* LoadPicture(const char* name) {
  if (!name) return nullptr;
  UiSetRenderValue8(false);
  N3D_TEXTURE* texture = LoadGameTexture(name, nullptr);
  UiSetRenderValue8(true);
  if (!texture) return nullptr;
  if (gDeviceApi.SetCurrentTexture) gDeviceApi.SetCurrentTexture(texture);
  texture->flags |= kUiTextureFlags;
  return texture;
}

// kSlideNone also gets the vertical distance, which has no effect because SlideLeft then returns
// 0.
float SlideDistance(int32_t mode) {
  return mode == kSlideFromLeft || mode == kSlideFromRight ? kSlideAcross : kSlideUpDown;
}

void SetTransparency(N3D_MATERIAL* material, float value) {
  N3D_SetMaterialTransparency(material, value);
  N3D_UpdateMaterial(material);
}

void MakeCurrent(N3D_TEXTURE* texture, N3D_MATERIAL* material) {
  if (gDeviceApi.SetCurrentTexture) gDeviceApi.SetCurrentTexture(texture);
  if (gDeviceApi.SetCurrentMaterial) gDeviceApi.SetCurrentMaterial(material);
}

// The easing of the slide: 1 while the page fade has not reached the
// widget's start, 0 once it is in place. Widgets higher on the page start
// later; each arrives at fade (h + y) / 960 + 0.5.
float SlideLeft(bool slides, float y, float h) {
  // With h + y = 240 the slide starts at fade 0.25 and ends at 0.75. At fade 0.5, t is 0.5 and the
  // result 0.5^4 = 0.0625, which leaves 40 of 640 units to go. The fourth power makes the picture
  // rush in and settle slowly.
  if (!slides) return 0.0f;
  float t = (UiGetFade() - (h + y) * 0.5f / 480.0f) / 0.5f;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  const float a = 1.0f - t;
  return a * a * a * a;
}

// The highlighted look: every edge moves out by its own coordinate times
// up to 0.07 / 16 and back over 16 UI updates.
UiRect Pulsed(UiRect r, bool highlighted) {
  if (!highlighted) return r;
  uint32_t p = UiGetPageFrames() & 15u;
  // Folds the count 0..15 into a rise to 8 and a fall back to 1, so s peaks at 0.08. An edge at
  // 320 then moves by 320 / 16 * 0.08 = 1.6 units, and an edge at 0 stays where it is.
  if (p > 7) p = 16 - p;
  const float s = float(p) / 100.0f;
  return {r.x0 - r.x0 / 16.0f * s, r.y0 - r.y0 / 16.0f * s, r.x1 + r.x1 / 16.0f * s, r.y1 + r.y1 / 16.0f * s};
}

// The shared end of both draws: bilinear filtering off where the device
// cannot filter pictures, the slide applied, the picture drawn, the render
// state back as it was.
void DrawSliding(const N3D_TEXTURE* texture, UiRect r, int32_t mode, float d) {
  const uint32_t saved = N3D_GetRenderStateBits();
  N3D_DEVICECAPS* caps = N3D_GetDeviceCaps();
  // Missing capabilities count as a device that cannot filter pictures.
  if (!caps || !(caps->GetCapMasks()[0] & kCapBilinearPictures)) N3D_SetRenderStateBits(kRenderStateBilinear, false);
  switch (mode) {
    // d shrinks to 0 during the slide, so each case shifts the rectangle towards the side it comes
    // from; y points up, hence above adds.
    case kSlideFromLeft: r.x0 -= d, r.x1 -= d; break;
    case kSlideFromRight: r.x0 += d, r.x1 += d; break;
    case kSlideFromAbove: r.y0 += d, r.y1 += d; break;
    case kSlideFromBelow: r.y0 -= d, r.y1 -= d; break;
    default: break;
  }
  UiDrawTexturedRect(texture, r.x0, r.y0, r.x1, r.y1);
  N3D_RestoreRenderStateBits(saved);
}

}  // namespace

void UiDrawTexturedRect(const N3D_TEXTURE* texture, float x0, float y0, float x1, float y1) {
  if (!texture || !gDeviceApi.RenderRect) return;
  x0 *= gUiScaleX;
  x1 *= gUiScaleX;
  y0 *= gUiScaleY;
  y1 *= gUiScaleY;
  const float w = float(texture->width), h = float(texture->height);
  // Vertical texture coordinates go from their largest value at y0 to 0 at y1, because y0 is the
  // lower edge on the UI plane.
  if (w == h) {
    gDeviceApi.RenderRect(x0, y0, x1, y1, 0, kTexCoordSpan, kTexCoordSpan, 0);
  } else if (w < h) {
    float pad = 0.0f;
    // Narrows only when the scaled rectangle is at least as wide as the texture; a smaller one is
    // filled completely. A 128 x 256 texture in a 200 x 200 rectangle gets pad (200 - 100) / 2 =
    // 50 on each side.
    if (x1 - x0 >= w) pad = ((x1 - x0) - (w / h) * (x1 - x0)) / 2.0f;
    gDeviceApi.RenderRect(x0 + pad, y0, x1 - pad, y1, 0, kTexCoordSpan, kTexCoordSpan * w / h, 0);
  } else {
    float pad = 0.0f;
    if (y1 - y0 >= h) pad = ((y1 - y0) - (h / w) * (y1 - y0)) / 2.0f;
    gDeviceApi.RenderRect(x0, y0 + pad, x1, y1 - pad, 0, kTexCoordSpan * h / w, kTexCoordSpan, 0);
  }
}

ImageWidget::ImageWidget(float x, float y, int32_t width, int32_t height, const char* textureName, float opacity,
                         int32_t slideMode)
    : Widget(x, y),
      width(width),
      height(height),
      opacity(opacity),
      slides(slideMode != kSlideNone),
      slideDistance(SlideDistance(slideMode)),
      slideMode(slideMode) {
  // Made even without a texture name, so that a picture given later through SetTexture can be
  // drawn.
  material = CreatePictureMaterial(opacity);
  if (textureName) {
    texture = LoadPicture(textureName);
    ownsTexture = 1;  // also when nothing loaded: there is then nothing to release
  }
  SetFocusable(false);
}

ImageWidget::~ImageWidget() {
  if (ownsTexture && texture) N3D_ReleaseTexture(texture);
  if (material) N3D_ReleaseMaterial(material, false);
}

void ImageWidget::Draw() {
  if (!texture || !material) return;
  SetTransparency(material, 1.0f - opacity);
  MakeCurrent(texture, material);
  // The slide is timed by the texture's own height, while the rectangle below uses the widget's
  // height.
  const float d = SlideLeft(slides, y, float(texture->height)) * slideDistance;
  const UiRect r = Pulsed({x, y, x + float(width), y + float(height)}, highlighted);
  DrawSliding(texture, r, slideMode, d);
}

bool ImageWidget::OnPointerDown(float, float) { return true; }

// The resting rectangle, without slide or pulse.
UiRect ImageWidget::GetRect(UiRect* out) {
  const UiRect r{x, y, x + float(width), y + float(height)};
  if (out) *out = r;
  return r;
}

void ImageWidget::SetTexture(N3D_TEXTURE* picture) {
  if (ownsTexture && texture) N3D_ReleaseTexture(texture);
  texture = picture;
  // From here on neither the destructor nor another SetTexture releases this picture.
  ownsTexture = 0;
}

MultiImage::MultiImage(float x, float y, int32_t width, int32_t height, const char* const* textureNames,
                       int32_t count, float opacity, int32_t slideMode)
    : Widget(x, y),
      count(count),
      opacity(opacity),
      slides(slideMode != kSlideNone),
      slideDistance(SlideDistance(slideMode)),
      slideMode(slideMode) {
  // The material stays null, so Draw returns at its first test and never advances current.
  if (count < 0 || count > kMultiImageFrames) return;
  material = CreatePictureMaterial(opacity);
  for (int32_t i = 0; i < count; ++i) {
    Frame& frame = frames[i];
    frame.texture = textureNames ? LoadPicture(textureNames[i]) : nullptr;
    // An empty frame keeps size 0 x 0, which GetRect then reports as an empty rectangle.
    if (frame.texture) {
      frame.width = width;
      frame.height = height;
    }
  }
}

MultiImage::~MultiImage() {
  for (Frame& frame : frames) {
    if (frame.texture) N3D_ReleaseTexture(frame.texture);
    frame = Frame{};
  }
  if (material) N3D_ReleaseMaterial(material, false);
}

// A switch takes effect here, not in SelectFrame. Going from frame 2 to 5, the first draw shows 2
// fully transparent and sets current to 5; the next shows 5 at a tenth of the opacity, and about
// ten more steps complete it. The old picture thus vanishes at once and only the new one fades.
void MultiImage::Draw() {
  if (!material || current == -1) return;
  if (current >= 0 && !HasPicture(current)) return;
  float transparency = 1.0f - opacity;
  // A switch shows from the next draw on: this one draws the frame that was
  // current when it began (or the chosen one when none was).
  int32_t drawn = current;
  if (crossFadeActive) {
    // Nothing was shown before, so the chosen frame becomes current immediately. If the choice was
    // -1, current returns to -1 and nothing is drawn.
    if (current == -2) {
      current = next;
      fadeLevel = 0.0f;
      if (next == -1) return;
    }
    drawn = current;
    transparency = 1.0f - fadeLevel * opacity;
    if (fadeLevel <= 0.0f) current = next;
    if (fadeLevel >= 1.0f) crossFadeActive = 0;
    // On the software device the level jumps to 1, so the second draw already has the full
    // opacity.
    fadeLevel += gSoftwareDevice ? 1.0f : 0.1f;
    if (fadeLevel > 1.0f) fadeLevel = 1.0f;
  }
  // Needed again because the frame just taken from next may be empty.
  if (!HasPicture(drawn)) return;
  const Frame& frame = frames[drawn];
  SetTransparency(material, transparency);
  MakeCurrent(frame.texture, material);
  const float d = SlideLeft(slides, y, float(frame.height)) * slideDistance;
  DrawSliding(frame.texture, Pulsed({x, y, x + float(frame.width), y + float(frame.height)}, highlighted), slideMode,
              d);
}

bool MultiImage::HasPicture(int32_t index) const {
  return index >= 0 && index < count && frames[index].texture != nullptr;
}

bool MultiImage::OnPointerDown(float, float) {
  Activate();
  return true;
}

// Until the next draw after a choice this is still the previous frame's rectangle, since only Draw
// moves current on.
UiRect MultiImage::GetRect(UiRect* out) {
  UiRect r{x, y, x, y};
  if (current >= 0 && current < count) r = {x, y, x + float(frames[current].width), y + float(frames[current].height)};
  if (out) *out = r;
  return r;
}

void MultiImage::SelectFrame(int32_t index) {
  if (count <= 0) return;  // no frames to choose from
  // With 6 frames, index 8 selects frame 2.
  if (index >= count) index %= count;
  if (index < -1) index = -1;
  // The first choice fades in from nothing, also when it is frame 0 (the
  // target a new picture starts with).
  if (index != next || current == -1) {
    crossFadeActive = 1;
    fadeLevel = 0.0f;
  }
  // Draw returns at once for -1, so -2 lets it reach the cross-fade. This must follow the test
  // above, which still looks for -1.
  if (current == -1) current = -2;
  next = index;
}

void MultiImage::SetOpacity(float value) { opacity = value; }

ImageWidget* UiBuildBackdrop(const char* baseName) {
  static const char* const kTiles[6] = {"%s_00", "%s_10", "%s_20", "%s_01", "%s_11", "%s_21"};
  ImageWidget* last = nullptr;
  for (int i = 0; i < 6; ++i) {
    char name[260];
    std::snprintf(name, sizeof name, kTiles[i], baseName ? baseName : "");
    // Column is i % 3 and row i / 3, matching the order of the names: i = 4 is "_11" at (256,
    // 256).
    const float x = float(kBackdropTile * (i % 3)), y = float(kBackdropTile * (i / 3));
    last = new ImageWidget(x, y, kBackdropTile, kBackdropTile, name, 1.0f, kSlideNone);
  }
  return last;
}
