// Seeds of the texture image readers: small files of every kind the data
// builder writes.
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "tools/image_writer.h"

namespace {

tools::Image Picture() {
  // Eight pixels, opaque except for the two set below, whose alphas of 128 and 0 give writers that
  // keep alpha more than one value.
  tools::Image image(4, 2, {10, 20, 30, 255});
  image.At(1, 0) = {255, 0, 0, 128};
  image.At(3, 1) = {0, 0, 255, 0};
  return image;
}

std::vector<std::string> BmpSeeds() {
  // One index for each pixel of the 4 by 2 image; all stay below 4, the number of palette entries.
  std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0};
  std::vector<tools::Rgba> palette = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
  // The image one pixel wide has 3-byte rows, which BMP pads to 4; Picture's 12-byte rows need no
  // padding.
  return {tools::BmpWrite24(Picture()), tools::BmpWrite24(tools::Image(1, 3)),
          tools::BmpWrite8(4, 2, indices, palette, 4), tools::BmpWrite8(4, 2, indices, palette, 0)};
}

std::vector<std::string> TgaSeeds() {
  std::vector<std::string> seeds;
  // Four depths in both row orders give eight seeds.
  for (int depth : {15, 16, 24, 32})
    for (bool top : {false, true}) seeds.push_back(tools::TgaWrite(Picture(), depth, top));
  return seeds;
}

std::vector<std::string> PpmSeeds() {
  return {tools::PpmWrite(Picture()), tools::PpmWrite(Picture(), true)};
}

FuzzSeeds bmpSeeds("fuzz_image_bmp", BmpSeeds);
FuzzSeeds tgaSeeds("fuzz_image_tga", TgaSeeds);
FuzzSeeds ppmSeeds("fuzz_image_ppm", PpmSeeds);

}  // namespace
