// Texture image files for the data builder and the readers' tests: .bmp
// (8-bit palettised and 24-bit), .tga (15, 16, 24 and 32 bits, either
// origin), binary .ppm, and the smaller copies of a texture in its
// "mipmaps/mmN/" folders. Images are given top row first as red, green,
// blue, alpha; each writer stores them in its format's own order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct Rgba {
  uint8_t r, g, b, a;
};

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Rgba> pixels;  // rows top to bottom

  Image() = default;
  Image(uint32_t w, uint32_t h, Rgba fill = {0, 0, 0, 255})
      : width(w), height(h), pixels(size_t(w) * h, fill) {}
  Rgba& At(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
  const Rgba& At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// 24 bits: blue, green, red, rows bottom-up, each padded to four bytes.
std::string BmpWrite24(const Image& image);
// 8 bits: indices (top row first) into a palette of colourCount entries
// (alpha unused; 0 writes the used-colour count as 0, meaning 256).
std::string BmpWrite8(uint32_t width, uint32_t height, const std::vector<uint8_t>& indices,
                      const std::vector<Rgba>& palette, uint32_t colourCountField);
// depth 15 or 16 (1-5-5-5, the top bit from alpha), 24 or 32 (blue, green,
// red[, alpha]); topLeft sets the top-left origin bit, else rows go bottom-up.
std::string TgaWrite(const Image& image, int depth, bool topLeft);
// "P6", optionally a comment line after the width, maximum 255.
std::string PpmWrite(const Image& image, bool commentBetweenWidthAndHeight = false);

// Each level a box-filtered half of the one before, down to 1 x 1.
std::vector<Image> MipChain(const Image& image);

bool WriteImageFile(const std::string& path, const std::string& bytes);
// Writes levels 1.. of the chain as "<folder>/mipmaps/mm<L>/<fileName>" with
// the writer given (a writer of the texture's own format). levels limits the
// count (at most 8); false when a file cannot be written.
bool WriteMipFolders(const std::string& folder, const std::string& fileName, const Image& image,
                     std::string (*writer)(const Image&), int levels = 8);

}  // namespace tools
