/*
 * Turns the bytes of BMP, TGA and PPM files into N3D_IMAGE records and hands those to the device
 * as textures. A texture loader goes through LoadWith: the whole file is read into memory, one
 * decoder checks the header and copies the pixels out, and CreateFromImage converts them if need
 * be and creates the texture. A decoder that refuses its input prints the reason through Refuse
 * and returns false, and no texture is made. N3D_ReadBmp shares the BMP decoder but stops at the
 * pixels.
 */
#include "engine/image_readers.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/device/device_api.h"
#include "engine/texture.h"
#include "fs/file_api.h"
#include "fs/little_endian.h"
#include "platform/debug_output.h"

namespace {

constexpr size_t kBmpFileHeaderBytes = 14;
constexpr size_t kBmpInfoHeaderBytes = 40;
constexpr size_t kTgaHeaderBytes = 18;
constexpr uint8_t kTgaUncompressedTrueColour = 2;
constexpr uint8_t kTgaTopLeftOrigin = 0x20;
constexpr size_t kPpmLineLimit = 256;
// The largest image file read: far above any texture the game has.
constexpr long kMaxImageFileBytes = 64L << 20;

// Returns false so that a decoder can give its reason and leave in one statement.
bool Refuse(const char* name, const char* why) {
  platform::DebugPrintf("Image \"%s\" not read: %s.\n", name ? name : "", why);
  return false;
}

// The whole file, or false.
bool ReadWholeFile(const char* fileName, std::vector<uint8_t>* bytes) {
  return FileReadWhole(fileName, bytes, kMaxImageFileBytes);
}

// The image's colours converted as the device recommends, then the texture.
N3D_TEXTURE* CreateFromImage(const char* fileName, N3D_IMAGE& image, uint32_t wantedFormat) {
  // Points into image.pixels or, after a conversion, at the converted copy. The copy has to last
  // until N3D_CreateTexture has run, so delete[] comes after it and does nothing when no
  // conversion took place.
  uint8_t* pixels = image.pixels.data();
  uint8_t* converted = nullptr;
  // A wanted format of 0 matches no decoder's format, so the device is asked what it recommends
  // for the file's own one. A 24-bit BMP (format 8) loaded with 8 skips this block; loaded with 0
  // it asks about 8.
  if (image.format != wantedFormat) {
    uint32_t target = N3D_RecommendTextureType(wantedFormat ? wantedFormat : image.format);
    uint32_t format = image.format;
    if (N3D_ConvertPixels(pixels, image.pixels.size(), image.palette, &converted, &format, target)) {
      pixels = converted;
      // An image without a palette may end up in format 2; without this flag its palette would be
      // passed as null below.
      if (format == 2) image.hasPalette = true;
    }
    image.format = format;
  }
  N3D_TEXTURE* texture = nullptr;
  const uint8_t* palette = image.format == 2 && image.hasPalette ? image.palette : nullptr;
  N3D_CreateTexture(&texture, fileName, image.width, image.height, pixels, palette, image.format,
                    image.flip);
  delete[] converted;
  return texture;
}

using Decoder = bool (*)(const uint8_t*, size_t, const char*, N3D_IMAGE*);

N3D_TEXTURE* LoadWith(Decoder decode, const char* fileName, uint32_t wantedFormat) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(fileName, &bytes)) return nullptr;
  N3D_IMAGE image;
  if (!decode(bytes.data(), bytes.size(), fileName, &image)) return nullptr;
  return CreateFromImage(fileName, image, wantedFormat);
}

bool DecodeBmpOnly(const uint8_t* data, size_t size, const char* name, N3D_IMAGE* image) {
  N3D_BMPINFO info;
  return N3D_DecodeBmp(data, size, name, image, &info);
}

// Copies rows of rowBytes from a source whose rows are stride bytes apart.
void CopyRows(const uint8_t* source, size_t stride, size_t rowBytes, uint32_t rows,
              std::vector<uint8_t>* out) {
  out->resize(rowBytes * rows);
  for (uint32_t y = 0; y < rows; ++y)
    std::memcpy(out->data() + y * rowBytes, source + y * stride, rowBytes);
}

}  // namespace

