// SliderWidget: an integer setting between a minimum and a maximum shown as
// a slanted bar that fills from left to right, with "value/maximum" written
// on it and, when asked for, an arrow at each end. The menu's decrease and
// increase commands and the arrows step it; a press on the bar drags it.
// A slider without arrows glides its fill to a new value over 10 draws.
// The label and the value text are ordinary text widgets of the page.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_text_widgets.h"

struct N3D_MATERIAL;

class SliderWidget : public Widget {
 public:
  SliderWidget(const UiRect& rect, bool hasArrows, int32_t slideMode, TextButton* label);
  // Releases both materials.
  ~SliderWidget() override;

  void Draw() override;
  bool OnPointerDown(float x, float y) override;
  // Every UI update while the pointer is held: arrow steps repeat every 4
  // updates, the bar follows the pointer.
  bool OnPointerDrag(float x, float y) override;
  bool OnPointerUp(float x, float y) override;
  UiRect GetRect(UiRect* out) override;
  void SetHighlighted(bool on) override;
  void SetDisabled(bool on) override;
  // -2 one step down, -1 one step up; other codes do nothing.
  void ChangeValue(int32_t code) override;

  // The value is not touched and the text is not rewritten. A range of one
  // value (maximum == minimum) maps the whole track to it.
  void SetRange(int32_t minimumValue, int32_t maximumValue);
  // Takes v (truncated) when it lies within the range; the text is
  // rewritten in every case.
  void SetValue(float v);
  int32_t GetValue() const;

  N3D_MATERIAL* material = nullptr;
  N3D_MATERIAL* disabledMaterial = nullptr;
  UiRect rect = {};
  UiRect leftArrowBox = {};
  UiRect rightArrowBox = {};
  UiRect bar = {};
  UiRect valueTextBox = {};
  float fillColour[4] = {};
  float frameColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float leftArrowColour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  float rightArrowColour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  float trackLeft = 0.0f;
  float trackRight = 0.0f;
  float pixelsPerUnit = 0.0f;
  int32_t value = 0;
  int32_t previousValue = 0;
  int32_t minimum = 0;
  int32_t maximum = 10;
  int32_t range = 10;
  uint8_t leftPressed = 0;
  uint8_t rightPressed = 0;
  uint8_t barGrabbed = 0;
  uint8_t hasArrows = 0;
  int32_t valueAtGrab = 0;
  // UI updates since the last arrow step; pointer steps act from 4 on.
  int32_t holdCounter = 0;
  float colourEmpty[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  float colourFull[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  float colourFullPulse[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t slides = 0;
  int32_t slideMode = kSlideNone;
  float slideDistance = 0.0f;
  float animation = 1.0f;
  const char* valueFormat = "%d/%d";
  TextButton* label = nullptr;
  TextButton* valueText = nullptr;

 private:
  void Take(int32_t n);
  void WriteValueText();
  void FillColourAt(float fx, float* out) const;
  // UI updates (page updates, whether drawn or not) since the last step.
  int32_t UpdatesSinceStep();
  uint32_t lastStepFrame = 0;
};

// A slider with its label on (x, y, rect.x1, rect.y1); rect is the whole
// slider. Null when the widget table is full.
SliderWidget* NewSlider(float x, float y, const char* labelText, UiTextStyle labelStyle,
                        const float* rect, bool hasArrows, int32_t slideMode);
