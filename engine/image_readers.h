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

// The fields of a .bmp information header, as the file holds them.
struct N3D_BMPINFOHEADER {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};

// Decoders of a file image in memory (the fuzz targets call them directly).
// The name is only for the debugger output.
bool N3D_DecodeBmp(const uint8_t* data, size_t size, const char* name, N3D_IMAGE* image,
                   N3D_BMPINFOHEADER* info);
bool N3D_DecodeTga(const uint8_t* data, size_t size, const char* name, N3D_IMAGE* image);
bool N3D_DecodePpm(const uint8_t* data, size_t size, const char* name, N3D_IMAGE* image);

// Reads a .bmp file: *pixels a new buffer (delete[]) of *size bytes, tight
// rows bottom-up as the file stores them; the palette (256 x R, G, B, 0,
// zero past the used colours) for 8-bit files; *format 2 or 8. Any width
// and height (the start-up picture is not a texture).
bool N3D_ReadBmp(const char* fileName, uint8_t** pixels, N3D_BMPINFOHEADER* info,
                 uint8_t* palette, uint32_t* format, uint32_t* size);

// The readers of N3D_LoadTexture: the file is read, converted towards the
// wanted format as the device recommends, and created as a texture under its
// file name. Null on any failure.
N3D_TEXTURE* N3D_LoadBmpTexture(const char* fileName, uint32_t wantedFormat);
N3D_TEXTURE* N3D_LoadPpmTexture(const char* fileName, uint32_t wantedFormat);
N3D_TEXTURE* N3D_LoadTgaTexture(const char* fileName, uint32_t wantedFormat);
