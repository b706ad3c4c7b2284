// The pieces the pages of the technical menu share: their selectors, the
// one-shot selectors that run an action once per visit, the "ok" buttons,
// the help line, the label tables and the line each page logs when it opens.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_input_widgets.h"
#include "frontend/ui/ui_slider.h"
#include "frontend/ui/ui_text_widgets.h"

// A selector on the row {x, y, 620, y + 25}: label in gStyleMain15White,
// value in gStyleMain15Orange. Null when the widget table is full.
Selector* NewOptionSelector(float x, float y, const char* labelText, const char* const* items,
                            int32_t count);
// A one-shot selector: the labels "" and "Done". Stepping it either way
// shows "Done" and activates it; activating it leaves its label.
Selector* NewOneShotSelector(float x, float y, const char* labelText);
// True once when the one-shot selector was activated; it is then no longer
// focusable, so it cannot fire again until the page is built anew.
bool OneShotFired(Selector* selector);
// A focusable text button, left-aligned in its rectangle; null when the
// widget table is full.
TextButton* NewPageButton(const UiRect& rect, const char* text, UiTextStyle style);
// A text button in gStyleMain20Green ("ok", "Exit technical menu").
TextButton* NewGreenButton(const UiRect& rect, const char* text);
// The help line (text 570) at {20, 80, 639, 120}, not focusable.
TextButton* NewHelpLine();

// Sets a slider to a stored setting. A setting outside the slider's range
// is not shown as 0 in silence: the slider shows the nearest end, the log
// names the setting, and leaving the page stores what is shown.
void SetSliderShown(SliderWidget* slider, int64_t stored, const char* name);

// WasActivated of a widget that may be missing (a full widget table).
inline bool Activated(Widget* widget) { return widget && widget->WasActivated(); }
inline void WarpTo(Widget* widget) {
  if (widget) widget->WarpMouse();
}
// The selector's index, or the fallback when it is missing.
inline int32_t IndexOf(const Selector* selector, int32_t fallback) {
  return selector ? selector->GetIndex() : fallback;
}

// The label tables, refilled from the message table by the pages that use
// them: "off"/"on" (texts 137, 138), ""/"Done" (0, 544).
extern const char* gOffOnLabels[2];
extern const char* gOneShotLabels[2];
void FillOffOnLabels();
void FillOneShotLabels();

// The page's line in the log when it opens: "operator menu: <page name>".
void LogOperatorPage(const char* name);
