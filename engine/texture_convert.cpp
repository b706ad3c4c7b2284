// Pixel conversions between the texture formats, with the colour byte order
// every reader gives: format 8 blue, green, red; format 9 blue, green, red,
// alpha; palette entries red, green, blue, 0.
#include <algorithm>
#include <cstring>

#include "engine/texture.h"

namespace {

struct Rgb {
  uint32_t r, g, b;
};

Rgb FromBgr(const uint8_t* p) { return {p[2], p[1], p[0]}; }
Rgb FromEntry(const uint8_t* palette, uint8_t index) {
  const uint8_t* e = palette + index * 4;
  return {e[0], e[1], e[2]};
}

// 3-3-2 quantisation (red in the top bits) with the dropped low bits of each
// channel carried into the same channel of the next pixel.
class Quantiser332 {
 public:
  uint8_t Next(Rgb c) {
    uint32_t r = std::min(c.r + carryR_, 255u);
    uint32_t g = std::min(c.g + carryG_, 255u);
    uint32_t b = std::min(c.b + carryB_, 255u);
    carryR_ = r & 0x1F;
    carryG_ = g & 0x1F;
    carryB_ = b & 0x3F;
    return uint8_t((r & 0xE0) | ((g >> 5) << 2) | (b >> 6));
  }

 private:
  uint32_t carryR_ = 0, carryG_ = 0, carryB_ = 0;
};

// The palette that turns a 3-3-2 index back into its colour, the bit
// patterns repeated to fill each byte.
void Write332Palette(uint8_t* palette) {
  for (int i = 0; i < 256; ++i) {
    uint32_t r = uint32_t(i) >> 5, g = (uint32_t(i) >> 2) & 7, b = uint32_t(i) & 3;
    palette[i * 4 + 0] = uint8_t(r << 5 | r << 2 | r >> 1);
    palette[i * 4 + 1] = uint8_t(g << 5 | g << 2 | g >> 1);
    palette[i * 4 + 2] = uint8_t(b * 0x55);
    palette[i * 4 + 3] = 0;
  }
}

uint16_t Pack555(Rgb c) { return uint16_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3); }
uint16_t Pack565(Rgb c) { return uint16_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3); }

void Put16(uint8_t* out, size_t i, uint16_t value) {
  out[i * 2] = uint8_t(value & 0xFF);
  out[i * 2 + 1] = uint8_t(value >> 8);
}

}  // namespace

bool N3D_ConvertPixels(void* pixels, size_t size, uint8_t* palette, uint8_t** out,
                       uint32_t* format, uint32_t target) {
  const uint32_t from = *format;
  if (from == 0 || from == target || target >= 13) return false;
  auto* src = static_cast<uint8_t*>(pixels);
  const bool paletteNeeded = from == 2 && target != 2;
  if (paletteNeeded && !palette) return false;

  if (target == 3 && from == 2) {
    // In place: each index becomes its palette colour in 3-3-2.
    Quantiser332 quantiser;
    for (size_t i = 0; i < size; ++i) src[i] = quantiser.Next(FromEntry(palette, src[i]));
    *format = 3;
    return false;
  }

  uint8_t* result = nullptr;
  if (target == 2 && from == 1) {
    result = new uint8_t[size * 2];
    for (size_t i = 0; i < size; ++i) {
      result[i * 2] = src[i] >> 4;
      result[i * 2 + 1] = src[i] & 0x0F;
    }
  } else if ((target == 2 || target == 3) && from == 8) {
    if (target == 2 && !palette) return false;
    size_t count = size / 3;
    result = new uint8_t[count];
    Quantiser332 quantiser;
    for (size_t i = 0; i < count; ++i) result[i] = quantiser.Next(FromBgr(src + i * 3));
    if (target == 2) Write332Palette(palette);
  } else if ((target == 4 || target == 5 || target == 7) && (from == 2 || from == 8)) {
    size_t count = from == 2 ? size : size / 3;
    result = new uint8_t[count * 2];
    for (size_t i = 0; i < count; ++i) {
      Rgb c = from == 2 ? FromEntry(palette, src[i]) : FromBgr(src + i * 3);
      uint16_t value = target == 5 ? Pack565(c) : Pack555(c);
      // Format 7 keeps a one-bit alpha in the top bit: converted colours are
      // opaque.
      if (target == 7) value |= 0x8000;
      Put16(result, i, value);
    }
  } else if (from == 9 && (target == 6 || target == 10 || target == 11 || target == 12)) {
    size_t count = size / 4;
    result = new uint8_t[target == 6 ? count * 2 : count];
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = src + i * 4;
      switch (target) {
        case 6:
          Put16(result, i,
                uint16_t((p[3] >> 4) << 12 | (p[2] >> 4) << 8 | (p[1] >> 4) << 4 | p[0] >> 4));
          break;
        case 10: result[i] = p[1]; break;
        case 11: result[i] = p[3]; break;
        default: result[i] = uint8_t((p[3] & 0xF0) | (p[1] >> 4)); break;
      }
    }
  } else {
    return false;
  }
  *out = result;
  *format = target;
  return true;
}