// info is filled before its values are checked, and image may be half filled when the palette or
// pixels are refused, so both count only after true.
bool N3D_DecodeBmp(const uint8_t* data, size_t size, const char* name, N3D_IMAGE* image,
                   N3D_BMPINFO* info) {
  if (size < kBmpFileHeaderBytes + kBmpInfoHeaderBytes) return Refuse(name, "too short");
  if (data[0] != 'B' || data[1] != 'M') return Refuse(name, "no \"BM\" signature");
  const uint32_t dataOffset = GetLe32(data + 10);
  const uint8_t* h = data + kBmpFileHeaderBytes;
  const uint32_t headerSize = GetLe32(h);
  info->width = int32_t(GetLe32(h + 4));
  // A top-down BMP has a negative height. Read as signed it fails the check below, so accepted
  // images are bottom-up and flip is set without a test.
  info->height = int32_t(GetLe32(h + 8));
  info->bitCount = GetLe16(h + 14);
  const uint32_t compression = GetLe32(h + 16);
  info->usedColours = GetLe32(h + 32);
  if (headerSize < kBmpInfoHeaderBytes || headerSize > size) return Refuse(name, "bad header size");
  if (info->width <= 0 || info->height <= 0) return Refuse(name, "bad width or height");
  if (compression != 0) return Refuse(name, "compressed");
  if (info->bitCount != 8 && info->bitCount != 24)
    return Refuse(name, "only 8-bit palettised and 24-bit images are read");

  *image = N3D_IMAGE{};
  image->width = uint32_t(info->width);
  image->height = uint32_t(info->height);
  image->flip = true;
  if (info->bitCount == 8) {
    uint32_t colours = info->usedColours ? info->usedColours : 256;
    if (colours > 256) return Refuse(name, "more than 256 colours");
    // A header longer than 40 bytes is skipped by its own size. With 16 colours and a 40-byte
    // header the palette starts at 54 and ends at 118. Entries past the count stay 0, so a pixel
    // index of 200 still finds a black entry.
    size_t paletteOffset = kBmpFileHeaderBytes + headerSize;
    if (paletteOffset + size_t(colours) * 4 > size) return Refuse(name, "palette cut short");
    for (uint32_t i = 0; i < colours; ++i) {
      const uint8_t* bgr = data + paletteOffset + i * 4;
      image->palette[i * 4 + 0] = bgr[2];
      image->palette[i * 4 + 1] = bgr[1];
      image->palette[i * 4 + 2] = bgr[0];
      image->palette[i * 4 + 3] = 0;
    }
    image->hasPalette = true;
    image->format = 2;
  } else {
    image->format = 8;
  }
  // Every row is padded to a multiple of four bytes.
  const uint64_t rowBytes = uint64_t(image->width) * (info->bitCount / 8);
  // Rounds up to a multiple of four: a 24-bit row of 3 pixels has 9 bytes and a stride of 12.
  // Width and height are below 2^31, so stride * height stays under 2^64.
  const uint64_t stride = (rowBytes + 3) & ~uint64_t(3);
  // The offset is tested first, as size - dataOffset would wrap round if it were larger. The last
  // row's padding must be in the file too.
  if (dataOffset > size || stride * image->height > size - dataOffset)
    return Refuse(name, "pixels cut short");
  CopyRows(data + dataOffset, size_t(stride), size_t(rowBytes), image->height, &image->pixels);
  return true;
}

bool N3D_DecodeTga(const uint8_t* data, size_t size, const char* name, N3D_IMAGE* image) {
  if (size < kTgaHeaderBytes) return Refuse(name, "too short");
  const uint8_t idLength = data[0], colourMapType = data[1], imageType = data[2];
  const uint32_t width = GetLe16(data + 12), height = GetLe16(data + 14);
  const uint8_t depth = data[16], descriptor = data[17];
  if (idLength != 0 || colourMapType != 0 || imageType != kTgaUncompressedTrueColour)
    return Refuse(name, "only uncompressed true-colour images without an id or colour map");
  if (width == 0 || height == 0) return Refuse(name, "bad width or height");
  *image = N3D_IMAGE{};
  uint32_t bytesPerPixel = 0;
  switch (depth) {
    case 15: case 16: image->format = 7; bytesPerPixel = 2; break;
    case 24: image->format = 8; bytesPerPixel = 3; break;
    case 32: image->format = 9; bytesPerPixel = 4; break;
    default: return Refuse(name, "unsupported pixel depth");
  }
  const size_t bytes = size_t(width) * height * bytesPerPixel;
  if (bytes > size - kTgaHeaderBytes) return Refuse(name, "pixels cut short");
  image->width = width;
  image->height = height;
  // With the descriptor bit set the first row is the top one; otherwise the texture creation has
  // to turn the rows round.
  image->flip = !(descriptor & kTgaTopLeftOrigin);
  image->pixels.assign(data + kTgaHeaderBytes, data + kTgaHeaderBytes + bytes);
  // 1-5-5-5 pixels are opaque whatever the file's top bit says.
  if (bytesPerPixel == 2)
    for (size_t i = 1; i < bytes; i += 2) image->pixels[i] |= 0x80;
  return true;
}

