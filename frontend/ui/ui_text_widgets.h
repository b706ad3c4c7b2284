// The text widgets that carry the text and panels of every page:
// TextButton, a line of 3D text whose characters fly in and settle as the
// page fades in (a button, pulsing while highlighted, or made by
// NewTextButton a plain label); PanelBox, a filled, optionally framed
// slanted rectangle that slides in with the page; and TextRow, a label and
// a value over a slanted band (the network lobby).
#pragma once

#include <cstdint>

#include "engine/drawn_text.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_widgets.h"

struct N3D_MATERIAL;
struct Text3D;
class N3D_FONT;
class TextButton;

// Alignments of a button's text within its rectangle.
constexpr int32_t kAlignLeft = 0;
constexpr int32_t kAlignCentre = 1;
constexpr int32_t kAlignRight = 2;

// TextButton flags.
// No layout box: the text runs from its start point and GetRect answers the
// text's own bounds.
constexpr int32_t kTextNoLayoutBox = 0x1;
// The characters do not fly in.
constexpr int32_t kTextNoFlyIn = 0x2;

// What the glyph callback of a button needs while its text is laid out.
struct TextGlyphData {
  TextButton* owner;
  Text3D* text3d;
  int32_t counter;  // characters placed in this layout
  uint8_t noFly;
  float penX, penY;  // the widget's position at the start of the layout
  // How far alignment moves the characters the software device draws itself.
  float alignShift;
  // The characters the software device drew itself in this layout: how many
  // and their extent on the UI plane.
  N3D_DRAWNTEXT software = {};
};

class TextButton : public Widget {
 public:
  // A focusable, pulsing button; alignment kAlignLeft, kAlignCentre or
  // kAlignRight within the rectangle.
  TextButton(const UiRect& rect, const char* text, int32_t alignment, UiTextStyle style,
             int32_t flags);
  ~TextButton() override;

  void Draw() override;
  // Activates at once with activateOnPress, else highlights; grabs.
  bool OnPointerDown(float x, float y) override;
  // The characters widen while the pointer is over the grabbed button.
  bool OnPointerDrag(float x, float y) override;
  // Un-highlights; activates when the pointer is still over the button.
  bool OnPointerUp(float x, float y) override;
  UiRect GetRect(UiRect* out) override;
  // Nothing while disabled.
  void SetHighlighted(bool on) override;
  void SetDisabled(bool on) override;

  virtual void SetText(const char* text);
  // The text, or an empty text when there is none.
  virtual const char* GetText();
  virtual void SetCursor(int32_t position);
  virtual int32_t GetCursor();

  // The highlight colour pulses while highlighted.
  void SetSelectable(bool on);
  // Lays the text out again in the rectangle with the alignment.
  void SetAlignment(int32_t alignment);

  Text3D* text3d = nullptr;
  N3D_MATERIAL* normalMaterial = nullptr;
  N3D_MATERIAL* highlightMaterial = nullptr;
  N3D_MATERIAL* disabledMaterial = nullptr;
  N3D_MATERIAL* baseMaterial = nullptr;
  uint8_t activateOnPress = 0;
  int32_t cursor = 0;
  // 0 normal, 1 highlighted, 2 disabled: the colour of the characters.
  int32_t state = 0;
  N3D_FONT* font = nullptr;
  float height = 0.0f;
  float normal[4] = {};
  float highlight[4] = {};
  TextGlyphData* glyphData = nullptr;
  uint8_t pulse = 0;
  UiRect rect = {};
  int32_t flags = 0;

  // The material of a state (0..2).
  N3D_MATERIAL* StateMaterial(int32_t which) const;

 private:
  void AllCharactersToBaseStyle();
  float SoftwareAlignShift() const;
  void SetPressedSize(float xScale);
  void NoteDrawn();
};

// The width of the text in one line in the font at the height (0 without
// a loaded font), and the height, at most the style's, at which its one
// line is no wider than width.
float UiTextLineWidth(N3D_FONT* font, float height, const char* text);
float UiFitTextHeight(const UiTextStyle& style, const char* text, float width);

// A label: a button that never takes the focus, even when disabled, and
// does not pulse.
TextButton* NewTextButton(const UiRect& rect, const char* text, int32_t alignment,
                          UiTextStyle style, int32_t flags = 0);

class PanelBox : public Widget {
 public:
  PanelBox(const UiRect& rect, const float (&fillColour)[4], bool framed,
           const float (&frameColour)[4], bool translucent, int32_t slideMode, float slant,
           float transparency);
  ~PanelBox() override;

  void Draw() override;
  UiRect GetRect(UiRect* out) override;

  void SetFillColour(const float (&rgba)[4]);
  void SetHidden(bool on);
  // How far the frame stands out around the fill on every side (2 unless
  // set; a negative width is 0).
  void SetFrameWidth(float width);
  // The right edge moves to the rectangle's x1 in ten draws.
  void GrowTo(const UiRect& target);

  N3D_MATERIAL* material = nullptr;
  UiRect fillRect = {};
  UiRect frameRect = {};
  float fillColour[4] = {};
  uint8_t framed = 0;
  float frameWidth = 2.0f;
  float frameColour[4] = {};
  uint8_t translucent = 0;
  uint8_t hidden = 0;
  uint8_t animated = 0;
  int32_t slideMode = kSlideNone;
  float slideDistance = 0.0f;
  float slant = 0.0f;
  float growStep = 0.0f;
  float growCount = 0.0f;
  uint8_t growing = 0;
};

class TextRow : public Widget {
 public:
  TextRow(const UiRect& rect, int32_t slideMode, const char* labelText, const char* valueText,
          UiTextStyle style);
  ~TextRow() override;

  void Draw() override;
  // Shows or hides both texts with the row.
  void SetShown(bool on) override;
  void SetColours(const float (&left)[4], const float (&right)[4]);

  N3D_MATERIAL* material = nullptr;
  UiRect rect = {};
  UiRect labelHome = {};
  UiRect valueHome = {};
  uint8_t animated = 0;
  int32_t slideMode = kSlideNone;
  float slideDistance = 0.0f;
  float leftColour[4] = {0.392157f, 0.392157f, 1.0f, 1.0f};
  float rightColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // In the table of their own: the page switch deletes them, not the row.
  TextButton* label = nullptr;
  TextButton* value = nullptr;
};

// The UI is drawing text widgets (the glyph callback draws settled
// characters directly on the software device meanwhile).
extern uint8_t gUiTextDrawing;
