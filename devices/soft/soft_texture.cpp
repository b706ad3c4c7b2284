/*
 * Turns an engine texture record into the 32-bit texels the rasteriser samples. ConvertTexture
 * checks the record, gathers the source of each mip level, sizes one storage block for all of
 * them, then runs the texels through Decode and the colour key, and SpreadIntoKeyed recolours the
 * keyed ones. Each TexLevel points into that block, so the storage must not grow afterwards, and a
 * copied Texture would still point at the texels of the one it was copied from.
 */
#include "devices/soft/soft_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace spindle {
namespace {

constexpr uint32_t kTextureColourKeyFlag = 0x8;
constexpr uint32_t kTextureMipFlag = 0x10;

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Rounds up for other values, but the sides passed here are powers of two, so 256 gives exactly 8.
int Log2(uint32_t v) {
  int s = 0;
  while ((1u << s) < v) ++s;
  return s;
}

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Repeating the high bits in the low ones lets full scale reach 255: 31 becomes 248 | 7 = 255, and
// 16 becomes 128 | 4 = 132.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }

inline uint16_t Read16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

inline uint32_t FromPalette(const uint8_t* palette, uint32_t index) {
  // Without a palette the index itself is the grey level, so a 4-bit texture spans only 0 to 15.
  if (!palette) return Argb(255, index, index, index);
  const uint8_t* e = palette + index * 4;
  return Argb(255, e[0], e[1], e[2]);
}

// One texel of the format at index i of the buffer.
uint32_t Decode(uint32_t format, const uint8_t* px, size_t i, const uint8_t* palette) {
  switch (format) {
    case 1: {
      const uint8_t byte = px[i >> 1];
      // Even pixels sit in the high half of the byte. Rows are not padded, so in a level one texel
      // wide two rows share a byte.
      return FromPalette(palette, (i & 1) ? (byte & 0xF) : (byte >> 4));
    }
    case 2:
      return FromPalette(palette, px[i]);
    case 3: {  // 3-3-2: red in the top bits
      const uint32_t v = px[i];
      const uint32_t r = v >> 5, g = (v >> 2) & 7, b = v & 3;
      // Three bits are repeated to fill eight, so 5 gives 160 | 20 | 2 = 182; the two blue bits
      // scale by 85, as 3 x 85 = 255.
      return Argb(255, (r << 5) | (r << 2) | (r >> 1), (g << 5) | (g << 2) | (g >> 1), b * 85);
    }
    case 4: {  // x-5-5-5
      const uint32_t p = Read16(px + i * 2);
      return Argb(255, Expand5((p >> 10) & 31), Expand5((p >> 5) & 31), Expand5(p & 31));
    }
    case 5: {  // 5-6-5
      const uint32_t p = Read16(px + i * 2);
      return Argb(255, Expand5(p >> 11), Expand6((p >> 5) & 63), Expand5(p & 31));
    }
    case 6: {  // 4-4-4-4, alpha in the top bits
      const uint32_t p = Read16(px + i * 2);
      return Argb(((p >> 12) & 15) * 17, ((p >> 8) & 15) * 17, ((p >> 4) & 15) * 17, (p & 15) * 17);
    }
    case 7: {  // 1-5-5-5, alpha in the top bit
      const uint32_t p = Read16(px + i * 2);
      return Argb((p & 0x8000) ? 255 : 0, Expand5((p >> 10) & 31), Expand5((p >> 5) & 31),
                  Expand5(p & 31));
    }
    case 8: {  // bytes blue, green, red as image files store them
      const uint8_t* p = px + i * 3;
      return Argb(255, p[2], p[1], p[0]);
    }
    case 9: {  // blue, green, red, alpha
      const uint8_t* p = px + i * 4;
      return Argb(p[3], p[2], p[1], p[0]);
    }
    case 10:
      return Argb(255, px[i], px[i], px[i]);
    case 11:
      return Argb(px[i], 255, 255, 255);
    case 12: {
      const uint32_t a = (px[i] >> 4) * 17, l = (px[i] & 15) * 17;
      return Argb(a, l, l, l);
    }
    default:
      return 0;
  }
}

inline uint16_t To565(uint32_t argb) {
  return Raster::Pack565((int)((argb >> 16) & 0xFF), (int)((argb >> 8) & 0xFF), (int)(argb & 0xFF));
}

// Keyed texels take the colour of their unkeyed neighbours, so that filtering
// at the edge of a keyed area does not bleed black into the picture.
void SpreadIntoKeyed(uint32_t* texels, int width, int height) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t& t = texels[(size_t)y * width + x];
      // The fill works in place but keeps alpha at 0, so a texel just filled is not used as a
      // source and colour spreads by one texel only. Texels whose own format gave them alpha 0 are
      // filled as well, and one without a visible neighbour keeps its colour.
      if (t >> 24) continue;
      uint32_t r = 0, g = 0, b = 0, n = 0;
      // Neighbours wrap round the edges, matching a texture that repeats.
      const int nx[4] = {(x + width - 1) % width, (x + 1) % width, x, x};
      const int ny[4] = {y, y, (y + height - 1) % height, (y + 1) % height};
      for (int k = 0; k < 4; ++k) {
        const uint32_t o = texels[(size_t)ny[k] * width + nx[k]];
        if ((o >> 24) == 0) continue;
        r += (o >> 16) & 0xFF;
        g += (o >> 8) & 0xFF;
        b += o & 0xFF;
        ++n;
      }
      if (n) t = Argb(0, r / n, g / n, b / n);
    }
  }
}

}  // namespace

