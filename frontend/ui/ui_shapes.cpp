// Flat shapes of the input widgets.
#include "frontend/ui/ui_shapes.h"

#include <algorithm>

#include "engine/device/device_api.h"
#include "engine/material.h"
#include "frontend/ui/ui_draw.h"

namespace {

// Builds flat materials and draws the coloured shapes of the input widgets through the device's 2D
// triangle call. A slanted band is worked out in plane units, split into two triangles for its
// shadow and two for itself, and scaled to the viewport only as each triangle is handed over. The
// current material is separate state, which callers set before they draw.
constexpr float kShadowOffset = 2.0f;
const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// The cast cuts towards zero, so this rounds to the nearest unit only from zero up: 2.6 becomes 3,
// but -2.6 becomes -2.
float Rounded(float v) { return float(static_cast<int32_t>(v + 0.5f)); }

// The band's two triangles: lower edge bx0..bx1 at y0, upper edge
// tx0..tx1 at y1.
void Band(float bx0, float bx1, float tx0, float tx1, float y0, float y1, const float* colour) {
  const float upperLeft[6] = {tx0, y1, bx1, y0, bx0, y0};
  const float upperRight[6] = {tx0, y1, tx1, y1, bx1, y0};
  UiDrawTriangle(upperLeft, colour, colour, colour);
  UiDrawTriangle(upperRight, colour, colour, colour);
}

}  // namespace

N3D_MATERIAL* UiCreateFlatMaterial(const float (&diffuse)[4], float transparency, uint32_t shadingMode,
                                   uint32_t flags) {
  N3D_MATERIAL templ{};
  std::copy(diffuse, diffuse + 4, templ.diffuse);
  std::copy(kBlack, kBlack + 4, templ.second);
  std::copy(kBlack, kBlack + 4, templ.specular);
  templ.transparency = transparency;
  templ.shadingMode = shadingMode;
  templ.flags = flags;
  N3D_MATERIAL* material = nullptr;
  return N3D_CreateMaterial(&material, &templ, true) ? material : nullptr;
}

void UiMakeMaterialCurrent(N3D_MATERIAL* material) {
  // With a null material no call is made, so whichever material was current stays in use.
  if (material && gDeviceApi.SetCurrentMaterial) gDeviceApi.SetCurrentMaterial(material);
}

void UiDrawTriangle(const float* xy, const float* c0, const float* c1, const float* c2, uint32_t a, uint32_t b,
                    uint32_t c) {
  if (!gDeviceApi.RenderTriangleColor2D) return;
  gDeviceApi.RenderTriangleColor2D(xy[0] * gUiScaleX, xy[1] * gUiScaleY, xy[2] * gUiScaleX, xy[3] * gUiScaleY,
                                   xy[4] * gUiScaleX, xy[5] * gUiScaleY, c0, c1, c2, a, b, c);
}

void UiDrawSlantedBand(float x0, float y0, float x1, float y1, const float* colour, float slant,
                       bool shifted, const float* shadow) {
  x0 = Rounded(x0);
  y0 = Rounded(y0);
  x1 = Rounded(x1);
  y1 = Rounded(y1);
  if (x1 == x0) return;
  float bx0 = x0, bx1 = x1, tx0 = x0 + slant, tx1 = x1;
  // From x0 = 0, a band 2 wide with slant 10 would end its lower edge at -8; here the slant
  // becomes 9, the lower edge 0..2 and the upper 9..11.
  if (x1 - x0 < slant || shifted) {
    slant -= 1.0f;
    tx0 = x0 + slant;
    tx1 = x1 + slant;
  } else {
    bx1 = x1 - slant;
  }
  const float d = kShadowOffset;
  Band(bx0 + d, bx1 + d, tx0 + d, tx1 + d, y0 - d, y1 - d, shadow);
  Band(bx0, bx1, tx0, tx1, y0, y1, colour);
}
