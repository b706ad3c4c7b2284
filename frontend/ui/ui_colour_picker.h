// ColourPicker: a paint colour chosen in hue, saturation and value. A
// triangle with white, black and the pure hue at its corners holds the
// saturation and value, a rainbow bar under it the hue, and a swatch to its
// upper right shows the result. The pointer presses and drags in it; the
// menu's decrease and increase commands turn the hue by 5 degrees. It
// grows with the page's fade. Also the colour conversions the car paint
// uses.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_widgets.h"

class ColourPicker : public Widget {
 public:
  // (x, y): the midpoint of the triangle's lower edge; size: the triangle's
  // side at full fade.
  ColourPicker(const float* colour, float x, float y, float size);

  void Draw() override;
  bool OnPointerDown(float x, float y) override;
  bool OnPointerDrag(float x, float y) override;
  bool OnPointerUp(float x, float y) override;
  UiRect GetRect(UiRect* out) override;
  // -2 turns the hue down, -1 up, by 5 degrees within 0..360.
  void ChangeValue(int32_t code) override;

  // The colour in HSV; its alpha is replaced by 1.
  void SetColour(const float* rgba);
  void GetColour(float* rgba) const;

  float markerX = 0.0f;
  float markerY = 0.0f;
  float size = 0.0f;
  float currentSize = 0.0f;
  float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float hueColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  float hue = 0.0f;
  float saturation = 0.0f;
  float value = 0.0f;
  uint8_t draggingHue = 0;
  uint8_t draggingTriangle = 0;

 private:
  void Recompute();
};

// Hue in degrees 0 up to 360, saturation and value 0..1.
void RgbToHsv(const float* rgb, float* hue, float* saturation, float* value);
// Hue 360 and above counts as 0; alpha 1.
void HsvToRgb(float* rgba, float hue, float saturation, float value);
