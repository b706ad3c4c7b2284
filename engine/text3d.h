// Text3D: a scene entity that shows a string as flat textured quads in its
// own plane (z = 0, facing +z), so that menu and title texts can be placed,
// turned and lit like any other object. The text is laid out with the
// bitmap fonts (engine/font.h) into a private triangle set, one quad per
// drawn character, one range of the entity's component per run of
// characters sharing a style. Up to four styles (font, material, size) mix
// within one string. Window thread only; every layout is built in one set
// of shared buffers.
#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/entity.h"
#include "engine/font.h"
#include "engine/material.h"
#include "engine/triangle_set.h"

constexpr int kText3DStyleCount = 4;
// The shared build buffers: a layout holds at most 256 drawn characters;
// the characters after them are not drawn.
constexpr int kText3DMaxVertices = 1024;
constexpr int kText3DMaxTriangles = 512;

// Layout alignments.
constexpr uint32_t kText3DAlignLeft = 0;
constexpr uint32_t kText3DAlignCentre = 1;
constexpr uint32_t kText3DAlignRight = 2;

struct N3D_TEXT3DSTYLE {
  N3D_FONT* font = nullptr;
  N3D_MATERIAL* material = nullptr;  // owned, private
  N3D_TEXTSIZE size = {};
};

struct N3D_TEXT3DCHAR {
  uint32_t style;
  uint8_t drawn;  // the last layout added its quad
};

struct Text3D : N3D_ENTITY {
  Text3D();
  // Frees the text, releases the four style materials, deletes the
  // component's triangle set and the component.
  ~Text3D() override;

  // Lays the text out first when asked (relayout), then draws the
  // component with depth writes off, when there is text and its first
  // range has a material and triangles.
  void Render(const Mat4* world) override;
  // A Text3D is never prelit: nothing is done.
  void Prelight(const Mat4* world) override {}

  // Null frees the text (nothing is drawn). The same text again changes
  // nothing. Otherwise the text is copied, every character is put in style
  // 0 and the text is laid out.
  void SetText(const char* newText);
  // Characters first..last (clamped to the text) take the style; laid out
  // when any changed. True with an empty text; false for an empty range or
  // a style outside 0..3.
  bool SetStyleRange(int style, int first, int last);
  // Each given part replaces the style's: a copy of the size, a new
  // material made from the template, the font. Laid out. A style outside
  // 0..3 is ignored.
  void SetStyle(const N3D_TEXTSIZE* size, const N3D_MATERIAL* templ, N3D_FONT* font, int style);
  // The style's material, remade from the template (null: the default
  // white textured one) without sharing; the device is told. Laid out.
  void SetStyleMaterial(const N3D_MATERIAL* templ, int style);
  // The layout box and the alignment (kText3DAlign*; 3 and above as left).
  void SetLayout(float newLeft, float newRight, uint32_t newAlignment);
  void SetGlyphCallback(N3D_GLYPHCALLBACK callback, void* data);
  // Builds the quads of every character and the component's ranges.
  void Layout();

  char* text = nullptr;
  int32_t length = 0;
  // The layout's description: arrays in the shared build buffers, counts
  // of this layout.
  N3D_TRIANGLESET layoutDesc = {};
  // min x, min y, max x, max y of the quads laid out.
  float bounds[4] = {};
  N3D_COMPONENT* component = nullptr;
  N3D_TEXT3DSTYLE styles[kText3DStyleCount];
  N3D_TEXT3DCHAR* charStyles = nullptr;  // length entries
  float left = 0.0f;
  float right = 1e9f;
  uint32_t alignment = kText3DAlignLeft;
  N3D_GLYPHCALLBACK glyphCallback;
  void* callbackData;
  // Set by the front end: lay the text out again at the next render.
  uint8_t relayout = 0;
  // Set by the front end on the software device; its glyph callback reads it.
  uint8_t softwareDrawing = 0;
};

// A new Text3D with every style in the font at the character height, style
// 0's material from the template (null: the default), laid out in (0, 1e9)
// left aligned. False, out null, when the entity pool is full or the
// component cannot be made.
bool N3D_CreateText3D(Text3D** out, float height, N3D_FONT* font, const N3D_MATERIAL* templ);
// Deletes any engine entity, a Text3D included.
bool N3D_DestroyEntity(N3D_ENTITY* entity);
// Appends one character quad at z = 0 to the layout: texel coordinates
// over 256, the colour in the normal slot, both triangles facing +z; the
// bounds grow. Nothing without a font, or when the shared buffers are full.
void N3D_AddText3DGlyph(Text3D* text3d, N3D_FONT* font, float x0, float y0, float x1, float y1,
                        float tu0, float tv0, float tu1, float tv1, float r, float g, float b);
// The default glyph callback: N3D_AddText3DGlyph in white, data the Text3D.
void N3D_AddText3DGlyphWhite(void* data, N3D_FONT* font, float x0, float y0, float x1, float y1,
                             float tu0, float tv0, float tu1, float tv1);
