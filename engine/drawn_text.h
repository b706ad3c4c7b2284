// Every text the game draws on the screen is told here once per draw: each
// front-end text widget and each text of the race HUD. A watcher (the text
// fit checks) sees where its glyphs landed and the box it was laid out in;
// the game itself installs none.
#pragma once

#include <cstdint>

class N3D_FONT;

struct N3D_DRAWNTEXT {
  const char* text;
  N3D_FONT* font;
  // The characters' height, before the language's text screen scale.
  float height;
  // The drawn glyphs' extent on the 640 x 480 screen, origin bottom left,
  // y upwards; empty (x1 < x0) when no glyph was drawn.
  float x0, y0, x1, y1;
  // The layout box's left and right edges on the screen, when the text has
  // one (a text without runs from its start point).
  uint8_t boxed;
  float boxLeft, boxRight;
  // The glyphs the layout placed and those that reached the screen.
  int32_t placed, drawn;
};

using N3D_DRAWNTEXTWATCHER = void (*)(const N3D_DRAWNTEXT& text);

// The watcher, or null for none.
void N3D_SetDrawnTextWatcher(N3D_DRAWNTEXTWATCHER watcher);
// Tells the watcher, when there is one.
void N3D_NoteDrawnText(const N3D_DRAWNTEXT& text);
// The empty extent, and an extent grown by a glyph's rectangle.
void N3D_EmptyTextExtent(N3D_DRAWNTEXT* text);
void N3D_GrowTextExtent(N3D_DRAWNTEXT* text, float x0, float y0, float x1, float y1);
