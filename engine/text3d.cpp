/*
 * Lays out a string as textured quads in a component and draws it as an entity. New text, styles,
 * materials or box edges lead to Layout, which passes each character to its font's DrawChar
 * together with the glyph callback that adds the quads. The quads gather in build buffers shared
 * by all Text3D objects, so one layout must finish before another begins. Layout then makes a new
 * triangle set and splits it into ranges by style. Render draws that result and lays out again
 * only when relayout is set.
 */
#include "engine/text3d.h"

#include <cstring>
#include <initializer_list>

#include "engine/lights.h"
#include "engine/render_state.h"

namespace {

// Texel coordinates over this span are the quads' texture coordinates.
constexpr float kTexelSpan = 256.0f;
// Beyond any real coordinate, so the first glyph replaces it. After a layout that draws nothing,
// the minimum stays above the maximum.
constexpr float kBoundsStart = 1.7014117e38f;

// The shared build buffers; the vertex array has the one vertex past the
// count that triangle sets keep.
N3D_VERTEX gVertices[kText3DMaxVertices + 1];
N3D_TRIANGLE gTriangles[kText3DMaxTriangles];
N3D_FACEPLANE gPlanes[kText3DMaxTriangles];

// The style material made when no template is given: white, textured,
// translucent and two-sided.
N3D_MATERIAL DefaultMaterial() {
  N3D_MATERIAL words = {};
  words.diffuse[0] = words.diffuse[1] = words.diffuse[2] = 1.0f;
  words.second[3] = 1.0f;
  words.specular[3] = 1.0f;
  words.shadingMode = 9;
  words.flags = 0x13;
  return words;
}

bool ValidStyle(int style) { return style >= 0 && style < kText3DStyleCount; }

}  // namespace

// layoutDesc points at the shared buffers for the object's whole life; only its counts belong to
// this text. The default callback needs callbackData to be the Text3D itself.
Text3D::Text3D() : glyphCallback(N3D_AddText3DGlyphWhite), callbackData(this) {
  flags = kEntityKindText3D;
  layoutDesc.vertices = gVertices;
  layoutDesc.triangles = gTriangles;
  layoutDesc.facePlanes = gPlanes;
}

Text3D::~Text3D() {
  delete[] text;
  delete[] charStyles;
  for (N3D_TEXT3DSTYLE& style : styles)
    if (style.material) N3D_ReleaseMaterial(style.material, false);
  // The component may already have gone with a sweep of the pools.
  if (component && N3D_GetComponentIndex(component) >= 0) {
    // The set is reached through the component, so it has to go first.
    N3D_DestroyTriangleSet(component->triangleSet);
    N3D_DeleteComponent(component);
  }
}

bool N3D_DestroyEntity(N3D_ENTITY* entity) { return N3D_DeleteEntity(entity); }

bool N3D_CreateText3D(Text3D** out, float height, N3D_FONT* font, const N3D_MATERIAL* templ) {
  *out = nullptr;
  auto* text3d = new Text3D();
  for (N3D_TEXT3DSTYLE& style : text3d->styles) {
    style.font = font;
    N3D_SetTextSize(&style.size, height);
  }
  // Before registration a plain delete is enough; once registered, the text must go through
  // N3D_DeleteEntity instead.
  if (!text3d->Register()) {
    delete text3d;
    return false;
  }
  if (!N3D_CreateComponent(&text3d->component, 1, "Text3D")) {
    N3D_DeleteEntity(text3d);
    return false;
  }
  text3d->left = 0.0f;
  // A box 1e9 wide suits left alignment only: centring in it would shift the text by about 5e8.
  // Set real edges with SetLayout before aligning otherwise.
  text3d->right = 1e9f;
  text3d->alignment = kText3DAlignLeft;
  // Only style 0 gets a material here. Characters put in another style stay undrawn until that
  // style has one too.
  text3d->SetStyleMaterial(templ, 0);
  *out = text3d;
  return true;
}

