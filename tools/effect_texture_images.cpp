#include "tools/effect_texture_images.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace tools {

uint32_t PictureNameHash(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

bool WritePictureFile(const std::filesystem::path& file, const std::string& bytes, std::string* problem) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error || !WriteImageFile(file.string(), bytes)) {
    *problem = "cannot write " + file.string();
    return false;
  }
  return true;
}

std::filesystem::path PictureFolder(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::path path = folder;
  size_t start = 0;
  for (size_t slash = name.find('\\'); slash != std::string::npos; slash = name.find('\\', start)) {
    path /= name.substr(start, slash - start);
    start = slash + 1;
  }
  return path;
}

std::string PictureLeaf(const std::string& name) {
  const size_t slash = name.rfind('\\');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

namespace {

constexpr uint32_t kSize = 32;

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The keyed variant's colour of a pixel: green wherever the picture is faint.
Rgba KeyedColour(const Rgba& p) { return p.a < 96 ? Rgba{0, 255, 0, 255} : Rgba{p.r, p.g, p.b, 255}; }

// The car looks whose palettes the game turns on a palettised device (the
// shield's pulse shifts its palette, the stealth and antimatter looks are
// palette clones of the shield) come with a palette: each pixel's index is
// its strength, and the palette maps it to the colour the true-colour
// variant has there, so both draw the same.
bool HasPalette(const std::string& name) { return name == "Shield" || name == "Stealth" || name == "Antimatter"; }

std::string PalettedBmp(const Image& picture, bool keyed) {
  std::vector<uint8_t> indices(picture.pixels.size());
  for (size_t i = 0; i < picture.pixels.size(); ++i) indices[i] = picture.pixels[i].a;
  // The picture is one colour throughout; only its strength varies.
  const Rgba colour = picture.pixels.empty() ? Rgba{} : picture.pixels[0];
  std::vector<Rgba> palette(256);
  for (int k = 0; k < 256; ++k) {
    const Rgba at{colour.r, colour.g, colour.b, static_cast<uint8_t>(k)};
    palette[size_t(k)] = keyed ? KeyedColour(at) : PlainVariant("", Image(1, 1, at)).pixels[0];
  }
  return BmpWrite8(picture.width, picture.height, indices, palette, 0);
}

// The three variants of a picture: plain, keyed and with alpha.
bool WriteVariants(const std::filesystem::path& folder, const std::string& name, const Image& picture,
                   std::string* problem) {
  std::string plain, keyed;
  if (HasPalette(name)) {
    plain = PalettedBmp(picture, false);
    keyed = PalettedBmp(picture, true);
  } else {
    Image key = picture;
    for (size_t i = 0; i < picture.pixels.size(); ++i) key.pixels[i] = KeyedColour(picture.pixels[i]);
    plain = BmpWrite24(PlainVariant(name, picture));
    keyed = BmpWrite24(key);
  }
  return WritePictureFile(folder / (name + ".bmp"), plain, problem) &&
         WritePictureFile(folder / (name + "_ck.bmp"), keyed, problem) &&
         WritePictureFile(folder / (name + "_alpha.tga"), TgaWrite(picture, 32, false), problem);
}

}  // namespace

Image PlainVariant(const std::string& name, const Image& picture) {
  const int ground = name == "crater" || name == "skid" ? 255 : 0;
  Image plain = picture;
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const Rgba& p = picture.pixels[i];
    const auto mix = [&p, ground](uint8_t c) { return static_cast<uint8_t>(ground + (c - ground) * p.a / 255); };
    plain.pixels[i] = Rgba{mix(p.r), mix(p.g), mix(p.b), 255};
  }
  return plain;
}

std::vector<std::string> EffectTextureNames() {
  return {"smoke",        "spark",       "skid",        "fullspark",   "halo",         "laser",
          "burst5",       "crater",      "laserHead",   "heatSeek2",   "blob",         "heatSeekStreak2",
          "craprays",     "pod",         "pyro2",       "CarEnvelope", "CBombShad",    "CBombFlare",
          "flare",        "spark2",      "fragment",    "plascan2",    "plascan2_length", "elec3",
          "arc",          "bluetrail2",  "launch3",     "lightEffect", "shadow",       "Shield",
          "Stealth",      "Antimatter",  "deRes",       "stealthDeRes", "HUD\\mystery", "HUD\\guided2",
          "HUD\\seeker2", "HUD\\torpedo2", "HUD\\antimat", "HUD\\shield", "HUD\\stealth", "HUD\\cluster2",
          "HUD\\fix2",    "HUD\\nitro2"};
}

std::vector<std::string> TrackEffectTextureNames() { return {"steam", "snow", "spray", "beacon"}; }

