/*
 * Paints 64 x 64 pictures chosen by texture name. GenerateTexture tries the part after the first
 * underscore, then the whole name, and falls back on a grey check. A picture starts as a flat or
 * grained ground and gets bands, grids or per-pixel patterns laid over it, so later steps cover
 * earlier ones. Random choices come from Noise seeded from the name, and they repeat from run to
 * run as long as the order of draws stays the same.
 */
#include "tools/texture_generator.h"

#include <algorithm>
#include <cstdint>

namespace tools {

namespace {

constexpr uint32_t kSize = 64;

struct Noise {
  uint32_t state;
  // Takes the bits from 16 upwards, because the low bits of a generator that wraps at a power of
  // two repeat after few steps. The spread must be 1 to 256: 0 would divide by zero, and more
  // would not fit the returned byte.
  uint8_t Next(int spread) {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>((state >> 16) % static_cast<uint32_t>(spread));
  }
};

uint32_t Seed(const std::string& name) {
  uint32_t h = 2166136261u;
  // An FNV-1a hash. The cast gives the same result whether char is signed or not, so the pictures
  // do not depend on that.
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

// Snow's blue of 250 with grain +7 becomes 255, where a bare cast would wrap 257 to 1.
uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// A base colour with grain.
Image Grain(const std::string& name, Rgba base, int spread) {
  Image image(kSize, kSize);
  Noise noise{Seed(name)};
  for (auto& p : image.pixels) {
    // One draw shifts all three channels, so grain changes brightness rather than tint. A spread
    // of 24 gives -12 to 11.
    int n = noise.Next(spread) - spread / 2;
    p = {Clamp(base.r + n), Clamp(base.g + n), Clamp(base.b + n), 255};
  }
  return image;
}

// Paints columns x0 up to but not including x1. A period of 0 paints every row; otherwise the
// first "on" rows of each period are painted, so 16 and 8 give rows 0 to 7, 16 to 23 and so on.
void Band(Image& image, uint32_t x0, uint32_t x1, Rgba colour, uint32_t period = 0, uint32_t on = 0) {
  for (uint32_t y = 0; y < image.height; ++y) {
    if (period && (y % period) >= on) continue;
    for (uint32_t x = x0; x < std::min(x1, image.width); ++x) image.At(x, y) = colour;
  }
}

// The step must not be 0, or the loop would never advance; Columns needs the same. Row 0 is
// included, so 21 paints rows 0, 21, 42 and 63.
void Rows(Image& image, uint32_t every, Rgba colour) {
  for (uint32_t y = 0; y < image.height; y += every)
    for (uint32_t x = 0; x < image.width; ++x) image.At(x, y) = colour;
}

void Columns(Image& image, uint32_t every, Rgba colour) {
  for (uint32_t x = 0; x < image.width; x += every)
    for (uint32_t y = 0; y < image.height; ++y) image.At(x, y) = colour;
}

// Windows of a building: a grid of lit and dark panes.
void Windows(Image& image, const std::string& name, Rgba lit, Rgba dark) {
  // The building's grain is seeded from the same name; the changed seed keeps the choice of lit
  // panes from replaying the grain's draws.
  Noise noise{Seed(name) ^ 0x9E3779B9u};
  // Panes of 6 pixels with gaps of 4. The bound keeps them inside the picture: at 64 pixels the
  // last starts at 54 and ends at 59.
  for (uint32_t by = 4; by + 6 < image.height; by += 10)
    for (uint32_t bx = 4; bx + 6 < image.width; bx += 10) {
      Rgba c = noise.Next(3) ? dark : lit;
      for (uint32_t y = by; y < by + 6; ++y)
        for (uint32_t x = bx; x < bx + 6; ++x) image.At(x, y) = c;
    }
}

}  // namespace

Image GenerateTexture(const std::string& name, int styleIndex) {
  const std::string world = name.substr(0, name.find('_'));
  const std::string part = name.find('_') == std::string::npos ? name : name.substr(name.find('_') + 1);
  auto road = [&](Rgba base, Rgba line, Rgba edge) {
    Image image = Grain(name, base, 24);
    Band(image, 0, 3, edge);
    Band(image, kSize - 3, kSize, edge);
    Band(image, kSize / 2 - 1, kSize / 2 + 1, line, 16, 8);  // the dashed centre line
    return image;
  };
  // A road for a world outside these four matches no later branch and ends as the grey check.
  if (part == "road.bmp") {
    if (world == "city") return road({70, 70, 75, 255}, {230, 230, 230, 255}, {200, 40, 40, 255});
    if (world == "pole") return road({170, 185, 200, 255}, {40, 90, 200, 255}, {250, 250, 255, 255});
    if (world == "keys") return road({95, 90, 85, 255}, {250, 220, 60, 255}, {240, 240, 230, 255});
    if (world == "moon") return road({110, 100, 95, 255}, {255, 140, 40, 255}, {200, 200, 210, 255});
  }
  if (part == "wall.bmp") {
    Rgba a = world == "city" ? Rgba{200, 40, 40, 255} : world == "pole" ? Rgba{40, 90, 200, 255}
                             : world == "keys" ? Rgba{250, 250, 250, 255} : Rgba{255, 140, 40, 255};
    Rgba b = world == "keys" ? Rgba{30, 140, 160, 255} : Rgba{235, 235, 235, 255};
    Image image(kSize, kSize, a);
    // The sum x + y is constant along a diagonal, so this gives slanting stripes 8 pixels wide.
    // They repeat every 16, which divides 64, so they meet across the picture's edges.
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x)
        if (((x + y) / 8) % 2) image.At(x, y) = b;
    return image;
  }
  if (part == "pavement.bmp") {
    Image image = Grain(name, {150, 150, 145, 255}, 20);
    Rows(image, 16, {110, 110, 105, 255});
    Columns(image, 16, {110, 110, 105, 255});
    return image;
  }
  if (part == "snow.bmp") return Grain(name, {235, 240, 250, 255}, 16);
  if (part == "sand.bmp") return Grain(name, {220, 200, 150, 255}, 30);
  if (part == "dust.bmp") return Grain(name, {120, 110, 105, 255}, 40);
  if (part == "building.bmp") {
    Image image = Grain(name, {90, 95, 110, 255}, 12);
    Windows(image, name, {250, 230, 150, 255}, {40, 50, 70, 255});
    return image;
  }
  if (part == "ice.bmp") {
    Image image = Grain(name, {180, 220, 245, 255}, 30);
    Rows(image, 21, {230, 245, 255, 255});
    return image;
  }
  if (part == "palm.bmp") {
    Image image = Grain(name, {60, 140, 60, 255}, 40);
    Rows(image, 8, {110, 80, 40, 255});
    return image;
  }
  if (part == "rock.bmp") return Grain(name, {130, 90, 70, 255}, 60);
  // The trackside effects' textures.
  if (name == "m_window1.bmp") {
    // A curtain wall of blue-grey glass panes between light mullions, a few
    // lit.
    Image image(kSize, kSize, {165, 170, 180, 255});
    Noise noise{Seed(name)};
    for (uint32_t by = 1; by < kSize; by += 8)
      for (uint32_t bx = 1; bx < kSize; bx += 8) {
        const Rgba pane = noise.Next(5) ? Rgba{55, 75, 105, 255} : Rgba{230, 205, 130, 255};
        for (uint32_t y = by; y < by + 6; ++y)
          for (uint32_t x = bx; x < bx + 6; ++x) image.At(x, y) = pane;
      }
    return image;
  }
  if (name == "aWallGlow.bmp" || name == "city_neon.bmp") {
    // Glowing strokes on black, for adding to the frame: the energy
    // fence's bands and chevrons, the billboard's frame and blocks.
    const bool fence = name == "aWallGlow.bmp";
    const Rgba glow = fence ? Rgba{80, 230, 255, 255} : Rgba{255, 60, 200, 255};
    const Rgba second = fence ? Rgba{30, 120, 220, 255} : Rgba{60, 230, 255, 255};
    Image image(kSize, kSize, {0, 0, 0, 255});
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        if (fence) {
          // The row offset grows down to the middle and shrinks below it, which folds slanting
          // bands into chevrons. Rows 10 and 54 both have offset 10, so both light columns 22 to
          // 27 and 54 to 59.
          const uint32_t chevron = (x + (y < kSize / 2 ? y : kSize - y)) % 32;
          if (y < 4 || y >= kSize - 4) image.At(x, y) = glow;
          else if (chevron < 6) image.At(x, y) = second;
        } else {
          const bool frame = x < 3 || y < 3 || x >= kSize - 3 || y >= kSize - 3;
          // Gives columns 10 to 19, 30 to 39 and 50 to 55; the last block is cut short by the
          // right margin.
          const bool block = y >= 20 && y < 44 && (x / 10) % 2 == 1 && x >= 8 && x < kSize - 8;
          if (frame) image.At(x, y) = glow;
          else if (block) image.At(x, y) = second;
        }
      }
    return image;
  }
  if (name == "city_ticker.bmp") {
    // Amber dot letters running along a dark band.
    Image image(kSize, kSize, {15, 15, 20, 255});
    Noise noise{Seed(name)};
    // Dots are 2 x 2 pixels on a 3-pixel step, leaving a dark pixel between neighbours. The last
    // column starts at 62 and so just fits.
    for (uint32_t x = 2; x < kSize; x += 3)
      for (uint32_t y = 20; y < 44; y += 3)
        if (noise.Next(3) == 0)
          for (uint32_t k = 0; k < 4; ++k) image.At(x + k % 2, y + k / 2) = {255, 180, 40, 255};
    return image;
  }
  if (name == "pole_icewall.tga") {
    // Pale ice, seen through; its streaks less so.
    Image image = Grain(name, {190, 225, 245, 255}, 30);
    // Runs after Grain, which sets alpha to 255. Streaks cover 3 of every 13 steps: at x 0, row 6
    // gives 12 and alpha 120, row 7 gives 1 and alpha 210.
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) image.At(x, y).a = ((x + 2 * y) % 13 < 3) ? 210 : 120;
    return image;
  }
  if (name == "keys_cliff.bmp") return Grain(name, {125, 110, 95, 255}, 50);
  if (name == "keys_water.bmp") {
    // Falling water: blue with white streaks down it.
    Image image = Grain(name, {50, 120, 190, 255}, 30);
    Noise noise{Seed(name) ^ 0x5A5A5A5Au};
    for (uint32_t x = 0; x < kSize; x += 4) {
      // The start is drawn before the length, 8 to 31 rows; swapping the draws would change the
      // picture.
      const uint32_t start = noise.Next(kSize), length = 8 + noise.Next(24);
      // The row wraps, so a streak leaving the bottom goes on at the top. Each row shifts by 0 or
      // 1 column, reaching column 61 at most.
      for (uint32_t k = 0; k < length; ++k) image.At(x + noise.Next(2), (start + k) % kSize) = {225, 240, 250, 255};
    }
    return image;
  }
  if (name == "keys_flag.bmp") {
    Image image(kSize, kSize, {230, 40, 40, 255});
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x)
        if ((y / 8) % 2) image.At(x, y) = {250, 210, 40, 255};
    return image;
  }
  if (name == "keys_banner.bmp") {
    // A chequered band between white borders.
    Image image(kSize, kSize, {250, 250, 250, 255});
    for (uint32_t y = 8; y < kSize - 8; ++y)
      for (uint32_t x = 0; x < kSize; ++x)
        if (((x / 8) + (y / 8)) % 2) image.At(x, y) = {20, 20, 20, 255};
    return image;
  }
  if (name == "keys_start.bmp") {
    // The rotating start sign: a chequered field in a red frame.
    Image image(kSize, kSize, {20, 20, 20, 255});
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const bool frame = x < 4 || y < 4 || x >= kSize - 4 || y >= kSize - 4;
        if (frame) image.At(x, y) = {220, 30, 30, 255};
        else if (((x / 7) + (y / 7)) % 2) image.At(x, y) = {245, 245, 245, 255};
      }
    return image;
  }
  if (name == "carbody.bmp") {
    // Light paint that the game's colour tint shows through, with a
    // stripe of the style.
    Image image = Grain(name + std::to_string(styleIndex), {215, 215, 215, 255}, 10);
    // Styles 0 to 3 put the stripe at columns 8, 18, 28 and 38.
    uint32_t stripe = 8 + 10 * static_cast<uint32_t>(styleIndex % 4);
    Band(image, stripe, stripe + 6, {60, 60, 60, 255});
    Rows(image, 32, {90, 90, 90, 255});
    return image;
  }
  if (name == "tyre.bmp") {
    Image image = Grain(name, {30, 30, 32, 255}, 10);
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x)
        if ((x / 4 + (y / 16) % 2) % 2 == 0) image.At(x, y) = {45, 45, 48, 255};
    return image;
  }
  Image image(kSize, kSize);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      uint8_t v = ((x / 8 + y / 8) % 2) ? 160 : 96;
      image.At(x, y) = {v, v, v, 255};
    }
  return image;
}

std::vector<std::string> WorldTextureNames(int circuit) {
  static const char* const kWorlds[4] = {"city", "pole", "keys", "moon"};
  static const char* const kVerges[4] = {"pavement", "snow", "sand", "dust"};
  static const char* const kScenery[4] = {"building", "ice", "palm", "rock"};
  // A circuit outside 0..3 takes the nearest world's names instead of reading past the tables.
  int c = std::clamp(circuit, 0, 3);
  std::string w = kWorlds[c];
  std::vector<std::string> names = {w + "_road.bmp", w + "_wall.bmp", w + "_" + kVerges[c] + ".bmp",
                                    w + "_" + kScenery[c] + ".bmp"};
  // The trackside effects' (see track_features.h).
  static const std::vector<std::string> kEffects[4] = {{"m_window1.bmp", "city_neon.bmp", "city_ticker.bmp"},
                                                       {"pole_icewall.tga"},
                                                       {"keys_cliff.bmp", "keys_water.bmp", "keys_flag.bmp",
                                                        "keys_banner.bmp"},
                                                       {"aWallGlow.bmp", "m_window1.bmp"}};
  names.insert(names.end(), kEffects[c].begin(), kEffects[c].end());
  return names;
}

}  // namespace tools
