// Textures: images the device library draws with. Loaded by file name from
// .bmp, .tga and .ppm files, converted to the pixel format the device
// recommends, with optional smaller copies for mip levels from "mipmaps\mmN\"
// folders beside the file, shared by name (without regard to case) with a
// reference count. Palettes of 8-bit textures sit in a shared table, so one
// palette change reaches every texture that uses it. Window thread only.
//
// Colour byte order, the same for every reader: format 8 holds the bytes
// blue, green, red and format 9 blue, green, red, alpha (the order .bmp and
// .tga files store them; .ppm pixels are turned round on reading); palette
// entries are red, green, blue, 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/device/n3d_device.h"

// Flag bits of N3D_TEXTURE.flags.
constexpr uint32_t kTextureCreated = 0x1;
constexpr uint32_t kTexturePalettised = 0x4;
constexpr uint32_t kTextureColourKey = 0x8;
constexpr uint32_t kTextureHasMips = 0x10;
constexpr uint32_t kTextureOwnsPixels = 0x40;
constexpr uint32_t kTextureSharesPixels = 0x80;
constexpr uint32_t kTextureHasAlpha = 0x400;

// Entries of the shared palette table.
constexpr int kPaletteTableSize = 1024;
// Bytes of one palette: 256 entries of 4 bytes.
constexpr size_t kPaletteBytes = 256 * 4;

// Bits of storage per pixel of a format (0 for an unknown one), and whether
// the format has alpha.
uint32_t N3D_TextureFormatBits(uint32_t format);
bool N3D_TextureFormatHasAlpha(uint32_t format);

// A texture already loaded under the name (any case) gets one more
// reference. Otherwise the ending ".bmp", ".ppm" or ".tga" (any case)
// chooses the reader, the image is read, converted and created, and its mip
// levels are looked for. False (out null) for any other ending, a missing
// or bad file, or a size that is not a power of two. The fourth argument is
// not used.
bool N3D_LoadTexture(N3D_TEXTURE** out, const char* fileName, uint32_t wantedFormat,
                     uint32_t unused);
// A texture of the name already in the pool is returned with one more
// reference, so each owner's release is balanced. Otherwise width and height
// must be powers of two; the record enters the pool (count 1) and the device
// is told at once; then a palette (format 2, shared in the table when an
// identical one is there), the format, size, a copy of the name and a copy
// of the pixels (rows reversed with flip; none given: left zero). False when
// the size is not a power of two, the format unknown, or the pool or the
// palette table is full.
bool N3D_CreateTexture(N3D_TEXTURE** out, const char* name, uint32_t width, uint32_t height,
                       const void* pixels, const uint8_t* palette, uint32_t format, bool flip);
// Drops one reference; the last one deletes the texture in the device and
// frees its pixels (when owned), mip levels, name and record. A clone gives
// back its reference on its source. The palette stays in the table. False
// for null or a texture that is no longer in the pool (already released:
// nothing is touched).
bool N3D_ReleaseTexture(N3D_TEXTURE* texture);
// Every clone and every pool texture whatever its count; then every palette
// of the table. True.
bool N3D_ReleaseAllTextures();
// A copy of a palettised texture sharing its pixels, name and mip levels,
// with a palette of its own (always a new table entry holding a copy of the
// source's palette). Both entries take value1 and value2. The clone holds one
// reference on its source; it is not in the pool, and the device meets it
// when it is first made current. False for a texture without a palette or a
// full palette table.
bool N3D_CloneTextureWithPalette(N3D_TEXTURE** out, N3D_TEXTURE* texture, uint32_t value1,
                                 uint32_t value2);
// on: the key is stored, flag 0x8 set and the device told; off: flag cleared.
bool N3D_SetTextureColourKey(N3D_TEXTURE* texture, const float rgba[4], bool on);
// The device takes the texture's changed pixels.
void N3D_ReloadTexture(N3D_TEXTURE* texture);
// Copies 256 colours into the texture's palette-table entry and has the
// device reload it. False for a texture without one.
bool N3D_SetTexturePalette(N3D_TEXTURE* texture, const uint8_t colours[kPaletteBytes]);
// Makes every referenced texture current once so the device holds them all.
// False when the device has no SetCurrentTexture.
bool N3D_PreloadTextures();

// The shared palette table.
int N3D_PaletteTableCount();
N3D_PALETTEENTRY* N3D_PaletteTableEntry(int index);

// Converts pixels of format *format into target. False, with nothing
// allocated, when the format is 0, equal to the target, the target is 13 or
// more, or the pair has no conversion. 2 -> 3 converts in place, sets
// *format to 3 and is false (no new buffer). Otherwise *out is a new buffer
// (delete[]) and *format the target. From format 8 to 2 the palette is
// written (kPaletteBytes bytes).
bool N3D_ConvertPixels(void* pixels, size_t size, uint8_t* palette, uint8_t** out,
                       uint32_t* format, uint32_t target);
