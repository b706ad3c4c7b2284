// Bitmap fonts for the data builder: the font description text the engine's
// font reader takes ("Data\Fonts\<name>.txt") and its glyph texture.
//
// Glyph bitmaps (rasterised elsewhere, e.g. by the font tool from a TrueType
// font) are packed shelf by shelf into one square texture; the description
// gives each glyph's rectangle in texels with y measured from the texture's
// bottom edge, its advance, and offsets that put the pen on the baseline.
// Each font is written twice, as the game loads it on either kind of device:
// "<name>.txt" with a white 32-bit .tga whose alpha is the coverage, and
// "<name>_CK.txt" with an 8-bit .bmp of grey glyphs on black, the colour key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/file_fields.h"
#include "tools/image_writer.h"

namespace tools {

// One glyph line: a name (one character, "space", or "missing" for glyph 0)
// and 4 to 7 numbers: x0 y0 x1 y1 [advance [x offset [y offset]]].
struct FontGlyphLine {
  std::string name;
  std::vector<float> numbers;
};

struct FontDescription {
  // Header lines in order: keyword, value.
  std::vector<std::pair<std::string, std::string>> header;
  std::vector<FontGlyphLine> glyphs;
};

// Header lines, the empty line that closes the header, then one line per
// glyph; CRLF line ends as the game's text files have. Fields, when given,
// notes each number as text: the header's values (but the texture's name)
// in part "header", the glyphs' in part "records".
std::string FontDescriptionWrite(const FontDescription& description, FileFields* fields = nullptr);
// The description a text holds when FontDescriptionWrite writes it as it
// stands (the game folder's fonts read back to have their numbers noted);
// false otherwise.
bool FontDescriptionRead(const std::string& text, FontDescription* out);
// The name a glyph line gives character code: "missing" for 0, "space" for
// 32, else the character itself.
std::string FontGlyphName(unsigned char code);

// A rasterised glyph: coverage 0..255, rows top first.
struct GlyphBitmap {
  unsigned char code = 0;  // 0: the glyph drawn for characters the font lacks
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> coverage;
  int left = 0;     // pen to the bitmap's left column, pixels
  int top = 0;      // baseline up to the bitmap's top row, pixels
  int advance = 0;  // pen movement, pixels
};

struct FontAtlas {
  Image image;  // white, alpha = coverage
  FontDescription description;
};

// Packs the glyphs into a size x size texture with padding texels around
// each, in the order given, and writes the description (Height = height,
// then Texture = textureName). False when they do not fit.
bool PackFontAtlas(const std::vector<GlyphBitmap>& glyphs, float height, uint32_t size,
                   uint32_t padding, const std::string& textureName, FontAtlas* out);

// Writes "<folder>/<name>.txt" with "<name>.tga" and "<folder>/<name>_CK.txt"
// with "<name>_CK.bmp" from glyphs packed as PackFontAtlas does. False when
// the glyphs do not fit or a file cannot be written.
bool WriteFontFiles(const std::string& folder, const std::string& name,
                    const std::vector<GlyphBitmap>& glyphs, float height, uint32_t size,
                    uint32_t padding);

}  // namespace tools
