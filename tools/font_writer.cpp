#include "tools/font_writer.h"

#include <cstdio>

namespace tools {

namespace {

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

// The same glyphs as 8-bit grey indices on black, the colour key.
std::string ColourKeyedBmp(const Image& atlas) {
  std::vector<uint8_t> indices(atlas.pixels.size());
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = atlas.pixels[i].a;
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

std::string FontDescriptionWrite(const FontDescription& description) {
  std::string text;
  for (const auto& [keyword, value] : description.header) text += keyword + " " + value + "\r\n";
  text += "\r\n";
  for (const FontGlyphLine& glyph : description.glyphs) {
    text += glyph.name;
    for (float n : glyph.numbers) text += " " + Number(n);
    text += "\r\n";
  }
  return text;
}

bool PackFontAtlas(const std::vector<GlyphBitmap>& glyphs, float height, uint32_t size,
                   uint32_t padding, const std::string& textureName, FontAtlas* out) {
  FontAtlas atlas;
  atlas.image = Image(size, size, {255, 255, 255, 0});
  atlas.description.header = {{"Height", Number(height)}, {"Texture", textureName}};
  uint32_t x = padding, y = padding, shelf = 0;
  for (const GlyphBitmap& glyph : glyphs) {
    if (glyph.coverage.size() != size_t(glyph.width) * glyph.height) return false;
    if (x + glyph.width + padding > size) {
      x = padding;
      y += shelf + padding;
      shelf = 0;
    }
    if (x + glyph.width + padding > size || y + glyph.height + padding > size) return false;
    for (uint32_t row = 0; row < glyph.height; ++row)
      for (uint32_t column = 0; column < glyph.width; ++column)
        atlas.image.At(x + column, y + row).a = glyph.coverage[size_t(row) * glyph.width + column];
    // Texel y runs up from the texture's bottom edge.
    const float x0 = float(x), x1 = float(x + glyph.width);
    const float y0 = float(size - (y + glyph.height)), y1 = float(size - y);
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
