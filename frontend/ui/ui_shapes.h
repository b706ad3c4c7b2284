// Small drawing helpers of the input widgets: a flat material, a triangle
// and a slanted band with its drop shadow on the UI plane.
#pragma once

#include <cstdint>

struct N3D_MATERIAL;

// A material of one diffuse colour (second and specular black); null when
// the engine could not make it.
N3D_MATERIAL* UiCreateFlatMaterial(const float (&diffuse)[4], float transparency, uint32_t shadingMode,
                                   uint32_t flags);
void UiMakeMaterialCurrent(N3D_MATERIAL* material);
// One device triangle of the UI plane (scaled to the viewport), each vertex
// with its colour, with the device's three trailing arguments.
void UiDrawTriangle(const float* xy, const float* c0, const float* c1, const float* c2, uint32_t a = 0,
                    uint32_t b = 0, uint32_t c = 0);
// A band over the rectangle leaning right as it rises, drawn first in the
// shadow colour two units right and down, then in its colour. The
// coordinates are rounded to whole units; a band of zero width draws
// nothing. Unshifted, the lower edge runs x0 .. x1 - slant and the upper
// x0 + slant .. x1; shifted (or narrower than the slant) the slant is one
// less and the upper edge is the lower moved right by it.
void UiDrawSlantedBand(float x0, float y0, float x1, float y1, const float* colour, float slant,
                       bool shifted, const float* shadow);
