// Seeds of the font reader: descriptions as the data builder writes them.
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "tools/font_writer.h"

namespace {

std::vector<std::string> FontSeeds() {
  std::vector<tools::GlyphBitmap> glyphs;
  // The explicit length 5 keeps the leading zero code; built from the bare literal, the string
  // would end there and give no glyphs.
  for (unsigned char code : std::string("\0 Ab9", 5)) {
    tools::GlyphBitmap glyph;
    glyph.code = code;
    // The space gets no pixels, so its coverage is empty, yet it still advances by 6 like the
    // others.
    glyph.width = code == ' ' ? 0 : 5;
    glyph.height = code == ' ' ? 0 : 7;
    glyph.coverage.assign(size_t(glyph.width) * glyph.height, 200);
    glyph.left = 1;
    glyph.top = code == 'b' ? 5 : 7;
    glyph.advance = 6;
    glyphs.push_back(glyph);
  }
  tools::FontAtlas atlas;
  tools::PackFontAtlas(glyphs, 8, 256, 1, "fuzz_CK.bmp", &atlas);
  std::vector<std::string> seeds = {tools::FontDescriptionWrite(atlas.description)};
  // A copy takes the additions, which go in front of the packed header fields and behind the
  // packed glyphs.
  tools::FontDescription other = atlas.description;
  other.header.insert(other.header.begin(), {{"IgnoreCase", "1"}, {"DrawSpace", "1"}, {"FlipY", "1"}});
  other.glyphs.push_back({"x", {1, 2, 3, 4}});
  seeds.push_back(tools::FontDescriptionWrite(other));
  // Two header lines with no glyph after them.
  seeds.push_back("Height 12\r\nTexture fuzz_CK.bmp\r\n");
  return seeds;
}

FuzzSeeds fontSeeds("fuzz_font_reader", FontSeeds);

}  // namespace