bool IsSupportedFormat(uint32_t format) { return format >= 1 && format <= 12; }

uint32_t FormatBytes(uint32_t format) {
  switch (format) {
    case 1: case 2: case 3: case 10: case 11: case 12: return 1;
    case 4: case 5: case 6: case 7: case 13: return 2;
    case 8: return 3;
    case 9: return 4;
    default: return 0;
  }
}

bool ConvertTexture(const N3D_TEXTURE& record, const uint8_t* palette, Texture& out) {
  // Cleared before the checks, so that a refused record leaves out empty.
  out = Texture();
  const uint32_t w = record.width, h = record.height;
  if (!record.pixels || !IsSupportedFormat(record.format) || !IsPowerOfTwo(w) ||
      !IsPowerOfTwo(h) || w > kMaxTextureSide || h > kMaxTextureSide)
    return false;

  // Level 0, then the mip levels while they are listed and not below 1 x 1.
  const void* sources[kMaxTexLevels] = {record.pixels};
  int levels = 1;
  if ((record.flags & kTextureMipFlag) && record.mipLevels) {
    for (int l = 1; l < kMaxTexLevels; ++l) {
      // Stops once the previous level is 1 x 1: an 8 x 2 texture can list 4 x 1, 2 x 1 and 1 x 1
      // after level 0.
      if ((w >> (l - 1)) <= 1 && (h >> (l - 1)) <= 1) break;
      if (!record.mipLevels[l - 1]) break;
      sources[levels++] = record.mipLevels[l - 1];
    }
  }

  size_t total = 0;
  for (int l = 0; l < levels; ++l)
    total += (size_t)std::max(w >> l, 1u) * std::max(h >> l, 1u);
  out.storage.resize(total);

  const bool keyed = (record.flags & kTextureColourKeyFlag) != 0;
  uint16_t key = 0;
  if (keyed) {
    auto channel = [](float v) { return (int)std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    key = Raster::Pack565(channel(record.colourKey[0]), channel(record.colourKey[1]),
                          channel(record.colourKey[2]));
  }

  size_t offset = 0;
  bool anyAlpha = false;
  for (int l = 0; l < levels; ++l) {
    const uint32_t lw = std::max(w >> l, 1u), lh = std::max(h >> l, 1u);
    uint32_t* dst = out.storage.data() + offset;
    const uint8_t* src = static_cast<const uint8_t*>(sources[l]);
    bool levelKeyed = false;
    const size_t n = (size_t)lw * lh;
    for (size_t i = 0; i < n; ++i) {
      uint32_t t = Decode(record.format, src, i, palette);
      // Both colours are compared after packing to 5-6-5, so texels whose 8-bit values differ but
      // pack alike are all keyed.
      if (keyed && To565(t) == key) {
        t &= 0x00FFFFFF;
        levelKeyed = true;
      }
      if ((t >> 24) != 255) anyAlpha = true;
      dst[i] = t;
    }
    // Has to wait until the whole level is decoded, because it also reads texels to the right and
    // below.
    if (levelKeyed) SpreadIntoKeyed(dst, (int)lw, (int)lh);
    TexLevel& level = out.levels[l];
    level.texels = dst;
    level.width = (int)lw;
    level.height = (int)lh;
    level.widthShift = Log2(lw);
    level.widthMask = lw - 1;
    level.heightMask = lh - 1;
    offset += n;
  }
  out.levelCount = levels;
  out.hasAlpha = anyAlpha;
  return true;
}

}  // namespace spindle