// Collects four values (signature, width, height, maximum) line by line; the pixels start at the
// byte after the line holding the fourth. Lines "P6", "640 480" and "255" call for 921600 pixel
// bytes.
bool N3D_DecodePpm(const uint8_t* data, size_t size, const char* name, N3D_IMAGE* image) {
  std::string tokens[4];
  int count = 0;
  size_t position = 0;
  while (count < 4) {
    if (position >= size) return Refuse(name, "header cut short");
    size_t end = position;
    while (end < size && data[end] != '\n') ++end;
    if (end - position > kPpmLineLimit) return Refuse(name, "header line too long");
    std::string line(reinterpret_cast<const char*>(data + position), end - position);
    position = end < size ? end + 1 : end;
    if (!line.empty() && line[0] == '#') continue;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t\n\r", at)) != std::string::npos) {
      size_t stop = line.find_first_of(" \t\n\r", at);
      if (stop == std::string::npos) stop = line.size();
      // The outer loop tests the count only between lines, so a fifth value on the same line is
      // caught here before it is written past the array.
      if (count == 4) return Refuse(name, "too many header values");
      tokens[count++] = line.substr(at, stop - at);
      at = stop;
    }
  }
  if (tokens[0] != "P6") return Refuse(name, "no \"P6\" signature");
  auto number = [](const std::string& text, uint32_t* out) {
    // Nine digits at most keep a value below 10^9, so it fits 32 bits and the 64-bit byte count
    // below cannot overflow.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
      return false;
    *out = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
    return true;
  };
  uint32_t width = 0, height = 0, maximum = 0;
  if (!number(tokens[1], &width) || !number(tokens[2], &height) || width == 0 || height == 0)
    return Refuse(name, "bad width or height");
  if (!number(tokens[3], &maximum) || maximum != 255) return Refuse(name, "maximum is not 255");
  const uint64_t bytes = uint64_t(width) * height * 3;
  if (bytes > size - position) return Refuse(name, "pixels cut short");
  *image = N3D_IMAGE{};
  image->width = width;
  image->height = height;
  image->format = 8;
  image->flip = false;
  image->pixels.resize(size_t(bytes));
  // The file holds red, green, blue; format 8 holds blue, green, red.
  for (size_t i = 0; i < bytes; i += 3) {
    image->pixels[i + 0] = data[position + i + 2];
    image->pixels[i + 1] = data[position + i + 1];
    image->pixels[i + 2] = data[position + i + 0];
  }
  return true;
}

// pixels, palette, format and size are written only on success; info may be changed by a refused
// file as well.
bool N3D_ReadBmp(const char* fileName, std::vector<uint8_t>* pixels, N3D_BMPINFO* info,
                 uint8_t palette[256 * 4], uint32_t* format, uint32_t* size) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(fileName, &bytes)) return Refuse(fileName, "not found");
  N3D_IMAGE image;
  if (!N3D_DecodeBmp(bytes.data(), bytes.size(), fileName, &image, info)) return false;
  *pixels = std::move(image.pixels);
  std::memcpy(palette, image.palette, sizeof image.palette);
  *format = image.format;
  *size = uint32_t(pixels->size());
  return true;
}

N3D_TEXTURE* N3D_LoadBmpTexture(const char* fileName, uint32_t wantedFormat) {
  return LoadWith(DecodeBmpOnly, fileName, wantedFormat);
}

N3D_TEXTURE* N3D_LoadPpmTexture(const char* fileName, uint32_t wantedFormat) {
  return LoadWith(N3D_DecodePpm, fileName, wantedFormat);
}

N3D_TEXTURE* N3D_LoadTgaTexture(const char* fileName, uint32_t wantedFormat) {
  return LoadWith(N3D_DecodeTga, fileName, wantedFormat);
}
