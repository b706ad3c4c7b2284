/*
 * Turns pixels held in memory into the bytes of .bmp, .tga and .ppm files, and puts such bytes on
 * disk. The format writers build a whole file in a string and touch no disk, so a test can read
 * the result directly. Both .bmp writers share one header routine, which runs first because the
 * header states the sizes of the palette and rows that follow. WriteMipFolders joins the two
 * halves: it halves the image step by step, encodes the levels through the writer it is given and
 * stores them.
 */
#include "tools/image_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fs/little_endian.h"

namespace tools {

namespace {

void PutRow(std::string& out, const uint8_t* bytes, size_t count) {
  out.append(reinterpret_cast<const char*>(bytes), count);
}

// paletteEntries is the number of entries really stored and moves the pixel offset;
// colourCountField is only the number written in the header. They differ for a full palette: 256
// entries with a field of 0 put the pixels at 14 + 40 + 1024 = 1078.
void BmpHeaders(std::string& out, uint32_t width, uint32_t height, uint16_t bits,
                uint32_t paletteEntries, uint32_t colourCountField, uint32_t pixelBytes) {
  const uint32_t offset = 14 + 40 + paletteEntries * 4;
  out += "BM";
  PutLe32(out, offset + pixelBytes);
  PutLe32(out, 0);
  PutLe32(out, offset);
  PutLe32(out, 40);
  PutLe32(out, width);
  PutLe32(out, height);
  PutLe16(out, 1);
  PutLe16(out, bits);
  PutLe32(out, 0);  // no compression
  PutLe32(out, pixelBytes);
  PutLe32(out, 2835);
  PutLe32(out, 2835);
  PutLe32(out, colourCountField);
  PutLe32(out, 0);
}

// Rounds up to a multiple of four: 3 pixels of 3 bytes make 9, stored as 12, and 12 stays 12.
uint32_t Stride(uint32_t rowBytes) { return (rowBytes + 3) & ~3u; }

}  // namespace

std::string BmpWrite24(const Image& image) {
  const uint32_t stride = Stride(image.width * 3);
  std::string out;
  BmpHeaders(out, image.width, image.height, 24, 0, 0, stride * image.height);
  // One buffer serves all the rows; the pixel loop never reaches the padding, so it stays zero.
  std::vector<uint8_t> row(stride, 0);
  for (uint32_t y = image.height; y-- > 0;) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const Rgba& c = image.At(x, y);
      row[x * 3 + 0] = c.b;
      row[x * 3 + 1] = c.g;
      row[x * 3 + 2] = c.r;
    }
    PutRow(out, row.data(), row.size());
  }
  return out;
}

std::string BmpWrite8(uint32_t width, uint32_t height, const std::vector<uint8_t>& indices,
                      const std::vector<Rgba>& palette, uint32_t colourCountField) {
  const uint32_t stride = Stride(width);
  const uint32_t entries = colourCountField ? colourCountField : 256;
  std::string out;
  BmpHeaders(out, width, height, 8, entries, colourCountField, stride * height);
  // A short palette is filled up with black, because the pixel offset in the header already counts
  // all the entries.
  for (uint32_t i = 0; i < entries; ++i) {
    Rgba c = i < palette.size() ? palette[i] : Rgba{0, 0, 0, 0};
    out += char(c.b);
    out += char(c.g);
    out += char(c.r);
    out += char(0);
  }
  std::vector<uint8_t> row(stride, 0);
  for (uint32_t y = height; y-- > 0;) {
    for (uint32_t x = 0; x < width; ++x) row[x] = indices[size_t(y) * width + x];
    PutRow(out, row.data(), row.size());
  }
  return out;
}

