/*
 * Draws the front end's pictures pixel by pixel and writes them under the game folder's
 * Data/textures. WriteFrontendImages drives everything: for each group it takes the names, has a
 * picture drawn from each name, and hands it to the writer that makes the file variants that group
 * needs. The name is the only input to a page, lobby or backdrop picture, through its hash for the
 * colours and through parts of its text for the shape, so the same name gives the same picture on
 * each run. Writing stops at the first failure, and files already written stay.
 */
#include "tools/frontend_images.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/effect_texture_images.h"

namespace tools {

namespace {

constexpr uint32_t kCursorSize = 32;
constexpr uint32_t kLampSize = 32;
constexpr Rgba kKeyGreen{0, 255, 0, 255};

uint8_t Mix(uint8_t a, uint8_t b, float t) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); }

// Inside the triangle (a, b, c), any winding.
bool InTriangle(float px, float py, float ax, float ay, float bx, float by, float cx, float cy) {
  // The cross product's sign tells on which side of an edge the point lies. A point inside is on
  // the same side of all three; zero counts for both signs, so points on an edge are inside.
  auto side = [&](float x0, float y0, float x1, float y1) { return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0); };
  const float d0 = side(ax, ay, bx, by), d1 = side(bx, by, cx, cy), d2 = side(cx, cy, ax, ay);
  return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
}

// Plain, colour-keyed on green and with alpha, as the look-up may ask.
bool WritePictureVariants(const std::filesystem::path& textures, const std::string& name, const Image& picture,
                          std::string* problem) {
  const std::filesystem::path folder = PictureFolder(textures, name);
  const std::string leaf = PictureLeaf(name);
  Image keyed = picture;
  bool seeThrough = false;
  // Alpha is cut at 128 because a colour key knows only shown or hidden: fainter pixels turn key
  // green, the others become opaque. The same pass finds out whether the picture has see-through
  // parts.
  for (Rgba& p : keyed.pixels) {
    seeThrough = seeThrough || p.a < 128;
    p = p.a < 128 ? kKeyGreen : Rgba{p.r, p.g, p.b, 255};
  }
  // A picture with see-through parts has no plain variant, which a device
  // with alpha textures would take first.
  return (seeThrough || WritePictureFile(folder / (leaf + ".bmp"), BmpWrite24(picture), problem)) &&
         WritePictureFile(folder / (leaf + "_ck.bmp"), BmpWrite24(keyed), problem) &&
         WritePictureFile(folder / (leaf + ".tga"), TgaWrite(picture, 32, false), problem);
}

}  // namespace

// PagePicture reads the kind of picture, its colours and its lit cell out of these names. A name
// added here that begins with "UserInterface\\c" is therefore drawn as a class rating, with its
// lower half clear.
std::vector<std::string> PagePictureNames() {
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("UserInterface\\kp" + std::to_string(i));
  for (const char* world : {"pole", "city", "keys", "moon"})
    for (int i = 0; i < 2; ++i) names.push_back(std::string("UserInterface\\tracks\\UI_") + world + char('0' + i));
  names.push_back("UserInterface\\tracksquare");
  for (const char* make : {"astor", "blitzwagen", "hyperon", "anassi"})
    names.push_back(std::string("UserInterface\\") + make + "_p");
  for (int make = 0; make < 4; ++make)
    for (int level = 0; level < 3; ++level)
      names.push_back(std::string("UserInterface\\c") + char('0' + make) + char('0' + level));
  names.push_back("UserInterface\\c03");
  names.push_back("UserInterface\\c03b");
  names.push_back("UserInterface\\gearbox");
  names.push_back("UserInterface\\gearbox1");
  for (const char* team : {"blitzwagen", "astor", "anassi", "hyperon", "templar"})
    names.push_back(std::string("UserInterface\\logos\\team_") + team);
  return names;
}

