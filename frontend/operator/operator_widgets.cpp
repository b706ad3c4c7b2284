/*
 * Builds the selectors, buttons and help line of the operator pages and reads back one-shot
 * actions. The label tables are shared global arrays: the fill functions overwrite their entries
 * with message texts, and the selector builders are handed the arrays, so a page should fill a
 * table before building the selectors that use it. The one-shot path runs from NewOneShotSelector
 * to OneShotFired, which keeps its state in the selector itself.
 */
#include "frontend/operator/operator_widgets.h"

#include "frontend/ui/ui_resources.h"
#include "kernel/texts.h"
#include "platform/debug_output.h"

const char* gOffOnLabels[2] = {"off", "on"};
const char* gOneShotLabels[2] = {"", "Done"};

namespace {

constexpr float kRowRight = 620.0f;
constexpr int kTextOff = 137;
constexpr int kTextOn = 138;
constexpr int kTextDone = 544;
constexpr int kTextHelp = 570;

}  // namespace

void FillOffOnLabels() {
  gOffOnLabels[0] = GetText(kTextOff);
  gOffOnLabels[1] = GetText(kTextOn);
}

void FillOneShotLabels() {
  gOneShotLabels[0] = "";
  gOneShotLabels[1] = GetText(kTextDone);
}

Selector* NewOptionSelector(float x, float y, const char* labelText, const char* const* items,
                            int32_t count) {
  return NewSelector(x, y, labelText, 0.0f, kRowRight, items, count, gStyleMain15Orange,
                     gStyleMain15White);
}

Selector* NewOneShotSelector(float x, float y, const char* labelText) {
  return NewOptionSelector(x, y, labelText, gOneShotLabels, 2);
}

bool OneShotFired(Selector* selector) {
  if (!Activated(selector)) return false;
  // A step and the activation that follows it on the same press are one.
  if (!selector->focusable) return false;
  // Losing focusability doubles as the fired mark: the test above then rejects a later activation.
  selector->SetFocusable(false);
  return true;
}

TextButton* NewPageButton(const UiRect& rect, const char* text, UiTextStyle style) {
  auto* button = new TextButton(rect, text, kAlignLeft, style, 0);
  if (button->slot >= 0) return button;
  delete button;  // a full table: the page goes on without it
  return nullptr;
}

TextButton* NewGreenButton(const UiRect& rect, const char* text) {
  return NewPageButton(rect, text, gStyleMain20Green);
}

TextButton* NewHelpLine() {
  return NewTextButton({20, 80, 639, 120}, GetText(kTextHelp), kAlignLeft, gStyleSmall12Grey);
}

void SetSliderShown(SliderWidget* slider, int64_t stored, const char* name) {
  if (!slider) return;
  // The comparison uses the full 64-bit value before the cast, so a huge setting cannot wrap into
  // the range: with 0..10, 15 shows 10 and -3 shows 0.
  const int32_t shown = stored < slider->minimum ? slider->minimum
                        : stored > slider->maximum ? slider->maximum
                                                   : int32_t(stored);
  if (shown != stored)
    platform::DebugPrintf("operator menu: %s = %lld lies outside %d..%d; shown as %d\n", name, (long long)stored,
                          slider->minimum, slider->maximum, shown);
  slider->SetValue(float(shown));
}

void LogOperatorPage(const char* name) { platform::DebugPrintf("operator menu: %s\n", name); }
