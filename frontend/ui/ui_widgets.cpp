// The widget base class, the widget table and its focus operations.
#include "frontend/ui/ui_widgets.h"

#include "frontend/ui/ui_draw.h"

Widget* gWidgets[kUiWidgetCount] = {};
uint8_t gWidgetLayer[kUiWidgetCount] = {};
uint8_t gUiLayer = kUiLayerPage;
int32_t gFocusIndex = 0;
Widget* gHoverWidget = nullptr;
int32_t gGrabIndex = -1;
Widget* gCursorWidget = nullptr;

namespace {
// WarpMouse puts the pointer this far inside the widget's corner.
constexpr float kWarpOffset = 10.0f;

Widget* EntryAt(int32_t index) {
  if (index < 0 || index >= kUiWidgetCount) return nullptr;
  return gWidgets[index];
}
}  // namespace

// The upper edges are excluded, so of two rectangles that meet at x = 100 only the right one
// contains px = 100, and an empty rectangle contains no point.
bool UiRectContains(const UiRect& rect, float px, float py) {
  return rect.x0 <= px && px < rect.x1 && rect.y0 <= py && py < rect.y1;
}

Widget::Widget(float x, float y) : x(x), y(y), slot(UiRegisterWidget(this)) {}

Widget::~Widget() {
  // The table may have been reset and the entry given to another widget since, so only an entry
  // that still holds this widget is freed. Slot -1 reads as null and never matches.
  if (EntryAt(slot) == this) UiUnregisterWidget(slot);
  if (gHoverWidget == this) gHoverWidget = nullptr;
}

void Widget::SetPosition(float newX, float newY) {
  x = newX;
  y = newY;
}

void Widget::Draw() {}
bool Widget::OnPointerDown(float, float) { return false; }
bool Widget::OnPointerDrag(float, float) { return false; }
bool Widget::OnPointerUp(float, float) { return false; }

void Widget::ConfineMouse() {
  UiRect rect{};
  GetRect(&rect);
  UiSetMouseRange(rect, true);
}

void Widget::WarpMouse() { UiSetMousePosition(x + kWarpOffset, y + kWarpOffset); }

bool Widget::OnChar(int32_t) { return false; }

UiRect Widget::GetRect(UiRect* out) {
  *out = UiRect{0.0f, 0.0f, 0.0f, 0.0f};
  return *out;
}

void Widget::SetFocusable(bool on) { focusable = on ? 1 : 0; }
void Widget::SetShown(bool on) { shown = on ? 1 : 0; }
void Widget::SetHighlighted(bool on) { highlighted = on ? 1 : 0; }

void Widget::SetDisabled(bool on) {
  disabled = on ? 1 : 0;
  // Unless focusableWhenDisabled is set, enabling also undoes an earlier SetFocusable(false):
  // SetDisabled(false) leaves focusable at 1 whatever it was.
  if (!focusableWhenDisabled) focusable = on ? 0 : 1;
}

void Widget::SetFocusableWhenDisabled(bool on) { focusableWhenDisabled = on ? 1 : 0; }
void Widget::ChangeValue(int32_t) {}

void Widget::Activate() {
  SetFocused(true);
  activated = 1;
}

void Widget::SetViewport(N3D_VIEWPORT* newViewport, int32_t pass) {
  viewport = newViewport;
  viewportPass = pass;
}

void Widget::FocusIn() { SetHighlighted(true); }
void Widget::FocusOut() { SetHighlighted(false); }

void Widget::SetFocused(bool on) {
  if (!on) {
    // gFocusIndex keeps its value here; UiClearFocus, which calls this, zeroes it afterwards.
    FocusOut();
    return;
  }
  // Must come before the index changes: with the new index already set, it would run this widget's
  // FocusOut and then put the index back to 0.
  UiClearFocus();
  gFocusIndex = slot;
  FocusIn();
}

bool Widget::WasActivated() {
  const bool was = activated != 0;
  activated = 0;
  return was;
}

void Widget::GetPosition(float* outX, float* outY) const {
  *outX = x;
  *outY = y;
}

// The pointer's hover gives the focus without any menu command.
void Widget::TakeHoverFocus() {
  UiClearFocus();
  UiSetFocusIndex(slot);
  FocusIn();
}

void Widget::DrawWidget() {
  if (!shown) return;
  // The base FocusIn sets highlighted, which keeps this from running again on the next draw.
  if (this == gHoverWidget && UiGetCursor() != 0 && !highlighted) TakeHoverFocus();
  Draw();
}

bool Widget::PressAt(float px, float py) {
  if (!shown || !focusable || disabled) return false;
  UiRect rect{};
  GetRect(&rect);
  if (!UiRectContains(rect, px, py)) return false;
  if (this == gHoverWidget && UiGetCursor() != 0 && !highlighted) TakeHoverFocus();
  return OnPointerDown(px, py);
}

int32_t UiRegisterWidget(Widget* widget) {
  // A freed entry is reused before higher ones: with 0, 1 and 2 taken and 1 freed, the next widget
  // gets 1 and so comes before the older one in 2.
  for (int32_t i = 0; i < kUiWidgetCount; ++i) {
    if (gWidgets[i]) continue;
    gWidgets[i] = widget;
    gWidgetLayer[i] = gUiLayer;
    return i;
  }
  return -1;
}

void UiUnregisterWidget(int32_t index) {
  if (index >= 0 && index < kUiWidgetCount) gWidgets[index] = nullptr;
}

Widget* UiGetFocusWidget() { return gFocusIndex == 0 ? nullptr : EntryAt(gFocusIndex); }

void UiSetFocusIndex(int32_t index) { gFocusIndex = index; }

// Index 0 is no focus: the cursor widget there is never focused.
void UiClearFocus() {
  if (Widget* focused = UiGetFocusWidget()) focused->SetFocused(false);
  gFocusIndex = 0;
}

void UiFocusWidgetAt(int32_t index) {
  if (Widget* widget = EntryAt(index)) widget->SetFocused(true);
}

Widget* UiGetHoverWidget() { return gHoverWidget; }

void UiDestroyLayerWidgets(uint8_t layer) {
  // A destructor may delete widgets it owns, so each entry is read afresh.
  for (int32_t i = 0; i < kUiWidgetCount; ++i) {
    Widget* widget = gWidgets[i];
    if (!widget || widget == gCursorWidget || gWidgetLayer[i] != layer) continue;
    delete widget;
    // The destructor normally cleared this entry through its slot; the store keeps a deleted
    // pointer out of the table when slot and index differ.
    gWidgets[i] = nullptr;
  }
}

// gFocusIndex is left alone. While its entry is null nothing has the focus, but a widget
// registered there next would count as focused until UiResetFocus or another focus change.
void UiDestroyPageWidgets() {
  for (int32_t i = 0; i < kUiWidgetCount; ++i) {
    Widget* widget = gWidgets[i];
    if (!widget || widget == gCursorWidget) continue;
    delete widget;
    gWidgets[i] = nullptr;
  }
}

// Runs no FocusOut, so a widget that is still alive keeps its highlighted flag.
void UiResetFocus() {
  gFocusIndex = 0;
  gHoverWidget = nullptr;
}

void UiResetWidgetTable() {
  for (int32_t i = 0; i < kUiWidgetCount; ++i) {
    gWidgets[i] = nullptr;
    gWidgetLayer[i] = kUiLayerPage;
  }
  gUiLayer = kUiLayerPage;
  gFocusIndex = 0;
  gHoverWidget = nullptr;
  gGrabIndex = -1;
}
