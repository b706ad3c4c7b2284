// The widgets the pages build, as the pages call them: the backdrop, text
// labels and buttons and their setters, the widget table's reset at a page
// switch.
//
// Here only the least the pages need: every operation takes and returns the
// widgets the pages keep, and does nothing yet (a new widget is null and a
// setter on null does nothing), so that the pages' timing, buttons, choices
// and hand-offs work now and their pictures appear when the widgets come.
#pragma once

#include <cstdint>

struct Widget;

// A rectangle of the UI plane (640 x 480, origin bottom left, y upwards).
struct UiRect {
  float x0, y0, x1, y1;
};

// The UI fonts the pages name.
enum UiFont : int32_t {
  kUiFontSmall = 0,
  kUiFontMain = 1,
  kUiFontBigNumbers = 2,
  kUiFontTitle = 3,
};

// A text style: font, character height, normal and highlight colours.
struct UiTextStyle {
  UiFont font = kUiFontMain;
  float height = 20.0f;
  float normal[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float highlight[4] = {1.0f, 1.0f, 0.0f, 1.0f};
};

// Label alignments.
constexpr int32_t kAlignLeft = 0;
constexpr int32_t kAlignCentre = 1;
constexpr int32_t kAlignRight = 2;

// The page's backdrop picture ("UserInterface\license" ...).
void UiBuildBackdrop(const char* name);
// A 3D text label or button in the rectangle.
Widget* NewTextButton(const UiRect& rect, const char* text, const UiTextStyle& style,
                      int32_t alignment);
void WidgetSetText(Widget* widget, const char* text);
void WidgetSetPosition(Widget* widget, float x, float y);
void WidgetSetAlignment(Widget* widget, int32_t alignment);
void WidgetSetHighlighted(Widget* widget, bool on);
void WidgetSetFocusable(Widget* widget, bool on);
// The label pulses between its two colours.
void WidgetSetSelectable(Widget* widget, bool on);
void WidgetSetShown(Widget* widget, bool on);
// Moves the mouse pointer onto the widget.
void WarpMouse(Widget* widget);

// Deletes every widget of the page except the cursor widget (page switch).
void UiDestroyPageWidgets();
// No widget has the focus or the hover.
void UiResetFocus();