Image EffectPicture(const std::string& name) {
  if (name == "beacon") {
    // Each frame a round glow, brighter and wider than the one before.
    Image strip(kSize, kSize * kBeaconFrames);
    for (int f = 0; f < kBeaconFrames; ++f)
      for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
          const float dx = (x + 0.5f) / kSize * 2 - 1, dy = (y + 0.5f) / kSize * 2 - 1;
          const float reach = 0.4f + 0.6f * float(f + 1) / kBeaconFrames;
          const float strength = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / reach) * (0.4f + 0.2f * f);
          strip.At(x, uint32_t(f) * kSize + y) = Rgba{255, 255, 255, static_cast<uint8_t>(std::lround(strength * 255))};
        }
    return strip;
  }
  const uint32_t h = PictureNameHash(name);
  Rgba colour{static_cast<uint8_t>(120 + h % 136), static_cast<uint8_t>(120 + (h >> 8) % 136),
              static_cast<uint8_t>(120 + (h >> 16) % 136), 255};
  if (Contains(name, "smoke") || Contains(name, "shadow") || Contains(name, "crater") || Contains(name, "Shad"))
    colour = Rgba{40, 40, 40, 255};
  // The tracks' steam and snow are white, the waterfall's spray pale blue.
  if (name == "steam" || name == "snow") colour = Rgba{235, 235, 240, 255};
  if (name == "spray") colour = Rgba{190, 220, 245, 255};
  // A tyre mark: a grey band along the strip (v runs across a ribbon) that
  // at most halves the track under it.
  const bool tyre = Contains(name, "skid");
  if (tyre) colour = Rgba{128, 128, 128, 255};
  const bool streak = Contains(name, "laser") || Contains(name, "Streak") || Contains(name, "trail") ||
                      Contains(name, "length");
  const bool icon = Contains(name, "HUD");
  Image image(kSize, kSize);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      const float dx = (x + 0.5f) / kSize * 2 - 1, dy = (y + 0.5f) / kSize * 2 - 1;
      float strength;
      if (icon) {
        // A framed square with a diamond in it.
        const bool frame = std::max(std::fabs(dx), std::fabs(dy)) > 0.8f;
        const bool diamond = std::fabs(dx) + std::fabs(dy) < 0.55f;
        strength = frame || diamond ? 1.0f : 0.25f;
      } else if (streak || tyre) {
        strength = std::max(0.0f, 1.0f - std::fabs(tyre ? dy : dx) * 1.6f);
      } else {
        strength = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
      }
      image.At(x, y) = Rgba{colour.r, colour.g, colour.b, static_cast<uint8_t>(std::lround(strength * 255))};
    }
  return image;
}

std::vector<std::string> HudPictureNames() {
  return {"HUD\\guided",  "HUD\\seeker", "HUD\\torpedo", "HUD\\cluster", "HUD\\fix", "HUD\\nitro",
          "UserInterface\\logos\\bc_logo", "UserInterface\\logos\\sponsor_global",
          // The edition badge of the title, pause and record pages, and the
          // game-over roulette's two pictures of each kind.
          "UserInterface\\logos\\bc_badge", "UserInterface\\GOver_0", "UserInterface\\GOver_1",
          "UserInterface\\Destroy_0", "UserInterface\\Destroy_1"};
}

Image LogoPicture(const std::string& name) {
  // A wide banner: a bright frame around a band of the name's colour.
  const uint32_t h = PictureNameHash(name);
  Image image(128, 64);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const bool frame = x < 4 || y < 4 || x >= image.width - 4 || y >= image.height - 4;
      const bool band = y >= 24 && y < 40 && x >= 12 && x < image.width - 12;
      image.At(x, y) = frame ? Rgba{240, 240, 240, 255}
                       : band ? Rgba{static_cast<uint8_t>(80 + h % 176), static_cast<uint8_t>(80 + (h >> 8) % 176),
                                     static_cast<uint8_t>(80 + (h >> 16) % 176), 255}
                              : Rgba{20, 20, 40, 200};
    }
  return image;
}

Image CarPreviewMapPicture() {
  // A light cyan sky over orange ground, a white horizon between.
  Image image(64, 64);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const float t = float(y) / float(image.height - 1);
      Rgba p;
      if (y >= 30 && y < 34)
        p = Rgba{250, 250, 250, 255};
      else if (y < 30)
        p = Rgba{static_cast<uint8_t>(90 + 60 * t), static_cast<uint8_t>(200 + 30 * t), 240, 255};
      else
        p = Rgba{static_cast<uint8_t>(240 - 60 * t), static_cast<uint8_t>(140 - 40 * t), 30, 255};
      image.At(x, y) = p;
    }
  return image;
}

bool WriteEffectTextures(const std::string& gameFolder, std::string* problem) {
  const std::filesystem::path root = std::filesystem::path(gameFolder) / "Data";
  for (const std::string& name : EffectTextureNames())
    if (!WriteVariants(PictureFolder(root / "textures", name), PictureLeaf(name), EffectPicture(name), problem)) return false;
  for (const std::string& name : TrackEffectTextureNames())
    if (!WriteVariants(root / "textures", name, EffectPicture(name), problem)) return false;
  // The HUD's own icons and logos.
  for (const std::string& name : HudPictureNames()) {
    const Image picture = Contains(name, "logos") ? LogoPicture(name) : EffectPicture(name);
    if (!WriteVariants(PictureFolder(root / "textures", name), PictureLeaf(name), picture, problem)) return false;
  }
  // The car preview's environment map of the front end.
  if (!WriteVariants(root / "textures", kCarPreviewMap, CarPreviewMapPicture(), problem)) return false;
  // Each world's environment map for the car reflections.
  for (const char* world : {"TheCity", "ThePole", "TheKeys", "TheMoon"})
    if (!WriteVariants(root / "models" / "tracks" / world, "environmentMap", EffectPicture(world), problem))
      return false;
  return true;
}

}  // namespace tools