// Writes at the counts of layoutDesc, so it belongs inside a glyph callback during Layout. When
// either buffer lacks room the quad is dropped whole; Layout sees the unchanged count and marks
// the character undrawn.
void N3D_AddText3DGlyph(Text3D* text3d, N3D_FONT* font, float x0, float y0, float x1, float y1,
                        float tu0, float tv0, float tu1, float tv1, float r, float g, float b) {
  if (!font || !text3d) return;
  N3D_TRIANGLESET& desc = text3d->layoutDesc;
  if (desc.vertexCount + 4 > kText3DMaxVertices || desc.triangleCount + 2 > kText3DMaxTriangles)
    return;
  const uint16_t n = desc.vertexCount;
  const float corners[4][4] = {
      {x0, y0, tu0, tv0}, {x1, y0, tu1, tv0}, {x0, y1, tu0, tv1}, {x1, y1, tu1, tv1}};
  // The colour travels in the vertex normal fields. Texel 64 becomes texture coordinate 64 / 256 =
  // 0.25.
  for (int k = 0; k < 4; ++k)
    gVertices[n + k] = {corners[k][0], corners[k][1], 0.0f, r, g, b, corners[k][2] / kTexelSpan,
                        corners[k][3] / kTexelSpan};
  const uint16_t t = desc.triangleCount;
  // The corners run in rows, so the triangles share the edge n + 1 to n + 2 and wind alike: the
  // second quad, n = 4, gives 4, 5, 6 and 6, 5, 7.
  gTriangles[t] = {{n, uint16_t(n + 1), uint16_t(n + 2)}, {}};
  gTriangles[t + 1] = {{uint16_t(n + 2), uint16_t(n + 1), uint16_t(n + 3)}, {}};
  gPlanes[t] = gPlanes[t + 1] = {0.0f, 0.0f, 1.0f, 0.0f};
  desc.vertexCount = uint16_t(n + 4);
  desc.triangleCount = uint16_t(t + 2);
  // Order is least x, least y, greatest x, greatest y. Both edges are tested against both limits,
  // so a glyph may come with its edges in either order.
  float* bounds = text3d->bounds;
  for (float x : {x0, x1}) {
    if (x < bounds[0]) bounds[0] = x;
    if (x > bounds[2]) bounds[2] = x;
  }
  for (float y : {y0, y1}) {
    if (y < bounds[1]) bounds[1] = y;
    if (y > bounds[3]) bounds[3] = y;
  }
}

void N3D_AddText3DGlyphWhite(void* data, N3D_FONT* font, float x0, float y0, float x1, float y1,
                             float tu0, float tv0, float tu1, float tv1) {
  N3D_AddText3DGlyph(static_cast<Text3D*>(data), font, x0, y0, x1, y1, tu0, tv0, tu1, tv1, 1.0f,
                     1.0f, 1.0f);
}

void Text3D::SetText(const char* newText) {
  // Null frees the text without a layout. The old triangle set stays in the component, but Render
  // draws nothing while length is 0.
  if (!newText) {
    delete[] text;
    text = nullptr;
    delete[] charStyles;
    charStyles = nullptr;
    length = 0;
    return;
  }
  // The same text again keeps its styles; any other text puts every character back to style 0,
  // even when the buffers are reused for an equal length.
  if (text && std::strcmp(text, newText) == 0) return;
  const size_t n = std::strlen(newText);
  if (!text || n != size_t(length)) {
    delete[] text;
    delete[] charStyles;
    text = new char[n + 1];
    charStyles = new N3D_TEXT3DCHAR[n];
    length = int32_t(n);
  }
  std::memcpy(text, newText, n + 1);
  for (int32_t i = 0; i < length; ++i) charStyles[i] = {0, 0};
  Layout();
}

bool Text3D::SetStyleRange(int style, int first, int last) {
  if (length == 0) return true;
  if (!ValidStyle(style)) return false;
  // With 5 characters, the range -2 to 9 becomes 0 to 4, while 7 to 9 becomes 7 to 4 and is
  // refused.
  if (first < 0) first = 0;
  if (last > length - 1) last = length - 1;
  if (last < first) return false;
  bool changed = false;
  for (int i = first; i <= last; ++i) {
    if (charStyles[i].style != uint32_t(style)) {
      charStyles[i].style = uint32_t(style);
      changed = true;
    }
  }
  if (changed) Layout();
  return true;
}

void Text3D::SetStyleMaterial(const N3D_MATERIAL* templ, int style) {
  if (!ValidStyle(style)) return;
  // The template is copied before the old material is released, so it may be that very material.
  // If the new one cannot be made the style has none, and its characters vanish from the layout.
  const N3D_MATERIAL words = templ ? *templ : DefaultMaterial();
  N3D_MATERIAL*& material = styles[style].material;
  if (material) N3D_ReleaseMaterial(material, false);
  material = nullptr;
  if (N3D_CreateMaterial(&material, &words, false))
    N3D_UpdateMaterial(material);
  else
    material = nullptr;
  Layout();
}

void Text3D::SetStyle(const N3D_TEXTSIZE* size, const N3D_MATERIAL* templ, N3D_FONT* font,
                      int style) {
  if (!ValidStyle(style)) return;
  if (size) styles[style].size = *size;
  if (font) styles[style].font = font;
  // Null arguments keep what the style has. SetStyleMaterial runs Layout itself, so either branch
  // lays out once.
  if (templ)
    SetStyleMaterial(templ, style);
  else
    Layout();
}

void Text3D::SetLayout(float newLeft, float newRight, uint32_t newAlignment) {
  left = newLeft;
  right = newRight;
  alignment = newAlignment;
  Layout();
}

// Does not lay out: the quads already built stay until the next layout calls the new callback.
void Text3D::SetGlyphCallback(N3D_GLYPHCALLBACK callback, void* data) {
  glyphCallback = callback;
  callbackData = data;
}

