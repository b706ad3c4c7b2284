/*
 * Packs rasterised glyphs into one square texture, writes the text that says where each glyph
 * lies, and reads such a text back. WriteFontFiles drives the output: PackFontAtlas builds the
 * image and its FontDescription together, then the two go out as text and texture.
 * FontDescriptionRead accepts a text only if writing it again gives the same bytes, so reader and
 * writer have to change together.
 */
#include "tools/font_writer.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tools {

namespace {

// Keeps six significant digits and drops trailing zeros: 12.0 becomes "12". FontDescriptionRead
// compares against this spelling.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

// The same glyphs as 8-bit grey indices on black, the colour key.
std::string ColourKeyedBmp(const Image& atlas) {
  std::vector<uint8_t> indices(atlas.pixels.size());
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = atlas.pixels[i].a;
  // Palette entry i is the grey (i, i, i), so a coverage value serves directly as its pixel's
  // index: coverage 128 shows as grey 128.
  std::vector<Rgba> greys(256);
  for (int i = 0; i < 256; ++i) greys[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
  return BmpWrite8(atlas.width, atlas.height, indices, greys, 0);
}

}  // namespace

std::string FontGlyphName(unsigned char code) {
  if (code == 0) return "missing";
  if (code == ' ') return "space";
  return std::string(1, char(code));
}

std::string FontDescriptionWrite(const FontDescription& description, FileFields* fields) {
  std::string text;
  SetFieldPart(fields, "header");
  for (const auto& [keyword, value] : description.header) {
    text += keyword + " ";
    if (fields && keyword != "Texture") fields->Note(text.size(), value.size(), true, true);
    text += value + "\r\n";
  }
  text += "\r\n";
  SetFieldPart(fields, "records");
  for (const FontGlyphLine& glyph : description.glyphs) {
    text += glyph.name;
    for (float n : glyph.numbers) {
      const std::string number = Number(n);
      text += " ";
      if (fields) fields->Note(text.size(), number.size(), true, true);
      text += number;
    }
    text += "\r\n";
  }
  return text;
}

bool FontDescriptionRead(const std::string& text, FontDescription* out) {
  FontDescription description;
  bool header = true;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (header) {
      if (line.empty()) {
        header = false;
        continue;
      }
      const size_t blank = line.find(' ');
      if (blank == std::string::npos) return false;
      description.header.push_back({line.substr(0, blank), line.substr(blank + 1)});
      continue;
    }
    std::istringstream words(line);
    FontGlyphLine& glyph = description.glyphs.emplace_back();
    words >> glyph.name;
    for (std::string word; words >> word;) glyph.numbers.push_back(std::strtof(word.c_str(), nullptr));
  }
  // Writing the description again catches what the parsing lets through: "1.50" comes back as
  // "1.5", "abc" as "0", and a header without its closing empty line gains one. Until this passes,
  // out is untouched.
  if (FontDescriptionWrite(description) != text) return false;
  *out = std::move(description);
  return true;
}

bool PackFontAtlas(const std::vector<GlyphBitmap>& glyphs, float height, uint32_t size,
                   uint32_t padding, const std::string& textureName, FontAtlas* out) {
  FontAtlas atlas;
  atlas.image = Image(size, size, {255, 255, 255, 0});
  atlas.description.header = {{"Height", Number(height)}, {"Texture", textureName}};
  uint32_t x = padding, y = padding, shelf = 0;
  for (const GlyphBitmap& glyph : glyphs) {
    if (glyph.coverage.size() != size_t(glyph.width) * glyph.height) return false;
    // Starts a new shelf below the tallest glyph of the last. With size 64, padding 2 and glyphs
    // of 20 x 10, x runs 2, 24, 46; the third would need 46 + 20 + 2 = 68, so it moves to x 2, y 2
    // + 10 + 2 = 14.
    if (x + glyph.width + padding > size) {
      x = padding;
      y += shelf + padding;
      shelf = 0;
    }
    // Tested again after the wrap, for a glyph too wide for an empty shelf or too tall for the
    // rows left.
    if (x + glyph.width + padding > size || y + glyph.height + padding > size) return false;
    for (uint32_t row = 0; row < glyph.height; ++row)
      for (uint32_t column = 0; column < glyph.width; ++column)
        atlas.image.At(x + column, y + row).a = glyph.coverage[size_t(row) * glyph.width + column];
    // Texel y runs up from the texture's bottom edge.
    const float x0 = float(x), x1 = float(x + glyph.width);
    const float y0 = float(size - (y + glyph.height)), y1 = float(size - y);
    // The last number is how far the bitmap reaches below the baseline: height 12 with top 9 gives
    // 3.
    atlas.description.glyphs.push_back(
        {FontGlyphName(glyph.code),
         {x0, y0, x1, y1, float(glyph.advance), float(-glyph.left),
          float(int(glyph.height) - glyph.top)}});
    x += glyph.width + padding;
    if (glyph.height > shelf) shelf = glyph.height;
  }
  *out = std::move(atlas);
  return true;
}

bool WriteFontFiles(const std::string& folder, const std::string& name,
                    const std::vector<GlyphBitmap>& glyphs, float height, uint32_t size,
                    uint32_t padding) {
  // Packed twice because each description names its own texture; equal input puts the glyphs in
  // the same places. Both must fit before a file is written.
  FontAtlas plain, keyed;
  if (!PackFontAtlas(glyphs, height, size, padding, name + ".tga", &plain)) return false;
  if (!PackFontAtlas(glyphs, height, size, padding, name + "_CK.bmp", &keyed)) return false;
  const std::string base = folder + "/" + name;
  return WriteImageFile(base + ".txt", FontDescriptionWrite(plain.description)) &&
         WriteImageFile(base + ".tga", TgaWrite(plain.image, 32, true)) &&
         WriteImageFile(base + "_CK.txt", FontDescriptionWrite(keyed.description)) &&
         WriteImageFile(base + "_CK.bmp", ColourKeyedBmp(keyed.image));
}

}  // namespace tools
