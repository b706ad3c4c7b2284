// Bitmap fonts: a texture holding the glyphs and a text file saying where
// each glyph lies in it. Every text on screen (HUD, credits, menus, 3D text)
// is laid out glyph by glyph here: a pen advances, lines break at a right
// limit, and each glyph's screen and texel rectangles go to a callback, by
// default one that draws the rectangle through the device library.
//
// The description file is "Data\Fonts\<name>.txt", read line by line. The
// header comes first, one keyword and one value a line (any case):
//   Height <texels>     design height of the glyphs (12)
//   IgnoreCase <n>      non-zero: characters are looked up in upper case
//   DrawSpace <n>       non-zero: the space glyph is drawn
//   Texture <file>      glyph texture in "Data\Fonts\" ("default_font_texture")
//   FlipY <n>           non-zero: glyph y runs from the texture's other edge
// and an empty line ends it. Glyph lines follow to the end of the file:
//   <name> x0 y0 x1 y1 [advance [x offset [y offset]]]
// where the name is one character, "space", or any other word for glyph 0,
// the glyph drawn for characters the font lacks ("missing"). A height
// outside 1 .. N3D_MAX_TEXTURE_SIDE is ignored, and a glyph line with a
// number past N3D_MAX_TEXTURE_SIDE either way is passed over, each with a
// line.
//
// Screen units have y upwards (the device's 2D convention): a new line
// lowers the pen. Window thread only; the text screen scale is global.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"

// The size of laid-out text: six floats.
struct N3D_TEXTSIZE {
  float height;          // character height in screen units
  float xScale;          // widens the advances
  float lineHeight;      // drop of the pen at a line end
  float screenScaleX;    // the language's text screen scale
  float screenScaleY;
  float baselineOffset;  // added to every glyph's y
};

// A pen laying out text between two limits.
struct N3D_TEXTSTATE {
  float penX, penY;
  float left, right;
  N3D_TEXTSIZE size;
};

struct N3D_FONTGLYPH {
  uint32_t present;  // 1 once the file defined the glyph
  float x0, y0, x1, y1;  // texels, y from the texture's bottom edge
  float originX, originY;  // x0 + x offset, y0 + y offset: the pen's place
  float advance;
};

class N3D_FONT;

// Receives each placed glyph: user data, the font (null for the call that
// opens a layout), screen rectangle x0, y0, x1, y1 and texel rectangle
// tu0, tv0, tu1, tv1 (v = 0 the texture's first row).
using N3D_GLYPHCALLBACK = void (*)(void* data, N3D_FONT* font, float x0, float y0, float x1,
                                   float y1, float tu0, float tv0, float tu1, float tv1);

// The characters a glyph table covers.
constexpr int kFontGlyphCount = 256;
// Longest path the font's names may make, terminator included.
constexpr int kFontPathSize = 260;

class N3D_FONT {
 public:
  // Reads "Data\Fonts\<name>.txt" and loads its texture. A file that is
  // missing, ends inside its header, or whose path would not fit 260
  // characters leaves a font that is not loaded: it measures every string
  // as 0 and draws nothing. A texture that does not load leaves a loaded
  // font that measures but does not draw.
  explicit N3D_FONT(const char* name);
  ~N3D_FONT();
  N3D_FONT(const N3D_FONT&) = delete;
  N3D_FONT& operator=(const N3D_FONT&) = delete;

  N3D_TEXTURE* GetTexture() const { return texture; }
  // The advance of one character at the state's size; the pen moves by it.
  float CharWidth(char ch, N3D_TEXTSTATE* state) const;
  // The sum of the advances of the string's characters (the pen moves); 0
  // when the font is not loaded or the text is null.
  float TextWidth(const char* text, N3D_TEXTSTATE* state) const;
  // Places one glyph at the pen and hands it to the callback; true when
  // the callback got a glyph. Character 0 calls the callback with no font
  // and zeros (a layout's opening call); a newline returns the pen to the
  // left limit on the next line down.
  bool DrawChar(char ch, N3D_TEXTSTATE* state, void* data, N3D_GLYPHCALLBACK callback);
  // Lays the text out. With no callback the glyphs are drawn as device
  // rectangles with the font texture; with one, it is first called once
  // with no glyph and then for each glyph.
  void DrawText(const char* text, N3D_TEXTSTATE* state, void* data, N3D_GLYPHCALLBACK callback);

  // The glyph a character is drawn with: its own, upper-cased in an
  // ignore-case font, else glyph 0; null when neither exists.
  const N3D_FONTGLYPH* FindGlyph(char ch) const;
  // The character has a glyph of its own (upper-cased in an ignore-case
  // font); character 0 and newline, which draw nothing, count as having one.
  bool HasOwnGlyph(char ch) const;
  // A character without a glyph of its own was given to DrawChar: it was
  // laid out as glyph 0, the missing-glyph box (or as nothing without one).
  // The debugger output says so once per character and font file.
  bool DrewWithoutGlyph(char ch) const;

  float height = 12.0f;
  float inverseHeight = 1.0f / 12.0f;
  char* textureName = nullptr;  // "Data\Fonts\" and the Texture value
  N3D_TEXTURE* texture = nullptr;
  N3D_FONTGLYPH* glyphs = nullptr;  // kFontGlyphCount, by character code
  uint8_t loaded = 0;
  uint8_t ignoreCase = 0;
  uint8_t drawSpace = 0;
  char* fileName = nullptr;  // "Data\Fonts\<name>.txt", as given
  uint8_t drawnWithoutGlyph[kFontGlyphCount / 8] = {};

 private:
  bool Read(const char* name);
  void NoteDrawnWithoutGlyph(char ch);
  float Advance(const N3D_FONTGLYPH& glyph, const N3D_TEXTSIZE& size) const;
};

// The default glyph callback: with a font, one device RenderRect of the
// screen rectangle with the texel rectangle (the font texture current).
void N3D_DrawGlyphRect(void* data, N3D_FONT* font, float x0, float y0, float x1, float y1,
                       float tu0, float tv0, float tu1, float tv1);

// height; x scale 1; line height the integer part of 1.25 height; the text
// screen scale; baseline offset 0.
void N3D_SetTextSize(N3D_TEXTSIZE* out, float height);
// The language's text screen scale, (1, 1) until set; the message texts'
// language set-up hands it over (kernel/texts.h).
void N3D_SetTextScreenScale(float x, float y);
void N3D_GetTextScreenScale(float* x, float* y);