Image PagePicture(const std::string& name) {
  const uint32_t h = PictureNameHash(name);
  const bool wide = name.find("tracksquare") != std::string::npos;
  // The class ratings are bands that stack 80 units apart.
  const bool band = name.find("UserInterface\\c") != std::string::npos;
  Image image(wide ? 256 : 128, 128);
  // The trailing digits of the name pick the lit cell.
  int index = 0;
  // A name without trailing digits, such as "c03b", skips the loop and keeps index 0.
  for (size_t i = name.find_last_not_of("0123456789") + 1; i < name.size(); ++i) index = index * 10 + (name[i] - '0');
  // Each channel lies in 40..159, darker than the frame and leaving room for the halved shade of
  // the unlit cells.
  const Rgba fill{static_cast<uint8_t>(40 + h % 120), static_cast<uint8_t>(40 + (h >> 8) % 120),
                  static_cast<uint8_t>(40 + (h >> 16) % 120), 255};
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const bool frame = x < 6 || y < 6 || x >= image.width - 6 || y >= image.height - 6;
      Rgba p = frame ? Rgba{240, 240, 200, 255} : fill;
      if (wide) {
        if (!frame) p = Rgba{0, 0, 0, 0};  // the selection frame is open
      } else if (!frame && x >= 16 && y >= 16 && x < 112 && y < 112) {
        // The area from 16 to 111 holds 4 x 4 cells of 24 pixels, counted row by row from the top
        // left. The first 3 columns and rows of a cell keep the fill colour as a gap. The index
        // wraps at 16: "kp17" lights cell 1, the second of the top row.
        const int cell = int((y - 16) / 24) * 4 + int((x - 16) / 24);
        const bool inner = (x - 16) % 24 >= 3 && (y - 16) % 24 >= 3;
        if (inner) p = cell == index % 16 ? Rgba{255, 255, 60, 255} : Rgba{uint8_t(fill.r / 2), uint8_t(fill.g / 2), uint8_t(fill.b / 2), 255};
      }
      // Comes last so that it also clears the frame and cells of the lower half. The clear pixels
      // make WritePictureVariants leave out the plain .bmp.
      if (band && y >= 64) p = Rgba{0, 0, 0, 0};
      image.At(x, y) = p;
    }
  return image;
}

std::vector<std::string> LobbyPictureNames() {
  return {"UserInterface\\lobby_cross",     "UserInterface\\lobby_tick",   "UserInterface\\trans_Manual",
          "UserInterface\\trans_Auto",      "UserInterface\\car_Blitzwagen", "UserInterface\\car_Astor",
          "UserInterface\\car_Anassi",      "UserInterface\\car_Hyperon",  "UserInterface\\car_Templar"};
}

// The text "car_" only sets the double width; the shape comes from the chain of tests below, where
// a name that matches none of the four marks is drawn as a car.
Image LobbyPicture(const std::string& name) {
  const uint32_t h = PictureNameHash(name);
  const bool car = name.find("car_") != std::string::npos;
  Image image(car ? 128 : 64, 64, Rgba{0, 0, 0, 0});
  const float w = float(image.width);
  const Rgba colour{static_cast<uint8_t>(90 + h % 166), static_cast<uint8_t>(90 + (h >> 8) % 166),
                    static_cast<uint8_t>(90 + (h >> 16) % 166), 255};
  // Distance from the point to the segment (ax, ay)-(bx, by).
  auto near = [](float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    // The projection onto the line is clamped to the segment, which gives the strokes round ends.
    // The two end points must differ, or this divides by zero.
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
  };
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      // Distances are measured from the pixel's centre, hence the half.
      const float px = x + 0.5f, py = y + 0.5f;
      bool on = false;
      Rgba ink = colour;
      if (name.find("lobby_cross") != std::string::npos) {
        // A red cross: not ready.
        on = near(px, py, 12, 12, 52, 52) < 5 || near(px, py, 12, 52, 52, 12) < 5;
        ink = Rgba{230, 40, 40, 255};
      } else if (name.find("lobby_tick") != std::string::npos) {
        // A green tick: ready.
        on = near(px, py, 10, 34, 26, 50) < 5 || near(px, py, 26, 50, 54, 14) < 5;
        ink = Rgba{40, 220, 60, 255};
      } else if (name.find("trans_Manual") != std::string::npos) {
        // The gate of a manual gearbox: three rails and the bar across.
        on = near(px, py, 14, 12, 14, 52) < 3 || near(px, py, 32, 12, 32, 52) < 3 ||
             near(px, py, 50, 12, 50, 52) < 3 || near(px, py, 14, 32, 50, 32) < 3;
      } else if (name.find("trans_Auto") != std::string::npos) {
        // The single rail of an automatic with the lever's knob.
        on = near(px, py, 32, 10, 32, 54) < 3 || std::hypot(px - 32, py - 22) < 8;
      } else {
        // A car seen from the side: body, cabin and two wheels.
        on = (px > 10 && px < w - 10 && py > 22 && py < 42) ||
             (px > 38 && px < w - 34 && py > 12 && py <= 22) ||
             std::hypot(px - 32, py - 44) < 9 || std::hypot(px - (w - 30), py - 44) < 9;
      }
      if (on) image.At(x, y) = ink;
    }
  return image;
}

