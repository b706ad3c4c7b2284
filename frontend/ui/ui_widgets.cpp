#include "frontend/ui/ui_widgets.h"

void UiBuildBackdrop(const char*) {}
Widget* NewTextButton(const UiRect&, const char*, const UiTextStyle&, int32_t) { return nullptr; }
void WidgetSetText(Widget*, const char*) {}
void WidgetSetPosition(Widget*, float, float) {}
void WidgetSetAlignment(Widget*, int32_t) {}
void WidgetSetHighlighted(Widget*, bool) {}
void WidgetSetFocusable(Widget*, bool) {}
void WidgetSetSelectable(Widget*, bool) {}
void WidgetSetShown(Widget*, bool) {}
void WarpMouse(Widget*) {}
void UiDestroyPageWidgets() {}
void UiResetFocus() {}
