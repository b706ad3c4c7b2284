// The .bmp reader: an image file as pixels, header facts and palette (the
// start-up picture; textures read it through engine/image_readers.h).
#pragma once

#include <cstdint>
#include <vector>

// The facts of a .bmp information header the game uses.
struct N3D_BMPINFO {
  int32_t width = 0;
  int32_t height = 0;  // rows are stored bottom-up
  uint16_t bitCount = 0;
  uint32_t usedColours = 0;
};

// Pixel formats the reader gives: 2 palette indices (8 bits), 8 24-bit
// colour (bytes B, G, R as stored).
constexpr uint32_t kBmpFormatPalette8 = 2;
constexpr uint32_t kBmpFormatRgb24 = 8;

// Reads fileName through the file layer. pixels receive width x height
// pixels, rows bottom-up as stored, without row padding; for 8-bit files the
// palette receives 256 entries R, G, B, 0 (entries past the colour count
// zero). False, with a line on the debugger output, for a missing, damaged
// or unsupported file (only 8 and 24 bits per pixel, no compression).
bool N3D_ReadBmp(const char* fileName, std::vector<uint8_t>* pixels, N3D_BMPINFO* info,
                 uint8_t palette[256 * 4], uint32_t* format, uint32_t* size);
