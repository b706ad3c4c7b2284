#include "engine/font.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <strings.h>

#include "engine/device/device_api.h"
#include "engine/texture.h"
#include "fs/file_api.h"
#include "platform/debug_output.h"

namespace {

constexpr const char* kFontFolder = "Data\\Fonts\\";
constexpr const char* kDefaultTexture = "default_font_texture";
// The glyph texture formats: palettised for colour-keyed ("_CK") textures,
// alpha over intensity for the others.
constexpr uint32_t kColourKeyedFormat = 2;
constexpr uint32_t kAlphaFormat = 12;
// FlipY measures glyph y from the top of a 256-texel texture.
constexpr float kFlipBase = 255.0f;
// What a glyph of a font can be: its rectangle, advance and offsets lie
// within the largest texture a device draws, and the font is designed at a
// height of at least a texel and at most that side. A glyph on the screen
// is then at most a few thousand times the text height, never past the
// numbers a rectangle is drawn with.
constexpr float kMostGlyphTexels = float(N3D_MAX_TEXTURE_SIDE);
constexpr float kLeastFontHeight = 1.0f;

float gScreenScaleX = 1.0f;
float gScreenScaleY = 1.0f;

const char* const kBlanks = " \t\r\n";

// A number of the file; anything that is not a finite number counts as 0.
float ToFloat(const char* token) {
  if (!token) return 0.0f;
  char* end = nullptr;
  float value = std::strtof(token, &end);
  if (end == token || !std::isfinite(value)) return 0.0f;
  return value;
}

// "Data\Fonts\" + a + b into out; false when it would not fit.
bool FontPath(char out[kFontPathSize], const char* a, const char* b) {
  size_t folder = std::strlen(kFontFolder), na = std::strlen(a), nb = std::strlen(b);
  if (folder + na + nb >= size_t(kFontPathSize)) return false;
  std::memcpy(out, kFontFolder, folder);
  std::memcpy(out + folder, a, na);
  std::memcpy(out + folder + na, b, nb + 1);
  return true;
}

char* CopyText(const char* text) {
  size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

void N3D_SetTextScreenScale(float x, float y) {
  gScreenScaleX = x;
  gScreenScaleY = y;
}

void N3D_GetTextScreenScale(float* x, float* y) {
  *x = gScreenScaleX;
  *y = gScreenScaleY;
}

void N3D_SetTextSize(N3D_TEXTSIZE* out, float height) {
  out->height = height;
  out->xScale = 1.0f;
  out->lineHeight = std::trunc(height * 1.25f);
  out->screenScaleX = gScreenScaleX;
  out->screenScaleY = gScreenScaleY;
  out->baselineOffset = 0.0f;
}

void N3D_DrawGlyphRect(void* data, N3D_FONT* font, float x0, float y0, float x1, float y1,
                       float tu0, float tv0, float tu1, float tv1) {
  if (font && gDeviceApi.RenderRect) gDeviceApi.RenderRect(x0, y0, x1, y1, tu0, tv0, tu1, tv1);
}

N3D_FONT::N3D_FONT(const char* name) {
  textureName = CopyText(kDefaultTexture);
  glyphs = new N3D_FONTGLYPH[kFontGlyphCount]();
  char path[kFontPathSize];
  fileName = CopyText(name && FontPath(path, name, ".txt") ? path : "");
  if (!name || !Read(name)) return;
  loaded = 1;
}

N3D_FONT::~N3D_FONT() {
  if (texture) N3D_ReleaseTexture(texture);
  texture = nullptr;
  delete[] glyphs;
  glyphs = nullptr;
  delete[] textureName;
  textureName = nullptr;
  delete[] fileName;
  fileName = nullptr;
}

bool N3D_FONT::Read(const char* name) {
  char path[kFontPathSize];
  if (!FontPath(path, name, ".txt")) {
    platform::DebugPrintf("Font name too long: %.40s...\n", name);
    return false;
  }
  Stream* file = FileOpen(path);
  if (!file) {
    platform::DebugPrintf("Font file %s is missing\n", path);
    return false;
  }

  char line[kFontPathSize];
  char textureValue[kFontPathSize];
  std::strcpy(textureValue, kDefaultTexture);
  bool flipY = false;
  // The header, closed by an empty line. A file that ends first is not a
  // font: nothing of it is used.
  for (;;) {
    if (!FileGets(line, sizeof line, file)) {
      platform::DebugPrintf("Font %s ends inside its header\n", path);
      FileClose(file);
      return false;
    }
    if (std::strlen(line) < 2) break;
    const char* keyword = std::strtok(line, kBlanks);
    const char* value = std::strtok(nullptr, kBlanks);
    if (!keyword) continue;
    if (!strcasecmp(keyword, "Height")) {
      float h = ToFloat(value);
      // A height of 0 or almost 0 would scale every glyph to nothing or past
      // the screen many times over: such a line is ignored.
      if (h >= kLeastFontHeight && h <= kMostGlyphTexels) {
        height = h;
        inverseHeight = 1.0f / h;
      } else {
        platform::DebugPrintf("Font %s: height %s ignored\n", path, value ? value : "");
      }
    } else if (!strcasecmp(keyword, "IgnoreCase")) {
      ignoreCase = ToFloat(value) != 0.0f;
    } else if (!strcasecmp(keyword, "DrawSpace")) {
      drawSpace = ToFloat(value) != 0.0f;
    } else if (!strcasecmp(keyword, "Texture")) {
      const char* given = value ? value : "";
      std::memcpy(textureValue, given, std::strlen(given) + 1);  // fits: shorter than the line
    } else if (!strcasecmp(keyword, "FlipY")) {
      flipY = ToFloat(value) != 0.0f;
    }
  }

  // The texture: a name that would not fit the path is treated as a texture
  // that does not load.
  char texturePath[kFontPathSize];
  if (FontPath(texturePath, textureValue, "")) {
    delete[] textureName;
    textureName = CopyText(texturePath);
    const uint32_t format = std::strstr(texturePath, "_CK") ? kColourKeyedFormat : kAlphaFormat;
    if (!N3D_LoadTexture(&texture, texturePath, format, 0)) texture = nullptr;
  } else {
    platform::DebugPrintf("Font %s: texture name too long\n", path);
  }

  int passedOver = 0;
  while (FileGets(line, sizeof line, file)) {
    const char* glyphName = std::strtok(line, kBlanks);
    if (!glyphName) continue;
    float n[7] = {};
    int count = 0;
    while (count < 7) {
      const char* token = std::strtok(nullptr, kBlanks);
      if (!token) break;
      n[count++] = ToFloat(token);
    }
    // A glyph needs its rectangle, inside the largest texture.
    if (count < 4) continue;
    bool inside = true;
    for (int k = 0; k < count; ++k) inside &= std::fabs(n[k]) <= kMostGlyphTexels;
    if (!inside) {
      ++passedOver;
      continue;
    }
    int code = 0;
    if (glyphName[1] == 0)
      code = static_cast<unsigned char>(glyphName[0]);
    else if (!strcasecmp(glyphName, "space"))
      code = ' ';
    N3D_FONTGLYPH& glyph = glyphs[code];
    glyph.present = 1;
    glyph.x0 = n[0];
    glyph.x1 = n[2];
    if (flipY) {
      const float a = kFlipBase - n[1], b = kFlipBase - n[3];
      glyph.y0 = a < b ? a : b;
      glyph.y1 = a < b ? b : a;
    } else {
      glyph.y0 = n[1];
      glyph.y1 = n[3];
    }
    glyph.advance = count >= 5 ? n[4] : n[2] - n[0];
    glyph.originX = glyph.x0 + n[5];
    glyph.originY = glyph.y0 + n[6];
  }
  FileClose(file);
  if (passedOver)
    platform::DebugPrintf("Font %s: %d glyph lines with numbers past %g texels are passed over\n", path,
                          passedOver, double(kMostGlyphTexels));
  return true;
}

bool N3D_FONT::HasOwnGlyph(char ch) const {
  int code = static_cast<unsigned char>(ch);
  if (code == 0 || code == '\n') return true;
  if (ignoreCase && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  return glyphs[code].present != 0;
}

bool N3D_FONT::DrewWithoutGlyph(char ch) const {
  const unsigned code = static_cast<unsigned char>(ch);
  return (drawnWithoutGlyph[code / 8] >> (code % 8)) & 1;
}

// A text that shows a box where it means a character: said once for the
// font file, as every frame, and every scene's fonts, draw it again.
void N3D_FONT::NoteDrawnWithoutGlyph(char ch) {
  if (DrewWithoutGlyph(ch)) return;
  const unsigned code = static_cast<unsigned char>(ch);
  drawnWithoutGlyph[code / 8] = uint8_t(drawnWithoutGlyph[code / 8] | 1u << (code % 8));
  static std::set<std::pair<std::string, unsigned>> told;
  if (!told.insert({fileName, code}).second) return;
  const char shown = code >= 32 && code < 127 ? char(code) : '?';
  platform::DebugPrintf("Font %s has no glyph for '%c' (%u): it is drawn as the missing-glyph box\n", fileName, shown,
                        code);
}

const N3D_FONTGLYPH* N3D_FONT::FindGlyph(char ch) const {
  int code = static_cast<unsigned char>(ch);
  if (code == 0 || code == '\n') return nullptr;
  if (ignoreCase && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  if (glyphs[code].present) return &glyphs[code];
  if (glyphs[0].present) return &glyphs[0];
  return nullptr;
}

float N3D_FONT::Advance(const N3D_FONTGLYPH& glyph, const N3D_TEXTSIZE& size) const {
  return glyph.advance * inverseHeight * size.height * size.xScale * size.screenScaleX;
}

float N3D_FONT::CharWidth(char ch, N3D_TEXTSTATE* state) const {
  const N3D_FONTGLYPH* glyph = FindGlyph(ch);
  if (!glyph) return 0.0f;
  const float width = Advance(*glyph, state->size);
  state->penX += width;
  return width;
}

float N3D_FONT::TextWidth(const char* text, N3D_TEXTSTATE* state) const {
  if (!loaded || !text) return 0.0f;
  float width = 0.0f;
  for (const char* p = text; *p; ++p) width += CharWidth(*p, state);
  return width;
}

bool N3D_FONT::DrawChar(char ch, N3D_TEXTSTATE* state, void* data, N3D_GLYPHCALLBACK callback) {
  if (ch == 0) {
    if (callback) callback(data, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    return false;
  }
  const N3D_TEXTSIZE& size = state->size;
  if (ch == '\n') {
    state->penX = state->left;
    state->penY -= size.lineHeight * size.screenScaleY;
    return false;
  }
  if (!HasOwnGlyph(ch)) NoteDrawnWithoutGlyph(ch);
  if (!texture) return false;
  const N3D_FONTGLYPH* glyph = FindGlyph(ch);
  if (!glyph) return false;
  const float advance = Advance(*glyph, size);
  if (ch == ' ' && glyph == &glyphs[0x20] && !drawSpace) {
    state->penX += advance;
    return false;
  }
  const float texHeight = float(texture->height);
  const float tu0 = glyph->x0, tu1 = glyph->x1;
  const float tv0 = texHeight - glyph->y0, tv1 = texHeight - glyph->y1;

  const float f = inverseHeight * size.height;
  const float sx = f * size.screenScaleX, sy = f * size.screenScaleY;
  float x0 = state->penX + sx * (glyph->x0 - glyph->originX);
  float x1 = state->penX + sx * (glyph->x1 - glyph->originX);
  float y0 = state->penY + size.baselineOffset + sy * (glyph->y0 - glyph->originY);
  float y1 = state->penY + size.baselineOffset + sy * (glyph->y1 - glyph->originY);
  if (x1 > state->right) {
    const float dx = state->left - state->penX;
    state->penX = state->left;
    state->penY -= size.lineHeight;
    x0 += dx;
    x1 += dx;
    y0 -= size.lineHeight;
    y1 -= size.lineHeight;
  }
  if (callback) callback(data, this, x0, y0, x1, y1, tu0, tv0, tu1, tv1);
  state->penX += advance;
  return true;
}

void N3D_FONT::DrawText(const char* text, N3D_TEXTSTATE* state, void* data,
                        N3D_GLYPHCALLBACK callback) {
  if (!loaded || !text) return;
  if (!callback) {
    if (gDeviceApi.SetCurrentTexture) gDeviceApi.SetCurrentTexture(texture);
    callback = N3D_DrawGlyphRect;
  } else {
    DrawChar(0, state, data, callback);
  }
  for (const char* p = text; *p; ++p) DrawChar(*p, state, data, callback);
}
