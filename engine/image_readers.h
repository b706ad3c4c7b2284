// The readers of texture image files: .bmp (8-bit palettised and 24-bit),
// .tga (15, 16, 24 and 32 bits, either origin, uncompressed) and .ppm
// (binary, maximum 255). Each reads the whole file through the file layer,
// checks every size against the bytes it holds, and gives the colours in
// the one byte order of the textures (engine/texture.h). A bad file is
// refused with a line on the debugger output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/bmp_reader.h"
#include "engine/device/n3d_device.h"

// A decoded image: tight rows (no padding) in the order of the file, which
// the texture creation turns round when flip is set.
struct N3D_IMAGE {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;  // 2 palettised, 7, 8 or 9
  bool flip = false;    // rows are stored bottom-up
  bool hasPalette = false;
  uint8_t palette[256 * 4] = {};  // R, G, B, 0
  std::vector<uint8_t> pixels;
};

// Decoders of a file image in memory (the fuzz targets call them directly).
// The name is only for the debugger output.
bool N3D_DecodeBmp(const uint8_t* data, size_t size, const char* name, N3D_IMAGE* image,
                   N3D_BMPINFO* info);
bool N3D_DecodeTga(const uint8_t* data, size_t size, const char* name, N3D_IMAGE* image);
bool N3D_DecodePpm(const uint8_t* data, size_t size, const char* name, N3D_IMAGE* image);

// The readers of N3D_LoadTexture: the file is read, converted towards the
// wanted format as the device recommends, and created as a texture under its
// file name. Null on any failure.
N3D_TEXTURE* N3D_LoadBmpTexture(const char* fileName, uint32_t wantedFormat);
N3D_TEXTURE* N3D_LoadPpmTexture(const char* fileName, uint32_t wantedFormat);
N3D_TEXTURE* N3D_LoadTgaTexture(const char* fileName, uint32_t wantedFormat);
