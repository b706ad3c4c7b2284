// The font tool: rasterises the characters of a TrueType font with FreeType
// and writes the game's bitmap font files for them (tools/font_writer.h).
//
//   tyrovast-font FONT-FILE PIXEL-SIZE CHARACTERS FOLDER NAME
//
// CHARACTERS is "ascii" (the printable characters 32..126) or the
// characters themselves. PIXEL-SIZE is the largest size tried: smaller
// sizes are tried in turn until every glyph fits the 256 x 256 texture.
// The design height written is the pixel size used.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/font_writer.h"

namespace {

constexpr uint32_t kTextureSize = 256;
constexpr uint32_t kPadding = 1;
constexpr int kSmallestSize = 6;

// The glyph for characters the font lacks: a hollow box of cap height.
tools::GlyphBitmap MissingGlyph(int pixelSize) {
  tools::GlyphBitmap box;
  box.code = 0;
  box.width = uint32_t(pixelSize / 2 > 3 ? pixelSize / 2 : 3);
  box.height = uint32_t(pixelSize * 7 / 10 > 4 ? pixelSize * 7 / 10 : 4);
  box.coverage.assign(size_t(box.width) * box.height, 0);
  const uint32_t line = pixelSize >= 24 ? 2 : 1;
  for (uint32_t y = 0; y < box.height; ++y)
    for (uint32_t x = 0; x < box.width; ++x)
      if (x < line || y < line || x >= box.width - line || y >= box.height - line)
        box.coverage[size_t(y) * box.width + x] = 255;
  box.left = 1;
  box.top = int(box.height);
  box.advance = int(box.width) + 2;
  return box;
}

bool Rasterise(FT_Face face, int pixelSize, const std::string& characters,
               std::vector<tools::GlyphBitmap>* out) {
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize))) return false;
  std::vector<tools::GlyphBitmap> glyphs;
  glyphs.push_back(MissingGlyph(pixelSize));
  for (unsigned char code : characters) {
    if (!FT_Get_Char_Index(face, code)) continue;  // drawn with the missing glyph
    if (FT_Load_Char(face, code, FT_LOAD_RENDER)) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    tools::GlyphBitmap glyph;
    glyph.code = code;
    glyph.width = bitmap.width;
    glyph.height = bitmap.rows;
    glyph.coverage.resize(size_t(glyph.width) * glyph.height);
    const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (uint32_t y = 0; y < glyph.height; ++y)
      for (uint32_t x = 0; x < glyph.width; ++x)
        glyph.coverage[size_t(y) * glyph.width + x] = bitmap.buffer[size_t(y) * size_t(pitch) + x];
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.advance = int((slot->advance.x + 32) >> 6);
    glyphs.push_back(std::move(glyph));
  }
  *out = std::move(glyphs);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s FONT-FILE PIXEL-SIZE CHARACTERS FOLDER NAME\n", argv[0]);
    return 2;
  }
  const char* fontFile = argv[1];
  char* end = nullptr;
  const long largest = std::strtol(argv[2], &end, 10);
  if (end == argv[2] || *end || largest < kSmallestSize || largest > 256) {
    std::fprintf(stderr, "%s: the pixel size %s is not a number from %d to 256\n", argv[0], argv[2],
                 kSmallestSize);
    return 2;
  }
  std::string characters = argv[3];
  if (characters == "ascii") {
    characters.clear();
    for (int c = 32; c < 127; ++c) characters += char(c);
  }
  if (characters.empty()) {
    std::fprintf(stderr, "%s: no characters to draw\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[4], name = argv[5];

  FT_Library library;
  if (FT_Init_FreeType(&library)) {
    std::fprintf(stderr, "FreeType did not start\n");
    return 1;
  }
  FT_Face face;
  if (FT_New_Face(library, fontFile, 0, &face)) {
    std::fprintf(stderr, "cannot read font %s\n", fontFile);
    FT_Done_FreeType(library);
    return 1;
  }
  int result = 1;
  int size = int(largest);
  for (; size >= kSmallestSize; --size) {
    std::vector<tools::GlyphBitmap> glyphs;
    if (!Rasterise(face, size, characters, &glyphs)) {
      std::fprintf(stderr, "cannot rasterise %s at %d pixels\n", fontFile, size);
      break;
    }
    tools::FontAtlas atlas;
    if (!tools::PackFontAtlas(glyphs, float(size), kTextureSize, kPadding, name, &atlas)) continue;
    if (tools::WriteFontFiles(folder, name, glyphs, float(size), kTextureSize, kPadding)) {
      result = 0;
    } else {
      std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name.c_str());
    }
    break;
  }
  if (size < kSmallestSize)
    std::fprintf(stderr, "%s: %s does not fit a %u texture\n", name.c_str(), fontFile,
                 kTextureSize);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return result;
}
