#include "tools/demo_data.h"

#include <filesystem>
#include <system_error>

#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "tools/zip_writer.h"

namespace tools {

namespace {

// A 5 x 7 dot font for the few capitals the start-up picture needs.
struct Glyph {
  char c;
  const char* rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
};

const Glyph* FindGlyph(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

// Draws text with each dot a scale x scale block, centred on (cx, y).
void DrawText(Image& image, const std::string& text, int cx, int y, int scale, Rgba colour) {
  const int advance = 6 * scale;
  int x = cx - static_cast<int>(text.size()) * advance / 2;
  for (char c : text) {
    if (const Glyph* g = FindGlyph(c)) {
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col) {
          if (g->rows[row][col] != '#') continue;
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
              int px = x + col * scale + dx, py = y + row * scale + dy;
              if (px >= 0 && py >= 0 && px < static_cast<int>(image.width) && py < static_cast<int>(image.height))
                image.At(px, py) = colour;
            }
        }
    }
    x += advance;
  }
}

bool WriteText(const std::filesystem::path& path, const std::string& text, std::string* problem) {
  if (WriteHostFile(path.string(), text)) return true;
  *problem = "cannot write " + path.string();
  return false;
}

// The files the game opens through its file layer, in its archive.
bool WriteArchive(const std::filesystem::path& data, std::string* problem) {
  ZipWriter zip;
  zip.AddFolder("data/");
  zip.AddFile("data/readme.txt",
              "Tyrovast demo data set: made by the game's data builder (tyrovast-demo-data).\r\n");
  if (zip.WriteFile((data / "Tyrovast.qzz").string())) return true;
  *problem = "cannot write " + (data / "Tyrovast.qzz").string();
  return false;
}

}  // namespace

Image PleaseWaitPicture() {
  // A dark blue field, a lighter band across the middle and the words.
  Image image(640, 480, {8, 12, 40, 255});
  for (uint32_t y = 0; y < image.height; ++y) {
    uint8_t shade = static_cast<uint8_t>(8 + y * 40 / image.height);
    for (uint32_t x = 0; x < image.width; ++x) image.At(x, y) = {shade, static_cast<uint8_t>(shade + 4), 60, 255};
  }
  for (uint32_t y = 200; y < 280; ++y)
    for (uint32_t x = 0; x < image.width; ++x) image.At(x, y) = {20, 40, 110, 255};
  DrawText(image, "PLEASE WAIT...", 320, 219, 6, {250, 210, 60, 255});
  return image;
}

std::string TimeTableText(int classIndex) {
  // Harder classes (later letters) get less time. Start times grow with the
  // track length; the bonus is what a checkpoint gives back.
  std::string text;
  for (int track = 0; track < 12; ++track) {
    int circuit = track % 4, length = track / 4;
    int start = 50 + 25 * length + 4 * circuit - 5 * classIndex;
    int bonus = 20 + 6 * length - 2 * classIndex;
    text += std::string(kCircuitFolderNames[circuit]) + "_" + std::to_string(length) + "\t" +
            std::to_string(start) + "\t" + std::to_string(bonus) + "\r\n";
  }
  return text;
}

std::string LampPulseText() { return "Pulse1\t4\t4\r\nPulse2\t2\t2\r\n"; }

bool BuildDemoData(const std::string& gameFolder, std::string* problem) {
  std::filesystem::path root(gameFolder);
  std::filesystem::path data = root / "Data";
  std::error_code error;
  for (const char* folder : {"", "replays", "ghosts"}) {
    std::filesystem::create_directories(data / folder, error);
    if (error) {
      *problem = "cannot make " + (data / folder).string() + ": " + error.message();
      return false;
    }
  }
  if (!WriteImageFile((data / "pleaseWait.bmp").string(), BmpWrite24(PleaseWaitPicture()))) {
    *problem = "cannot write the start-up picture";
    return false;
  }
  static const char kClassLetters[] = "PITS";
  for (int c = 0; c < 4; ++c) {
    if (!WriteText(root / (std::string("Times") + kClassLetters[c] + ".txt"), TimeTableText(c), problem))
      return false;
  }
  if (!WriteText(root / "Textures.txt", LampPulseText(), problem)) return false;
  if (!WriteArchive(data, problem)) return false;

  // The database last: its defaults read the car and track files above,
  // by the game's names relative to the game folder.
  std::string saved = platform::GameFolder();
  if (!platform::SetGameFolder(root.string())) {
    *problem = "cannot use " + root.string() + " as the game folder";
    return false;
  }
  platform::PathsFlushCache();
  bool written = WriteDefaultGameDb((root / "Data" / "qz.db").string().c_str());
  platform::SetGameFolder(saved);
  if (!written) {
    *problem = "cannot write the game database";
    return false;
  }
  return true;
}

}  // namespace tools