void Text3D::Layout() {
  layoutDesc.vertexCount = 0;
  layoutDesc.triangleCount = 0;
  bounds[0] = bounds[1] = kBoundsStart;
  bounds[2] = bounds[3] = -kBoundsStart;
  N3D_TEXTSTATE state = {left, 0.0f, left, right, {}};
  bool opened = false;
  for (int32_t i = 0; i < length; ++i) {
    N3D_TEXT3DSTYLE& style = styles[charStyles[i].style];
    state.size = style.size;
    charStyles[i].drawn = 0;
    if (!style.font) continue;
    if (!opened) {
      style.font->DrawChar(0, &state, callbackData, glyphCallback);
      opened = true;
    }
    // Counts and bounds are noted so that one character's output can be undone without touching
    // its neighbours'.
    const uint16_t vertices = layoutDesc.vertexCount, triangles = layoutDesc.triangleCount;
    float saved[4];
    std::memcpy(saved, bounds, sizeof saved);
    const bool placed = style.font->DrawChar(text[i], &state, callbackData, glyphCallback);
    // One quad is one drawn character. Whatever else a callback added, and
    // the quad of a style without a material, is taken back, so every range
    // below covers exactly its characters and has a material.
    if (placed && layoutDesc.triangleCount == triangles + 2 && style.material) {
      charStyles[i].drawn = 1;
    } else {
      // The text state is not put back, so any pen movement DrawChar made for an undrawn character
      // stays.
      layoutDesc.vertexCount = vertices;
      layoutDesc.triangleCount = triangles;
      std::memcpy(bounds, saved, sizeof saved);
    }
  }

  // Alignment moves every quad within the layout box.
  if (layoutDesc.vertexCount > 0 && (alignment == kText3DAlignCentre || alignment == kText3DAlignRight)) {
    const float r = bounds[2] > state.penX ? bounds[2] : state.penX;
    // The pen counts towards the width, so trailing blanks do too. In a box 0 to 100 with quads
    // from 0 to 40 and the pen at 44, 56 is free: centring shifts by 28, right alignment by 56.
    // Text wider than the box gives a negative shift.
    const float free = (right - left) - (r - bounds[0]);
    const float shift = alignment == kText3DAlignCentre ? free / 2.0f : free;
    for (uint16_t v = 0; v < layoutDesc.vertexCount; ++v) gVertices[v].x += shift;
    bounds[0] += shift;
    bounds[2] += shift;
  }

  if (!component) return;
  N3D_DestroyTriangleSet(component->triangleSet);
  // Cleared before the new set is made, so that after a failure Render finds null and not the
  // destroyed set.
  component->triangleSet = nullptr;
  N3D_TRIANGLESET* set = nullptr;
  if (N3D_CreateTriangleSet(&set, &layoutDesc, false, false, false, false))
    component->SetTriangleSet(set);
  // The ranges of this layout only: one per run of drawn characters of one
  // style.
  component->rangeCount = 0;
  component->flags = 0;
  int range = -1;
  uint32_t runStyle = 0;
  uint16_t runTriangles = 0;
  // Styles 0 0 1 1 0, all drawn, give three ranges of 4, 4 and 2 triangles: a range is a
  // contiguous stretch, so a style that returns needs a new one. Undrawn characters own no
  // triangles and do not break a run.
  auto closeRun = [&] {
    if (range < 0) return;
    const N3D_TEXT3DSTYLE& style = styles[runStyle];
    component->SetRange(style.material, runTriangles, range);
    component->SetTexture(style.font ? style.font->GetTexture() : nullptr, range);
  };
  for (int32_t i = 0; i < length; ++i) {
    if (!charStyles[i].drawn) continue;
    if (range < 0 || charStyles[i].style != runStyle) {
      // Must come before runStyle and runTriangles change, as it writes the finished run from
      // them.
      closeRun();
      ++range;
      runStyle = charStyles[i].style;
      runTriangles = 0;
    }
    runTriangles = uint16_t(runTriangles + 2);
  }
  closeRun();
}

void Text3D::Render(const Mat4* world) {
  N3D_TransformLights(this, world);
  if (relayout) {
    // Cleared first, so one request gives one layout.
    relayout = 0;
    Layout();
  }
  if (!component || !component->triangleSet || length == 0) return;
  const N3D_TRIANGLESET* set = component->triangleSet;
  if (set->vertexCount == 0 || set->triangleCount == 0) return;
  // Depth writing is off only for this draw, so the quads leave no depth behind. The restore
  // stands outside the condition and runs whether or not anything was drawn.
  const uint32_t saved = N3D_GetRenderStateBits();
  N3D_SetRenderStateBits(kRenderStateDepthWrite, false);
  if (component->rangeCount > 0 && component->materials[0] && component->triangleCounts[0])
    N3D_DrawComponent(component, world, flags);
  N3D_RestoreRenderStateBits(saved);
}
