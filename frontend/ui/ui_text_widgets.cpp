// Text buttons and labels, panels and text rows.
#include "frontend/ui/ui_text_widgets.h"

#include <algorithm>

#include "engine/device/device_api.h"
#include "engine/drawn_text.h"
#include "engine/font.h"
#include "engine/material.h"
#include "engine/text3d.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_process.h"
#include "kernel/texts.h"
#include "math/matrix.h"
#include "race/scene/display_device.h"

// Draws the text and panels of the UI pages on a 640 by 480 plane, with positions driven by the
// page fade. Each text draw asks for a new layout, and the layout hands every character to a glyph
// callback, which either adds a quad to the 3D text or, on the software device, draws a settled
// character at once. The flag below is raised only around that render, and the callback's data
// block carries counts, pen position and extents back to the button. Panels and rows share one
// slide formula, and a row moves its two text widgets along with its band.
uint8_t gUiTextDrawing = 0;

namespace {

// The first three style numbers coincide with the button states 0 to 2, which is why Draw can
// index the text's styles by state. The characters themselves are kept in the separate base style.
constexpr int kStyleNormal = 0;
constexpr int kStyleHighlight = 1;
// Style 2 is the disabled style, which no text widget here uses.
constexpr int kStyleBase = 3;
// As the end of a style range this lies beyond the end of any text, so the range covers every
// character whatever the length.
constexpr int kAllCharacters = 0x7fffffff;
constexpr uint32_t kTextMaterialMode = 9;
constexpr uint32_t kTextMaterialFlags = 0x213;
constexpr uint32_t kPanelMaterialMode = 3;
constexpr uint32_t kPanelMaterialFlags = 0x221;
constexpr float kDisabledTransparency = 0.75f;
// The highlighted characters are widened, their baseline lowered a little.
constexpr float kHighlightXScale = 1.2f;
constexpr float kHighlightBaseline = -0.100000024f;
// The highlight pulse: a triangle 0..8..0 over 16 UI updates.
constexpr uint32_t kPulsePeriod = 16;
constexpr int32_t kPulseSteps = 8;
// The fly-in: characters come from this far right, this much taller.
constexpr float kFlyDistance = 640.0f;
constexpr float kFlyStretch = 40.0f;
// The share of the fade between the start of a text's first character and that of its last,
// roughly. It also sets how long after a widget's turn its near-white colour begins to fade.
constexpr float kFadeLag = 0.1f;
constexpr float kPlaneWidth = 640.0f;
constexpr float kPlaneHeight = 480.0f;
constexpr float kNearlyWhite = 0.99f;
constexpr int32_t kGrowDraws = 10;
// The frame lies this far outside its rectangle.
constexpr float kTranslucentEdge = 0.33f;
constexpr float kRowTransparency = 0.5f;
constexpr float kValueMargin = 10.0f;

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const float kBlue[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// Answers null when the material cannot be created. Release, MakeCurrent and the glyph callback
// each test for null, so a widget without its material can still be drawn and deleted. Template
// fields not set here stay zero.
N3D_MATERIAL* MakeMaterial(const float (&diffuse)[4], float transparency, uint32_t mode,
                           uint32_t flags, bool share) {
  N3D_MATERIAL templ = {};
  std::copy(diffuse, diffuse + 4, templ.diffuse);
  std::copy(kBlack, kBlack + 4, templ.second);
  std::copy(kBlack, kBlack + 4, templ.specular);
  templ.transparency = transparency;
  templ.shadingMode = mode;
  templ.flags = flags;
  N3D_MATERIAL* material = nullptr;
  if (!N3D_CreateMaterial(&material, &templ, share)) return nullptr;
  return material;
}

// The text materials: normal and disabled never change and may be shared;
// the highlight pulses and the base changes its transparency, so each
// button keeps its own.
N3D_MATERIAL* MakeTextMaterial(const float (&colour)[4], float transparency, bool share) {
  return MakeMaterial(colour, transparency, kTextMaterialMode, kTextMaterialFlags, share);
}

// Takes the pointer by reference and clears it, so a second release of the same member does
// nothing.
void Release(N3D_MATERIAL*& material) {
  if (material) N3D_ReleaseMaterial(material, false);
  material = nullptr;
}

void Copy4(float (&out)[4], const float* in) { std::copy(in, in + 4, out); }

// Coordinates of a settled character drawn directly on the software device
// are whole even pixels, truncated. A glyph narrower than 2 pixels (an "i"
// of small text) could lose its whole width to the truncation; its far edge
// then takes the next even pixel, so that no character vanishes.
float EvenTruncated(float v) {
  constexpr float kFarthest = 1.0e6f;  // far off the screen, and within 32 bits
  // The clamp comes first because converting a float outside the 32-bit range to an integer is
  // undefined. Clearing the lowest bit then gives an even number: 7.9 becomes 7, then 6, while
  // -3.5 becomes -3, then -4.
  return float(static_cast<int32_t>(std::clamp(v, -kFarthest, kFarthest)) & ~1);
}

void EvenEdges(float a, float b, float* outA, float* outB) {
  *outA = EvenTruncated(a);
  *outB = EvenTruncated(b);
  // Edges 10.2 and 11.7 both become 10, so the far one is moved to 12. The sign follows the
  // original direction, which keeps edges given in descending order descending. Edges that were
  // equal from the start stay equal.
  if (*outA == *outB && a != b) *outB += b > a ? 2.0f : -2.0f;
}

// Places one character of a button's text: the opening call notes where
// the widget is; each character then flies in from the right and settles
// as the page fades in, earlier characters and lower widgets first.
void TextGlyph(void* data, N3D_FONT* font, float x0, float y0, float x1, float y1, float tu0,
               float tv0, float tu1, float tv1) {
  auto* glyph = static_cast<TextGlyphData*>(data);
  TextButton* button = glyph->owner;
  // A call without a font opens a layout. Everything that accumulates over the characters is reset
  // here, otherwise counts and extents of the previous draw would leak into this one.
  if (!font) {
    glyph->counter = 0;
    N3D_EmptyTextExtent(&glyph->software);
    glyph->software.drawn = 0;
    button->GetPosition(&glyph->penX, &glyph->penY);
    return;
  }
  Text3D* text3d = glyph->text3d;
  const int32_t n = text3d ? text3d->length : 0;
  // An empty text has nothing to place, and the length is the divisor in the progress below.
  if (n == 0) return;
  const bool pageShown = UiIsPageShown();
  const float f = pageShown ? UiGetFade() : 1.0f;
  const float p = glyph->penY / kPlaneWidth;
  // Progress of this character. With n = 10 and the fade f equal to p, the first character has 1.0
  // and the last 0.1; the first left 0 when f passed p - 0.1. While the page is not shown, f
  // counts as 1.
  const float r = std::clamp(float(n - glyph->counter) / float(n) + (f - p) / kFadeLag, 0.0f, 1.0f);
  // Stays at 1 until the fade reaches p + 0.1, then falls evenly to 0 at a full fade. Cubed, it is
  // the weight of near-white in the colour, so characters land bright and then take on their own
  // colour.
  const float a = std::min(1.0f, 1.0f - (f - (p + kFadeLag)) / (1.0f - (p + kFadeLag)));
  const float w = a * a * a;
  N3D_MATERIAL* material = button->StateMaterial(button->state);
  if (!material) return;
  // Doubling means the flight is over at half progress: the last of 10 characters, at 0.1 when f
  // equals p, settles when f reaches p + 0.04.
  const float q = std::min(2.0f * r, 1.0f);
  const bool settled = q >= 1.0f && pageShown;

  if (gSoftwareDevice) {
    if (gDeviceApi.SetCurrentMaterial) gDeviceApi.SetCurrentMaterial(material);
    // Outside TextButton::Draw the flag is 0, so a layout run for another reason puts nothing on
    // the screen from here. Such characters, and those still in flight, go on to become quads.
    if (settled && gUiTextDrawing) {
      if (gDeviceApi.SetCurrentTexture) gDeviceApi.SetCurrentTexture(font->GetTexture());
      if (gDeviceApi.RenderRect) {
        // Positions from the layout are relative to the widget, so its place is added. The
        // alignment shift is needed because these characters are drawn before the layout aligns
        // its quads.
        const float dx = glyph->penX + glyph->alignShift;
        float left, right, top, bottom;
        EvenEdges(x0 + dx, x1 + dx, &left, &right);
        EvenEdges(y0 + glyph->penY, y1 + glyph->penY, &top, &bottom);
        // The extent is kept in UI plane units, before scaling to the screen, because NoteDrawn
        // merges it with the bounds of the quads in the same units.
        N3D_GrowTextExtent(&glyph->software, left, top, right, bottom);
        ++glyph->software.drawn;
        gDeviceApi.RenderRect(left * gUiScaleX, top * gUiScaleY, right * gUiScaleX, bottom * gUiScaleY, tu0,
                              tv0, tu1, tv1);
      }
      // Characters drawn directly must count too, since the progress of the next one depends on
      // how many came before it.
      ++glyph->counter;
      return;
    }
  }
  if (!glyph->noFly) {
    // At q = 0.5 the character is 160 units to the right (0.25 * 640), 21 times as tall (40 * 0.5
    // + 1) and a quarter of its width. At q = 1 all three steps leave the quad unchanged, so there
    // is no jump on settling.
    const float d = 1.0f - q;
    x0 += d * d * kFlyDistance;
    x1 += d * d * kFlyDistance;
    const float midY = (y0 + y1) / 2.0f;
    const float stretch = kFlyStretch * d + 1.0f;
    y0 = midY + (y0 - midY) * stretch;
    y1 = midY + (y1 - midY) * stretch;
    // The middle is taken after the shift, so the narrowing happens around the place where the
    // character is now.
    const float midX = (x0 + x1) / 2.0f;
    x0 = midX + (x0 - midX) * q * q;
    x1 = midX + (x1 - midX) * q * q;
  }
  float colour[3];
  for (int i = 0; i < 3; ++i) {
    const float c = material->diffuse[i];
    colour[i] = c + (kNearlyWhite - c) * w;
  }
  N3D_AddText3DGlyph(text3d, font, x0, y0, x1, y1, tu0, tv0, tu1, tv1, colour[0], colour[1],
                     colour[2]);
  ++glyph->counter;
}

// The offset of a sliding panel or row: panels higher on the screen
// arrive later.
void SlideOffset(bool animated, int32_t mode, float distance, float top, float* ox, float* oy) {
  *ox = *oy = 0.0f;
  if (!animated) return;
  // A top edge at 0 slides while the fade goes from 0 to 0.5, one at 480 while it goes from 0.5 to
  // 1. The clamp holds the widget fully out before its turn and at home after it.
  const float t = std::clamp((UiGetFade() - top / (2.0f * kPlaneHeight)) / 0.5f, 0.0f, 1.0f);
  const float u = 1.0f - t;
  // The fourth power makes the arrival quick at first and gentle at the end: halfway, only 1/16 of
  // the distance is left, 40 of 640 units.
  const float s = u * u * u * u * distance;
  switch (mode) {
    case kSlideFromLeft: *ox = -s; break;
    case kSlideFromRight: *ox = s; break;
    case kSlideFromAbove: *oy = s; break;
    case kSlideFromBelow: *oy = -s; break;
    default: break;
  }
}

// One whole plane in the direction of travel. Zero stands for no slide, and TextRow::Draw relies
// on that to leave its texts where they are.
float SlideDistance(int32_t mode) {
  if (mode == kSlideFromLeft || mode == kSlideFromRight) return kPlaneWidth;
  if (mode == kSlideFromAbove || mode == kSlideFromBelow) return kPlaneHeight;
  return 0.0f;
}

void MakeCurrent(N3D_MATERIAL* material) {
  if (material && gDeviceApi.SetCurrentMaterial) gDeviceApi.SetCurrentMaterial(material);
}

void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, const float* c0,
              const float* c1, const float* c2) {
  if (!gDeviceApi.RenderTriangleColor2D) return;
  gDeviceApi.RenderTriangleColor2D(x0 * gUiScaleX, y0 * gUiScaleY, x1 * gUiScaleX,
                                   y1 * gUiScaleY, x2 * gUiScaleX, y2 * gUiScaleY, c0, c1, c2, 0,
                                   0, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// TextButton

TextButton::TextButton(const UiRect& box, const char* text, int32_t alignment, UiTextStyle style,
                       int32_t textFlags)
    : Widget(box.x0, box.y0), font(style.font), height(style.height), rect(box), flags(textFlags) {
  Copy4(normal, style.normal);
  Copy4(highlight, style.highlight);
  state = 0;
  ApplyLanguageTextScale();
  if (N3D_CreateText3D(&text3d, height, font, nullptr)) {
    text3d->flags |= kEntityPrelit;
    if (gSoftwareDevice) text3d->softwareDrawing = 1;
  }
  normalMaterial = MakeTextMaterial(normal, 0.0f, true);
  // The button owns this block while the text only holds a pointer to it, so it has to exist
  // before the callback is set. Its position is refreshed at the opening call of every layout.
  glyphData = new TextGlyphData{this, text3d, 0, uint8_t((flags & kTextNoFlyIn) ? 1 : 0), x, y, 0.0f};
  if (text3d) {
    text3d->SetStyle(nullptr, normalMaterial, nullptr, kStyleNormal);
    text3d->SetGlyphCallback(TextGlyph, glyphData);
    SetPressedSize(kHighlightXScale);
    text3d->SetText(text ? text : "");
  }
  SetHighlighted(highlighted != 0);
  highlightMaterial = MakeTextMaterial(highlight, 0.0f, false);
  disabledMaterial = MakeTextMaterial(normal, kDisabledTransparency, true);
  baseMaterial = MakeTextMaterial(kWhite, 0.0f, false);
  if (text3d) {
    // Replaces the normal material given to the first style above: from here every style uses the
    // button's own base material. The look of a state reaches the characters through StateMaterial
    // in the glyph callback instead.
    for (int s = 0; s < kText3DStyleCount; ++s) text3d->SetStyle(nullptr, baseMaterial, nullptr, s);
    text3d->SetStyleRange(kStyleBase, 0, kAllCharacters);
    // The box starts at 0 because layout coordinates are relative to the widget; Draw adds the
    // position through the world matrix.
    if (!(flags & kTextNoLayoutBox)) text3d->SetLayout(0.0f, rect.x1 - rect.x0, uint32_t(alignment));
  }
  SetFocusable(true);
  pulse = 1;
  activateOnPress = 0;
}

TextButton::~TextButton() {
  delete glyphData;
  glyphData = nullptr;
  // The text entity goes before the materials, because its styles still refer to them.
  if (text3d) N3D_DestroyEntity(text3d);
  text3d = nullptr;
  Release(normalMaterial);
  Release(highlightMaterial);
  Release(disabledMaterial);
  Release(baseMaterial);
}

N3D_MATERIAL* TextButton::StateMaterial(int32_t which) const {
  switch (which) {
    case 1: return highlightMaterial;
    case 2: return disabledMaterial;
    default: return normalMaterial;
  }
}

// The layout aligns the quads it builds once all are placed, by the width
// of the block they make: the widest of its lines once the text is broken
// at the box's right edge or at its newlines. The characters the software
// device draws itself while they are placed are moved by the same amount,
// measured beforehand by laying the text out in the same styles.
float TextButton::SoftwareAlignShift() const {
  if (!text3d || !text3d->text || (flags & kTextNoLayoutBox)) return 0.0f;
  // Left-aligned text already starts where it belongs and needs no shift.
  if (text3d->alignment != kText3DAlignCentre && text3d->alignment != kText3DAlignRight) return 0.0f;
  N3D_DRAWNTEXT extent = {};
  N3D_EmptyTextExtent(&extent);
  const N3D_GLYPHCALLBACK measure = [](void* data, N3D_FONT* font, float x0, float y0, float x1, float y1, float,
                                       float, float, float) {
    if (font) N3D_GrowTextExtent(static_cast<N3D_DRAWNTEXT*>(data), x0, y0, x1, y1);
  };
  N3D_TEXTSTATE state = {text3d->left, 0.0f, text3d->left, text3d->right, {}};
  for (int32_t i = 0; i < text3d->length; ++i) {
    // Each character is measured in its own style, so a text of mixed sizes gets the width it will
    // really have.
    const N3D_TEXT3DSTYLE& style = text3d->styles[text3d->charStyles[i].style];
    if (!style.font) continue;
    state.size = style.size;
    style.font->DrawChar(text3d->text[i], &state, &extent, measure);
  }
  // The extent starts out inverted and stays so when no character was measured; there is then
  // nothing to move.
  if (extent.x1 < extent.x0) return 0.0f;
  // In a box 200 wide, text measuring 120 leaves 80 free: centred text moves by 40, right-aligned
  // text by 80. The final pen position is considered as well as the last glyph edge, so the larger
  // of the two counts as the right end.
  const float free = (text3d->right - text3d->left) - (std::max(extent.x1, state.penX) - extent.x0);
  return text3d->alignment == kText3DAlignCentre ? free / 2.0f : free;
}

void TextButton::AllCharactersToBaseStyle() {
  if (text3d) text3d->SetStyleRange(kStyleBase, 0, kAllCharacters);
}

// Style 1's size: widened by xScale, the baseline lowered accordingly.
void TextButton::SetPressedSize(float xScale) {
  if (!text3d) return;
  N3D_TEXTSIZE size;
  N3D_SetTextSize(&size, height);
  size.xScale = xScale;
  size.baselineOffset =
      xScale == kHighlightXScale ? height * kHighlightBaseline : (xScale - 1.0f) * height * -0.5f;
  text3d->SetStyle(&size, nullptr, nullptr, kStyleHighlight);
}

void TextButton::Draw() {
  if (!text3d) return;
  // Forces the layout to run in this render. Without it the glyph callback would not be called
  // again, and the fly-in and the colours could not advance.
  text3d->relayout = 1;
  if (highlighted && pulse && highlightMaterial) {
    float colour[4];
    if (gSoftwareDevice) {
      Copy4(colour, normal);
    } else {
      // The frame count modulo 16 is folded back above 7, so 8 stays 8, 9 gives 7 and 15 gives 1.
      // At 0 the colour is the normal one, at 8 the full highlight colour.
      int32_t k = int32_t(UiGetPageFrames() % kPulsePeriod);
      if (k > kPulseSteps - 1) k = int32_t(kPulsePeriod) - k;
      for (int i = 0; i < 4; ++i)
        colour[i] = normal[i] - float(k) * (normal[i] - highlight[i]) / float(kPulseSteps);
    }
    N3D_SetMaterialColour(highlightMaterial, colour);
    N3D_UpdateMaterial(highlightMaterial);
  }
  // On the software device the style's material takes the state's look for
  // the characters it draws itself.
  N3D_MATERIAL* styleMaterial = nullptr;
  float savedColour[4] = {};
  float savedTransparency = 0.0f;
  N3D_MATERIAL* stateMaterial = StateMaterial(state);
  if (gSoftwareDevice && text3d->length > 0 && stateMaterial) {
    // This is normally the base material, which all styles share. The look borrowed for this draw
    // must therefore be undone afterwards, including the transparency that SetDisabled keeps in
    // it.
    styleMaterial = text3d->styles[state].material;
    if (styleMaterial) {
      Copy4(savedColour, styleMaterial->diffuse);
      savedTransparency = styleMaterial->transparency;
      N3D_SetMaterialColour(styleMaterial, stateMaterial->diffuse);
      N3D_SetMaterialTransparency(styleMaterial, stateMaterial->transparency);
      N3D_UpdateMaterial(styleMaterial);
    }
  }
  // Has to be set before the render, since the callback reads it while characters are being
  // placed.
  if (gSoftwareDevice && glyphData) glyphData->alignShift = SoftwareAlignShift();
  // The text is laid out at the widget's place on the UI plane.
  Mat4 world;
  Mat4Identity(world);
  world[12] = x;
  world[13] = y;
  gUiTextDrawing = 1;
  text3d->Render(&world);
  gUiTextDrawing = 0;
  // Reads the counter and extents that the callback has just filled, so it has to follow the
  // render and come before the next layout resets them.
  NoteDrawn();
  if (styleMaterial) {
    N3D_SetMaterialColour(styleMaterial, savedColour);
    N3D_SetMaterialTransparency(styleMaterial, savedTransparency);
    N3D_UpdateMaterial(styleMaterial);
  }
}

// Where this draw put the text's glyphs: the quads of the layout at the
// widget's place and the characters the software device drew itself.
void TextButton::NoteDrawn() {
  N3D_DRAWNTEXT note = {};
  note.text = GetText();
  note.font = font;
  note.height = height;
  N3D_EmptyTextExtent(&note);
  note.placed = glyphData ? glyphData->counter : 0;
  for (int32_t i = 0; i < text3d->length; ++i) note.drawn += text3d->charStyles[i].drawn;
  const float* b = text3d->bounds;
  // The bounds of the quads are relative to the widget and need its position added; the directly
  // drawn extent below already includes it.
  if (note.drawn > 0) N3D_GrowTextExtent(&note, b[0] + x, b[1] + y, b[2] + x, b[3] + y);
  if (glyphData && glyphData->software.drawn > 0) {
    const N3D_DRAWNTEXT& e = glyphData->software;
    N3D_GrowTextExtent(&note, e.x0, e.y0, e.x1, e.y1);
    note.drawn += e.drawn;
  }
  note.boxed = (flags & kTextNoLayoutBox) ? 0 : 1;
  note.boxLeft = x + text3d->left;
  note.boxRight = x + text3d->right;
  N3D_NoteDrawnText(note);
}

// With activateOnPress the action happens here and the release does nothing more. Otherwise the
// press only highlights, and OnPointerUp decides whether it counts.
bool TextButton::OnPointerDown(float, float) {
  if (activateOnPress)
    Activate();
  else
    SetHighlighted(true);
  return true;
}

bool TextButton::OnPointerDrag(float, float) {
  if (!activateOnPress) SetPressedSize(UiGetHoverWidget() == this ? kHighlightXScale : 1.0f);
  return true;
}

// Highlight and size are put back before Activate runs, so the action finds the button at rest.
// Releasing the pointer away from the button cancels the press.
bool TextButton::OnPointerUp(float, float) {
  if (activateOnPress) return true;
  SetHighlighted(false);
  SetPressedSize(kHighlightXScale);
  if (UiGetHoverWidget() == this) Activate();
  return true;
}

// Without a layout box the answer follows the widget's position and the laid-out text. With one it
// is the stored rectangle, which SetPosition is not consulted for here.
UiRect TextButton::GetRect(UiRect* out) {
  if ((flags & kTextNoLayoutBox) && text3d) {
    const float* b = text3d->bounds;
    *out = UiRect{b[0] + x, b[1] + y, b[2] + x, b[3] + y};
  } else {
    *out = rect;
  }
  return *out;
}

void TextButton::SetHighlighted(bool on) {
  // Returns before the base class is told, so a disabled button keeps both its highlight flag and
  // state 2.
  if (disabled) return;
  Widget::SetHighlighted(on);
  state = on ? 1 : 0;
  AllCharactersToBaseStyle();
}

void TextButton::SetDisabled(bool on) {
  Widget::SetDisabled(on);
  // Enabling always leads to the normal state; a highlight has to be requested again afterwards.
  state = on ? 2 : 0;
  AllCharactersToBaseStyle();
  if (baseMaterial) {
    N3D_SetMaterialTransparency(baseMaterial, on ? kDisabledTransparency : 0.0f);
    if (text3d) text3d->SetStyle(nullptr, baseMaterial, nullptr, kStyleBase);
  }
}

void TextButton::SetText(const char* text) {
  if (text3d) text3d->SetText(text);
  // Passes the current flag back in so that the new characters are put in the base style. While
  // the button is disabled this step is skipped.
  SetHighlighted(highlighted != 0);
}

const char* TextButton::GetText() { return text3d && text3d->text ? text3d->text : ""; }
void TextButton::SetCursor(int32_t position) { cursor = position; }
int32_t TextButton::GetCursor() { return cursor; }
void TextButton::SetSelectable(bool on) { pulse = on ? 1 : 0; }

void TextButton::SetAlignment(int32_t alignment) {
  if (text3d) text3d->SetLayout(0.0f, rect.x1 - rect.x0, uint32_t(alignment));
}

float UiTextLineWidth(N3D_FONT* font, float height, const char* text) {
  if (!font || !text) return 0.0f;
  N3D_TEXTSTATE state = {};
  N3D_SetTextSize(&state.size, height);
  return font->TextWidth(text, &state);
}

float UiFitTextHeight(const UiTextStyle& style, const char* text, float width) {
  float height = style.height;
  const float wide = UiTextLineWidth(style.font, height, text);
  if (wide > width && wide > 0.0f) height *= width / wide;
  // The glyphs' widths need not scale quite evenly with the height.
  for (int i = 0; i < 20 && UiTextLineWidth(style.font, height, text) > width; ++i) height *= 0.97f;
  return height;
}

TextButton* NewTextButton(const UiRect& rect, const char* text, int32_t alignment,
                          UiTextStyle style, int32_t flags) {
  auto* label = new TextButton(rect, text, alignment, style, flags);
  // With pulsing off, Draw leaves the highlight material alone, so a highlighted label such as a
  // row's value shows a steady highlight colour.
  label->pulse = 0;
  label->SetFocusable(false);
  label->SetFocusableWhenDisabled(true);
  return label;
}

// ---------------------------------------------------------------------------
// PanelBox

PanelBox::PanelBox(const UiRect& rect, const float (&fill)[4], bool withFrame,
                   const float (&frame)[4], bool seeThrough, int32_t mode, float slantBy,
                   float transparency)
    : Widget(rect.x0, rect.y0),
      fillRect(rect),
      frameRect(rect),
      framed(withFrame ? 1 : 0),
      translucent(seeThrough ? 1 : 0),
      animated(mode != kSlideNone ? 1 : 0),
      slideMode(mode),
      slideDistance(SlideDistance(mode)),
      slant(slantBy) {
  Copy4(fillColour, fill);
  Copy4(frameColour, frame);
  // The material may be shared between panels, so the panel's own colours are not written to it;
  // they are passed along with each rectangle drawn.
  material = MakeMaterial(kBlue, transparency, kPanelMaterialMode, kPanelMaterialFlags, true);
  SetFocusable(false);
}

PanelBox::~PanelBox() { Release(material); }

UiRect PanelBox::GetRect(UiRect* out) { return *out = fillRect; }
void PanelBox::SetFillColour(const float (&rgba)[4]) { Copy4(fillColour, rgba); }
void PanelBox::SetHidden(bool on) { hidden = on ? 1 : 0; }
void PanelBox::SetFrameWidth(float width) { frameWidth = width > 0.0f ? width : 0.0f; }

// Only the right edge of the target is used, and the frame keeps its size. Until the growth ends
// fillRect holds the old edge, so GetRect still reports it and a second call starts again from
// there.
void PanelBox::GrowTo(const UiRect& target) {
  growStep = (target.x1 - fillRect.x1) / float(kGrowDraws);
  growCount = 0.0f;
  growing = 1;
}

void PanelBox::Draw() {
  // A hidden panel does not count draws either, so a growth in progress waits until the panel is
  // visible again.
  if (hidden) return;
  MakeCurrent(material);
  float frameLeft[4], fillLeft[4];
  Copy4(frameLeft, frameColour);
  Copy4(fillLeft, fillColour);
  if (translucent) {
    // Only the alpha of the left end is reduced, for example from 0.6 to 0.198; the right end
    // keeps the full colour, which gives a gradient across the panel.
    frameLeft[3] *= kTranslucentEdge;
    fillLeft[3] *= kTranslucentEdge;
  }
  float ox = 0.0f, oy = 0.0f;
  SlideOffset(animated != 0, slideMode, slideDistance, fillRect.y1, &ox, &oy);
  if (framed) {
    UiDrawSlantedRect(frameRect.x0 - frameWidth + ox, frameRect.y0 - frameWidth + oy,
                      frameRect.x1 + frameWidth + ox, frameRect.y1 + frameWidth + oy,
                      frameLeft, frameColour, slant);
  }
  // Inside a frame the fill slants by less, for example 18 for a slant of 20 and a frame width of
  // 2. A slant of 0 is kept as 0, otherwise the fill of an upright panel would get a slant of -2.
  const float fillSlant = slant == 0.0f ? 0.0f : (framed ? slant - frameWidth : slant);
  float right = fillRect.x1;
  if (growing) {
    right = fillRect.x1 + growCount * growStep;
    // The count moves in whole steps, so the exact comparison is reliable. Growing from 100 to
    // 200, the first draw still shows 100, the next 110, and the one with count 10 reaches 200 and
    // stores it.
    if (growCount == float(kGrowDraws)) {
      growing = 0;
      fillRect.x1 = right;
    }
    growCount += 1.0f;
  }
  UiDrawSlantedRect(fillRect.x0 + ox, fillRect.y0 + oy, right + ox, fillRect.y1 + oy, fillLeft,
                    fillColour, fillSlant);
}

// ---------------------------------------------------------------------------
// TextRow

TextRow::TextRow(const UiRect& box, int32_t mode, const char* labelText, const char* valueText,
                 UiTextStyle style)
    : Widget(box.x0, box.y0),
      rect(box),
      animated(mode != kSlideNone ? 1 : 0),
      slideMode(mode),
      slideDistance(SlideDistance(mode)) {
  const float h = box.y1 - box.y0;
  material = MakeMaterial(kBlue, kRowTransparency, kPanelMaterialMode, kPanelMaterialFlags, true);
  // The label starts one row height in, clear of the slanted left end: a row at x 100 that is 20
  // high has its label at 120.
  labelHome = UiRect{box.x0 + h, box.y0, box.x1, box.y1};
  valueHome = UiRect{box.x0, box.y0, box.x1 - kValueMargin, box.y1};
  // The fly-in is turned off because the row itself carries both texts as it slides.
  label = NewTextButton(labelHome, labelText, kAlignLeft, style, kTextNoFlyIn);
  value = NewTextButton(valueHome, valueText, kAlignRight, style, kTextNoFlyIn);
  value->SetHighlighted(true);
  SetFocusable(false);
}

TextRow::~TextRow() { Release(material); }

void TextRow::SetColours(const float (&left)[4], const float (&right)[4]) {
  Copy4(leftColour, left);
  Copy4(rightColour, right);
}

void TextRow::SetShown(bool on) {
  if (label) label->SetShown(on);
  if (value) value->SetShown(on);
  Widget::SetShown(on);
}

void TextRow::Draw() {
  MakeCurrent(material);
  float ox = 0.0f, oy = 0.0f;
  SlideOffset(animated != 0, slideMode, slideDistance, rect.y1, &ox, &oy);
  const float x0 = rect.x0 + ox, y0 = rect.y0 + oy, x1 = rect.x1 + ox, y1 = rect.y1 + oy;
  const float h = rect.y1 - rect.y0;
  // A black shadow, then the band with its left end slanted at 45 degrees.
  Triangle(x0 + h - 2, y1 + 2, x1 + 2, y0 - 2, x0 - 4, y0 - 2, kBlack, kBlack, kBlack);
  Triangle(x0 + h - 2, y1 + 2, x1 + 2, y1 + 2, x1 + 2, y0 - 2, kBlack, kBlack, kBlack);
  // The two triangles share the diagonal from the slanted corner to the opposite right corner.
  // Both left corners take the left colour and both right corners the right one, so the gradient
  // runs on without a seam.
  Triangle(x0 + h, y1, x1, y0, x0, y0, leftColour, rightColour, leftColour);
  Triangle(x0 + h, y1, x1, y1, x1, y0, leftColour, rightColour, rightColour);
  // The offset is added to the stored home places, not to the current positions, so it cannot
  // build up from draw to draw. A row that does not slide leaves its texts' positions untouched.
  if (slideDistance != 0.0f) {
    if (label) label->SetPosition(labelHome.x0 + ox, labelHome.y0 + oy);
    if (value) value->SetPosition(valueHome.x0 + ox, valueHome.y0 + oy);
  }
}
