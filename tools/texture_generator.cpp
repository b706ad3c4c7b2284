#include "tools/texture_generator.h"

#include <algorithm>
#include <cstdint>

namespace tools {

namespace {

constexpr uint32_t kSize = 64;

struct Noise {
  uint32_t state;
  uint8_t Next(int spread) {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>((state >> 16) % static_cast<uint32_t>(spread));
  }
};

uint32_t Seed(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// A base colour with grain.
Image Grain(const std::string& name, Rgba base, int spread) {
  Image image(kSize, kSize);
  Noise noise{Seed(name)};
  for (auto& p : image.pixels) {
    int n = noise.Next(spread) - spread / 2;
    p = {Clamp(base.r + n), Clamp(base.g + n), Clamp(base.b + n), 255};
  }
  return image;
}

void Band(Image& image, uint32_t x0, uint32_t x1, Rgba colour, uint32_t period = 0, uint32_t on = 0) {
  for (uint32_t y = 0; y < image.height; ++y) {
    if (period && (y % period) >= on) continue;
    for (uint32_t x = x0; x < std::min(x1, image.width); ++x) image.At(x, y) = colour;
  }
}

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
  Noise noise{Seed(name) ^ 0x9E3779B9u};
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
  if (name == "carbody.bmp") {
    // Light paint that the game's colour tint shows through, with a
    // stripe of the style.
    Image image = Grain(name + std::to_string(styleIndex), {215, 215, 215, 255}, 10);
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
  int c = std::clamp(circuit, 0, 3);
  std::string w = kWorlds[c];
  return {w + "_road.bmp", w + "_wall.bmp", w + "_" + kVerges[c] + ".bmp", w + "_" + kScenery[c] + ".bmp"};
}

}  // namespace tools
