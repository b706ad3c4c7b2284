// The widget base class and the one widget table.
//
// Everything a page shows and everything the player can select is a Widget.
// A page's init creates its widgets with new; the constructor registers each
// one in gWidgets (lowest free entry), the draw pass draws them in table
// order, the menu input and the pointer focus and activate them, and the page
// switch deletes them all except the cursor widget. A page keeps plain
// pointers to its widgets until its exit handler returns and polls them in
// its update (WasActivated once per update for each button).
//
// Stacking is table order: entries are drawn in ascending index and hit
// tests search from the top entry down, so a widget created later lies above
// an earlier one.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_resources.h"

struct N3D_VIEWPORT;

// A rectangle of the UI plane (640 x 480, origin bottom left, y upwards):
// left, bottom, right, top, with x0 <= x1 and y0 <= y1. A point is inside
// when x0 <= px < x1 and y0 <= py < y1.
struct UiRect {
  float x0, y0, x1, y1;
};

bool UiRectContains(const UiRect& rect, float px, float py);

constexpr int32_t kUiWidgetCount = 300;
// The layers of the table: the page's widgets, and a message box's.
constexpr uint8_t kUiLayerPage = 0;
constexpr uint8_t kUiLayerMessageBox = 1;
// Slide modes of the widgets that slide in with the page's fade: the side
// they enter from.
constexpr int32_t kSlideNone = 0;
constexpr int32_t kSlideFromLeft = 1;
constexpr int32_t kSlideFromRight = 2;
constexpr int32_t kSlideFromAbove = 3;
constexpr int32_t kSlideFromBelow = 4;
// The viewport passes of a widget with its own 3D viewport: drawn before or
// after the plain widgets of its layer.
constexpr int32_t kViewportPassBefore = 0;
constexpr int32_t kViewportPassAfter = 2;

class Widget {
 public:
  // Sets the defaults and registers the widget (slot -1 when the table was
  // full: the widget is then never drawn, focused, pressed or deleted by a
  // page switch, and its owner must delete it).
  Widget(float x, float y);
  // Frees the widget's table entry (a widget that never got one leaves the
  // table alone).
  virtual ~Widget();
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  virtual void SetPosition(float x, float y);
  virtual void Draw();
  // A pointer press on the widget; true makes it the grab widget that gets
  // the drags and the release.
  virtual bool OnPointerDown(float x, float y);
  virtual bool OnPointerDrag(float x, float y);
  virtual bool OnPointerUp(float x, float y);
  // Confines the mouse to the widget's rectangle.
  virtual void ConfineMouse();
  // Puts the mouse pointer at (x + 10, y + 10) of the UI plane.
  virtual void WarpMouse();
  virtual bool OnChar(int32_t character);
  // The widget's hit rectangle; the base widget has an empty one.
  virtual UiRect GetRect(UiRect* out);
  virtual void SetFocusable(bool on);
  virtual void SetShown(bool on);
  virtual void SetHighlighted(bool on);
  // Unless focusableWhenDisabled is set, focusable := not disabled.
  virtual void SetDisabled(bool on);
  virtual void SetFocusableWhenDisabled(bool on);
  // -2 one step down, -1 one step up (menu input), else an absolute value.
  virtual void ChangeValue(int32_t value);
  // Takes the focus and sets activated.
  virtual void Activate();
  virtual void SetViewport(N3D_VIEWPORT* viewport, int32_t pass);
  virtual void FocusIn();
  virtual void FocusOut();

  // true: the focus leaves the focused widget, this one takes the focus
  // index and its FocusIn runs (focusing the focused widget again runs its
  // FocusOut, then its FocusIn); false: FocusOut.
  void SetFocused(bool on);
  // Answers activated and clears it: true once per activation.
  bool WasActivated();
  void GetPosition(float* x, float* y) const;
  // The draw pass's call: nothing while not shown; the hovered widget takes
  // the focus while a cursor is shown and it is not highlighted; then Draw.
  void DrawWidget();
  // The UI update's call for a candidate under a pointer press: false
  // unless shown, focusable, not disabled and the point inside GetRect; then
  // the hover focus as in DrawWidget and the answer of OnPointerDown.
  bool PressAt(float px, float py);

  float x;
  float y;
  int32_t slot;
  uint8_t focusable = 1;
  uint8_t focusableWhenDisabled = 0;
  uint8_t shown = 1;
  uint8_t highlighted = 0;
  uint8_t disabled = 0;
  // The text-entry task edits this widget's text while it has the focus.
  uint8_t textTarget = 0;
  uint8_t activated = 0;
  // No widget of the game sets it.
  uint8_t keyCapture = 0;
  int32_t viewportPass = kViewportPassAfter;
  N3D_VIEWPORT* viewport = nullptr;

 private:
  void TakeHoverFocus();
};

// The table: registered widgets (null entries are free) and their layers.
extern Widget* gWidgets[kUiWidgetCount];
extern uint8_t gWidgetLayer[kUiWidgetCount];
// The layer newly registered widgets get: 1 while a message box is open.
extern uint8_t gUiLayer;
// Table index of the focused widget; 0 is no focus (entry 0 is the cursor
// widget). A null entry there also counts as no focus.
extern int32_t gFocusIndex;
// The widget under the pointer, found by every UI update.
extern Widget* gHoverWidget;
// The widget that accepted the last pointer press; -1 at scene start.
extern int32_t gGrabIndex;
// The mouse-cursor widget: created first at scene start (entry 0), never
// deleted by a page switch.
extern Widget* gCursorWidget;

// The lowest free entry takes the widget, with the layer gUiLayer; -1 when
// all entries are in use.
int32_t UiRegisterWidget(Widget* widget);
void UiUnregisterWidget(int32_t index);
Widget* UiGetFocusWidget();
// Sets the focus index without calling any widget.
void UiSetFocusIndex(int32_t index);
// The focused widget (if any) loses the focus; no focus.
void UiClearFocus();
// The entry takes the focus when it is not null.
void UiFocusWidgetAt(int32_t index);
Widget* UiGetHoverWidget();

// Deletes every registered widget except the cursor widget (page switch).
void UiDestroyPageWidgets();
// Deletes every registered widget of the layer except the cursor widget
// (closing a message box).
void UiDestroyLayerWidgets(uint8_t layer);
// No widget has the focus or the hover (a page becomes current).
void UiResetFocus();
// Forgets every entry without deleting anything, and the focus, hover, grab
// and layer with them (scene start, before the cursor widget is made).
void UiResetWidgetTable();
