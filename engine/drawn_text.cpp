/*
 * Forwards drawn-text records to at most one callback and accumulates the bounds of their glyphs.
 */
#include "engine/drawn_text.h"

#include <algorithm>

namespace {

N3D_DRAWNTEXTWATCHER gWatcher = nullptr;

}  // namespace

void N3D_SetDrawnTextWatcher(N3D_DRAWNTEXTWATCHER watcher) { gWatcher = watcher; }

void N3D_NoteDrawnText(const N3D_DRAWNTEXT& text) {
  if (gWatcher) gWatcher(text);
}

void N3D_EmptyTextExtent(N3D_DRAWNTEXT* text) {
  // The bounds start inverted so the first rectangle replaces them: min(1e30, 10, 20) gives x0 =
  // 10.
  text->x0 = text->y0 = 1e30f;
  text->x1 = text->y1 = -1e30f;
}

void N3D_GrowTextExtent(N3D_DRAWNTEXT* text, float x0, float y0, float x1, float y1) {
  text->x0 = std::min({text->x0, x0, x1});
  text->x1 = std::max({text->x1, x0, x1});
  text->y0 = std::min({text->y0, y0, y1});
  text->y1 = std::max({text->y1, y0, y1});
}
