// Font description files: whatever a file holds, reading it ends (a file
// that stops inside its header is refused), and measuring and placing every
// character stays inside the glyph table.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/font.h"
#include "engine/texture.h"
#include "platform/debug_output.h"
#include "platform/home.h"

namespace {

int gGlyphs = 0;

void CountGlyph(void* data, N3D_FONT* font, float x0, float y0, float x1, float y1, float tu0,
                float tv0, float tu1, float tv1) {
  ++gGlyphs;
}

// A game folder in memory whose "Data/Fonts/fuzz.txt" is the input. The
// texture the seeds name is already loaded, so fonts that name it draw.
const std::string& FontFile() {
  static std::string file;
  if (file.empty()) {
    platform::DebugOutputSetQuiet(true);
    std::string root = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    root += "/tyrovast_fuzz_font_" + std::to_string(getpid());
    std::filesystem::create_directories(root + "/Data/Fonts");
    platform::SetGameFolder(root);
    static std::string removeAtExit = root;
    std::atexit([] {
      N3D_ReleaseAllTextures();
      std::filesystem::remove_all(removeAtExit);
    });
    N3D_TEXTURE* texture = nullptr;
    N3D_CreateTexture(&texture, "Data\\Fonts\\fuzz_CK.bmp", 256, 256, nullptr, nullptr, 10, false);
    file = root + "/Data/Fonts/fuzz.txt";
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FontFile();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) __builtin_trap();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  N3D_FONT font("fuzz");
  if (!font.loaded && font.GetTexture()) __builtin_trap();
  if (!(font.height > 0.0f)) __builtin_trap();
  N3D_TEXTSTATE state = {0, 0, 0, 300, {}};
  N3D_SetTextSize(&state.size, 20);
  char all[256];
  for (int i = 1; i < 256; ++i) all[i - 1] = char(i);
  all[255] = 0;
  font.TextWidth(all, &state);
  gGlyphs = 0;
  font.DrawText(all, &state, nullptr, CountGlyph);
  if (gGlyphs > 256) __builtin_trap();
  if (font.loaded && gGlyphs < 1) __builtin_trap();  // the opening call
  return 0;
}