std::string TgaWrite(const Image& image, int depth, bool topLeft) {
  std::string out;
  out += char(0);  // no image id
  out += char(0);  // no colour map
  out += char(2);  // uncompressed true colour
  out.append(5, '\0');
  PutLe16(out, 0);
  PutLe16(out, 0);
  PutLe16(out, uint16_t(image.width));
  PutLe16(out, uint16_t(image.height));
  out += char(depth);
  // Bit 5 says that the first row is the top one, and the low bits give the number of alpha bits:
  // depth 32 from the top left makes 0x28.
  out += char((topLeft ? 0x20 : 0) | (depth == 32 ? 8 : depth == 16 ? 1 : 0));
  for (uint32_t i = 0; i < image.height; ++i) {
    uint32_t y = topLeft ? i : image.height - 1 - i;
    for (uint32_t x = 0; x < image.width; ++x) {
      const Rgba& c = image.At(x, y);
      if (depth == 15 || depth == 16) {
        // Keeps the top five bits of each colour: red 255, green 128, blue 8 become 31, 16 and 1,
        // so v is 0x7E01, or 0xFE01 at depth 16 with alpha 128 or more.
        uint16_t v = uint16_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3);
        if (depth == 16 && c.a >= 128) v |= 0x8000;
        PutLe16(out, v);
      } else {
        out += char(c.b);
        out += char(c.g);
        out += char(c.r);
        if (depth == 32) out += char(c.a);
      }
    }
  }
  return out;
}

std::string PpmWrite(const Image& image, bool commentBetweenWidthAndHeight) {
  std::string out = "P6\n" + std::to_string(image.width) + "\n";
  if (commentBetweenWidthAndHeight) out += "# made by the data builder\n";
  out += std::to_string(image.height) + "\n255\n";
  for (const Rgba& c : image.pixels) {
    out += char(c.r);
    out += char(c.g);
    out += char(c.b);
  }
  return out;
}

std::vector<Image> MipChain(const Image& image) {
  std::vector<Image> chain;
  const Image* previous = &image;
  // The full-size image is not part of the chain: 8 x 2 gives 4 x 1, 2 x 1 and 1 x 1, and a 1 x 1
  // image gives an empty chain.
  while (previous->width > 1 || previous->height > 1) {
    uint32_t w = std::max(previous->width / 2, 1u), h = std::max(previous->height / 2, 1u);
    Image level(w, h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t sum[4] = {}, n = 0;
        for (uint32_t dy = 0; dy < 2; ++dy)
          for (uint32_t dx = 0; dx < 2; ++dx) {
            // The clamp matters once a side is down to one pixel: that pixel is then counted
            // twice, so n still reaches 4.
            uint32_t sx = std::min(x * 2 + dx, previous->width - 1);
            uint32_t sy = std::min(y * 2 + dy, previous->height - 1);
            const Rgba& c = previous->At(sx, sy);
            sum[0] += c.r, sum[1] += c.g, sum[2] += c.b, sum[3] += c.a, ++n;
          }
        level.At(x, y) = Rgba{uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n),
                              uint8_t(sum[3] / n)};
      }
    chain.push_back(std::move(level));
    // push_back may move the levels in memory, so the pointer is taken again after it.
    previous = &chain.back();
  }
  return chain;
}

bool WriteImageFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(file);
}

bool WriteMipFolders(const std::string& folder, const std::string& fileName, const Image& image,
                     std::string (*writer)(const Image&), int levels) {
  std::vector<Image> chain = MipChain(image);
  int count = std::min({levels, 8, int(chain.size())});
  // Level 1 is chain[0], the first half-size copy. An image without smaller levels writes nothing
  // and still returns true.
  for (int level = 1; level <= count; ++level) {
    std::string dir = folder + "/mipmaps/mm" + std::to_string(level);
    std::error_code error;
    // The error is not looked at here: without the folder, opening the file below fails and the
    // result is false.
    std::filesystem::create_directories(dir, error);
    if (!WriteImageFile(dir + "/" + fileName, writer(chain[size_t(level) - 1]))) return false;
  }
  return true;
}

}  // namespace tools
