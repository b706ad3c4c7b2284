// Conversion of the engine's texture records into the rasteriser's 32-bit
// texels, level by level, with the palette and the colour key applied.
#pragma once

#include <cstdint>

#include "devices/soft/soft_raster.h"
#include "engine/device/n3d_device.h"

namespace spindle {

// The largest texture side the rasteriser takes: the most the engine makes.
constexpr uint32_t kMaxTextureSide = N3D_MAX_TEXTURE_SIDE;

// True for the pixel formats ConvertTexture reads.
bool IsSupportedFormat(uint32_t format);

// Bytes one pixel of the format takes in the record's buffers (1 for the
// 4-bit format: two pixels share a byte); 0 for an unknown format.
uint32_t FormatBytes(uint32_t format);

// Converts level 0 and the mip levels the record lists (flag 0x10) into out.
// palette is the 256 R, G, B, 0 entries for formats 1 and 2 (null: grey
// ramp). False, leaving out empty, for a record that cannot be drawn: no
// pixels, a side that is not a power of two or above the limit, or an
// unknown format.
bool ConvertTexture(const N3D_TEXTURE& record, const uint8_t* palette, Texture& out);

}  // namespace spindle