// WriteBackdrop adds column and row to the last part of each name, so "UserInterface\\license"
// becomes license_00.bmp to license_21.bmp.
std::vector<std::string> FrontendBackdropNames() {
  std::vector<std::string> names = {"UserInterface\\license", "UserInterface\\yeld",    "UserInterface\\quarim",
                                    "UserInterface\\bonus",   "UserInterface\\hs",      "UserInterface\\loading",
                                    "UserInterface\\loading2", "UserInterface\\Calibrate", "UserInterface\\title",
                                    "UserInterface\\Test"};
  for (const char* code : {"ENG", "FRA", "ITA", "POR", "SPN"})
    for (int i = 1; i <= 3; ++i) names.push_back(std::string("UserInterface\\Splash") + code + "0" + char('0' + i));
  return names;
}

PalettedImage BackdropPicture(const std::string& name) {
  const uint32_t h = PictureNameHash(name);
  // Dark channels stay below 64 and bright ones start at 128, so the palette grows brighter with
  // its index in each channel whatever the name.
  const Rgba dark{static_cast<uint8_t>(h % 64), static_cast<uint8_t>((h >> 6) % 64),
                  static_cast<uint8_t>((h >> 12) % 64), 255};
  const Rgba bright{static_cast<uint8_t>(128 + (h >> 18) % 128), static_cast<uint8_t>(128 + (h >> 22) % 128),
                    static_cast<uint8_t>(128 + (h >> 26) % 128), 255};
  PalettedImage image;
  image.width = kBackdropWidth;
  image.height = kBackdropHeight;
  for (int i = 0; i < 256; ++i) {
    const float t = i / 255.0f;
    image.palette.push_back({Mix(dark.r, bright.r, t), Mix(dark.g, bright.g, t), Mix(dark.b, bright.b, t), 255});
  }
  image.indices.resize(size_t(kBackdropWidth) * kBackdropHeight);
  // The screen shows x 0..640 and, from the bottom, y 0..480: the ring sits
  // in its middle.
  const float ringX = 320.0f, ringY = kBackdropHeight - 240.0f;
  const float spacing = 24.0f + float(h % 5) * 8.0f;
  for (uint32_t y = 0; y < kBackdropHeight; ++y)
    for (uint32_t x = 0; x < kBackdropWidth; ++x) {
      // The level falls from 0.6 at the top row to about 0.15 at the bottom and is turned into a
      // palette index. Row 256 gives 0.15 + 0.45 * 0.5 = 0.375, index 96 away from grid and ring;
      // a grid line there gives 0.575, index 147.
      float level = 0.15f + 0.45f * (1.0f - float(y) / kBackdropHeight);
      if (std::fmod(float(x), spacing) < 2.0f || std::fmod(float(y), spacing) < 2.0f) level += 0.2f;
      const float r = std::hypot(float(x) - ringX, float(y) - ringY);
      if (std::fabs(r - 150.0f) < 10.0f) level = 1.0f;
      image.indices[size_t(y) * kBackdropWidth + x] = static_cast<uint8_t>(std::lround(std::min(level, 1.0f) * 255));
    }
  return image;
}

bool WriteBackdrop(const std::string& folder, const std::string& leaf, const PalettedImage& picture,
                   std::string* problem) {
  // The tile loops below index the picture by the fixed backdrop size, so other sizes are refused
  // before a file is written. The message goes through problem, which must not be null.
  if (picture.width != kBackdropWidth || picture.height != kBackdropHeight ||
      picture.indices.size() != size_t(picture.width) * picture.height) {
    *problem = "backdrop " + leaf + " is not 768 x 512";
    return false;
  }
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 3; ++column) {
      // Row 0 is the bottom of the screen: the picture's lower half.
      const uint32_t top = kBackdropHeight - kBackdropTile * uint32_t(row + 1);
      std::vector<uint8_t> tile(size_t(kBackdropTile) * kBackdropTile);
      for (uint32_t y = 0; y < kBackdropTile; ++y)
        for (uint32_t x = 0; x < kBackdropTile; ++x)
          tile[size_t(y) * kBackdropTile + x] =
              picture.indices[size_t(top + y) * picture.width + kBackdropTile * uint32_t(column) + x];
      const std::string file = leaf + "_" + char('0' + column) + char('0' + row) + ".bmp";
      if (!WritePictureFile(std::filesystem::path(folder) / file,
                 BmpWrite8(kBackdropTile, kBackdropTile, tile, picture.palette, 0), problem))
        return false;
    }
  return true;
}

