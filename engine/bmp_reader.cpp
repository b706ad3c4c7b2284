/*
 * Loads a whole bitmap file into memory, checks its headers against the bytes really read, then
 * copies out palette and pixels. The checks run in order of dependence: signature and minimum
 * length first, then size and kind, then palette and pixel extents, so each read rests on an
 * earlier test. Pixels, info, format and size are written only once all of them pass.
 */
#include "engine/bmp_reader.h"

#include <cstring>

#include "fs/file_api.h"
#include "platform/debug_output.h"

// The least the start-up picture needs until the texture readers come: 8-
// and 24-bit uncompressed files.
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr int32_t kMaxSide = 8192;

// Assembling the value byte by byte works on any host byte order and at unaligned offsets.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool Fail(const char* fileName, const char* why) {
  platform::DebugPrintf("Bitmap %s: %s\n", fileName, why);
  return false;
}

}  // namespace

bool N3D_ReadBmp(const char* fileName, std::vector<uint8_t>* pixels, N3D_BMPINFO* info,
                 uint8_t palette[256 * 4], uint32_t* format, uint32_t* size) {
  Stream* stream = FileOpen(fileName);
  if (!stream) return Fail(fileName, "not found");
  std::vector<uint8_t> file;
  long length = stream->Size();
  // A file that is empty or of 64 MiB and more leaves the buffer empty, and the signature test
  // then rejects it.
  if (length > 0 && length < (64l << 20)) {
    file.resize(static_cast<size_t>(length));
    // The second resize cuts the buffer to the count FileRead returned, so later bounds checks use
    // that and not the reported length.
    file.resize(FileRead(file.data(), 1, file.size(), stream));
  }
  FileClose(stream);
  if (file.size() < kFileHeaderBytes + kInfoHeaderBytes || file[0] != 'B' || file[1] != 'M')
    return Fail(fileName, "not a bitmap");

  const uint8_t* header = file.data() + kFileHeaderBytes;
  uint32_t dataOffset = Le32(file.data() + 10);
  uint32_t headerSize = Le32(header);
  int32_t width = static_cast<int32_t>(Le32(header + 4));
  int32_t height = static_cast<int32_t>(Le32(header + 8));
  uint16_t bits = Le16(header + 14);
  uint32_t compression = Le32(header + 16);
  uint32_t usedColours = Le32(header + 32);
  // A negative height, which marks top-down rows in this format, is refused here too.
  if (headerSize < kInfoHeaderBytes || width <= 0 || height <= 0 || width > kMaxSide ||
      height > kMaxSide)
    return Fail(fileName, "bad size");
  if (compression != 0 || (bits != 8 && bits != 24)) return Fail(fileName, "unsupported kind");

  // Clearing comes before the bit-depth test, so a 24-bit file also returns a defined, all-zero
  // palette.
  std::memset(palette, 0, 256 * 4);
  if (bits == 8) {
    // A count of zero means the full 256 entries; info still reports the stored zero.
    uint32_t colours = usedColours ? usedColours : 256;
    size_t table = kFileHeaderBytes + headerSize;
    if (colours > 256 || table + size_t(colours) * 4 > file.size())
      return Fail(fileName, "bad palette");
    for (uint32_t i = 0; i < colours; ++i) {
      const uint8_t* entry = file.data() + table + i * 4;
      palette[i * 4 + 0] = entry[2];
      palette[i * 4 + 1] = entry[1];
      palette[i * 4 + 2] = entry[0];
      palette[i * 4 + 3] = 0;
    }
  }

  size_t pixelBytes = bits / 8;
  size_t rowBytes = size_t(width) * pixelBytes;
  // Stored rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes and a stride of 16.
  size_t stride = (rowBytes + 3) & ~size_t(3);
  // Dividing by the stride avoids multiplying it by the height, and requires the last row's
  // padding to be present as well.
  if (dataOffset > file.size() || (file.size() - dataOffset) / stride < size_t(height))
    return Fail(fileName, "truncated");
  pixels->resize(rowBytes * size_t(height));
  for (int32_t row = 0; row < height; ++row)
    std::memcpy(pixels->data() + size_t(row) * rowBytes, file.data() + dataOffset + row * stride,
                rowBytes);
  info->width = width;
  info->height = height;
  info->bitCount = bits;
  info->usedColours = usedColours;
  *format = bits == 8 ? kBmpFormatPalette8 : kBmpFormatRgb24;
  *size = static_cast<uint32_t>(pixels->size());
  return true;
}