Image CursorPicture(int kind) {
  Image image(kCursorSize, kCursorSize, {0, 0, 0, 0});
  for (uint32_t y = 0; y < kCursorSize; ++y)
    for (uint32_t x = 0; x < kCursorSize; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      bool inside, edge;
      if (kind == 0) {
        // An arrow whose tip is the hot spot (11, 8).
        inside = InTriangle(px, py, 11, 8, 11, 30, 27, 24);
        // What lies in the arrow but outside this smaller triangle forms its dark outline.
        edge = inside && !InTriangle(px, py, 12.5f, 11.5f, 12.5f, 27, 24, 22.5f);
      } else {
        // An hourglass around (15, 16).
        inside = InTriangle(px, py, 6, 4, 24, 4, 15, 16) || InTriangle(px, py, 6, 28, 24, 28, 15, 16);
        // Darkens two rows at each end, 4 and 5 above and 26 and 27 below, as the glass's caps.
        edge = inside && (y < 6 || y > 25);
      }
      if (inside) image.At(x, y) = edge ? Rgba{20, 20, 20, 255} : Rgba{255, 255, 255, 255};
    }
  return image;
}

Image LampPicture(bool lit) {
  Image image(kLampSize, kLampSize, {0, 0, 0, 255});
  const float centre = kLampSize / 2.0f;
  for (uint32_t y = 0; y < kLampSize; ++y)
    for (uint32_t x = 0; x < kLampSize; ++x) {
      // Distance as a share of the radius: beyond 0.95 the black ground stays as a rim. Halfway
      // out, shade is 1 - 0.6 * 0.5 = 0.7, which gives a lit lamp green 40 + 190 * 0.7 = 173.
      const float d = std::hypot(x + 0.5f - centre, y + 0.5f - centre) / centre;
      if (d > 0.95f) continue;
      const float shade = 1.0f - 0.6f * d;
      image.At(x, y) = lit ? Rgba{255, Mix(40, 230, shade), 40, 255}
                           : Rgba{Mix(30, 110, shade), Mix(10, 30, shade), 10, 255};
    }
  return image;
}

bool WriteFrontendImages(const std::string& gameFolder, std::string* problem) {
  const std::filesystem::path textures = std::filesystem::path(gameFolder) / "Data" / "textures";
  for (const std::string& name : FrontendBackdropNames()) {
    if (!WriteBackdrop(PictureFolder(textures, name).string(), PictureLeaf(name), BackdropPicture(name), problem))
      return false;
  }
  for (const std::string& name : PagePictureNames())
    if (!WritePictureVariants(textures, name, PagePicture(name), problem)) return false;
  for (const std::string& name : LobbyPictureNames())
    if (!WritePictureVariants(textures, name, LobbyPicture(name), problem)) return false;
  // Colour-keyed on green for devices without alpha textures, with alpha
  // for the others.
  const char* const kCursors[] = {"UserInterface\\Cursors\\CursorNormal", "UserInterface\\Cursors\\CursorBusy"};
  for (int kind = 0; kind < 2; ++kind) {
    const Image picture = CursorPicture(kind);
    Image keyed = picture;
    for (Rgba& p : keyed.pixels) p = p.a < 128 ? kKeyGreen : Rgba{p.r, p.g, p.b, 255};
    const std::filesystem::path folder = PictureFolder(textures, kCursors[kind]);
    const std::string leaf = PictureLeaf(kCursors[kind]);
    if (!WritePictureFile(folder / (leaf + "_ck.bmp"), BmpWrite24(keyed), problem) ||
        !WritePictureFile(folder / (leaf + ".tga"), TgaWrite(picture, 32, false), problem))
      return false;
  }
  // The position in this list is the lit flag passed to LampPicture, so the dark lamp has to stay
  // first. Lamps are opaque throughout and are written only as a plain .bmp.
  const char* const kLamps[] = {"UserInterface\\butoff", "UserInterface\\buton"};
  for (int lit = 0; lit < 2; ++lit) {
    const std::filesystem::path folder = PictureFolder(textures, kLamps[lit]);
    if (!WritePictureFile(folder / (PictureLeaf(kLamps[lit]) + ".bmp"), BmpWrite24(LampPicture(lit != 0)),
                          problem))
      return false;
  }
  return true;
}

}  // namespace tools
