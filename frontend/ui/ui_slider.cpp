// The slider: a slanted bar that fills with the value.
#include "frontend/ui/ui_slider.h"

#include <algorithm>
#include <cstdio>

#include "engine/material.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_shapes.h"
#include "math/polygon.h"

namespace {

// Keeps a whole number between a minimum and a maximum, lets step codes and the pointer change it,
// and draws it as a filling bar. Accepted changes go through Take, which restarts the glide of the
// bar, and the value text is rewritten afterwards. Steps are timed against the page's update
// count, which paces repeats and drags and keeps an arrow lit. Draw also moves state on: it
// advances the glide, greys the arrows again and carries the value text along while the slider
// slides in.
constexpr int32_t kStepDown = -2;
constexpr int32_t kStepUp = -1;
// Pointer steps repeat, and drags act, from this many UI updates after a
// step; the stepped arrow stays lit as long.
constexpr int32_t kHoldUpdates = 4;
constexpr uint32_t kFlatShading = 3;
constexpr uint32_t kMaterialFlags = 0x200;
constexpr uint32_t kDisabledFlags = 0x221;
constexpr float kDisabledTransparency = 0.85f;
constexpr float kArrowShare = 0.1f;
constexpr float kArrowInset = 0.125f;
constexpr float kTrackStart = 9.0f;
// The bar follows the pointer this far above and below it, and snaps to the
// end when the pointer is within this distance past an end of the track.
constexpr float kDragMarginY = 20.0f;
constexpr float kSnapDistance = 30.0f;
constexpr float kAnimationStep = 0.1f;
constexpr uint32_t kPulsePeriod = 32;
constexpr uint32_t kPulseHalf = 16;
constexpr float kPlaneWidth = 640.0f;
constexpr float kPlaneHeight = 480.0f;
constexpr int32_t kDefaultMaximum = 10;

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const float kGrey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
const float kBlue[4] = {0.0f, 0.0f, 1.0f, 1.0f};

void Copy4(float* out, const float* in) { std::copy(in, in + 4, out); }

// 0..15..0 over 32 UI updates.
uint32_t Pulse() {
  // Counts 15, 16 and 17 give 15, 16 and 15, so the peak equals kPulseHalf and a caller dividing
  // by that reaches its full swing.
  uint32_t p = UiGetPageFrames() % kPulsePeriod;
  return p > kPulseHalf - 1 ? kPulsePeriod - p : p;
}

// The two hit (and drawn) triangles of the arrows of a box.
void LeftTriangle(const UiRect& b, Vec2 (&out)[3]) {
  // The offsets are fixed units, not shares of the box width. In a box 24 high the right arrow is
  // the left one turned by half a turn.
  out[0] = {b.x0, b.y0 + 12.0f};
  out[1] = {b.x0 + 20.0f, b.y0 + 2.0f};
  out[2] = {b.x0 + 39.0f, b.y1 - 2.0f};
}
void RightTriangle(const UiRect& b, Vec2 (&out)[3]) {
  out[0] = {b.x1, b.y0 + 12.0f};
  out[1] = {b.x1 - 20.0f, b.y1 - 2.0f};
  out[2] = {b.x1 - 39.0f, b.y0 + 2.0f};
}

bool InTriangle(const Vec2 (&t)[3], float px, float py) { return PointInConvexPolygon(t, 3, Vec2{px, py}); }

void DrawArrow(const Vec2 (&t)[3], float ox, float oy, const float* colour) {
  const float shadow[6] = {t[0].x + ox + 2, t[0].y + oy - 2, t[1].x + ox + 2,
                           t[1].y + oy - 2, t[2].x + ox + 2, t[2].y + oy - 2};
  UiDrawTriangle(shadow, kBlack, kBlack, kBlack);
  const float arrow[6] = {t[0].x + ox, t[0].y + oy, t[1].x + ox, t[1].y + oy, t[2].x + ox, t[2].y + oy};
  UiDrawTriangle(arrow, colour, colour, colour);
}

float SlideDistance(int32_t mode) {
  if (mode == kSlideFromLeft || mode == kSlideFromRight) return kPlaneWidth;
  if (mode == kSlideFromAbove || mode == kSlideFromBelow) return kPlaneHeight;
  return 0.0f;
}

}  // namespace

// The arrow boxes and the bar must be laid out before the track, and the track before SetRange,
// which divides its length. The label may be null.
SliderWidget::SliderWidget(const UiRect& box, bool arrows, int32_t mode, TextButton* labelWidget)
    : Widget(box.x0, box.y0),
      rect(box),
      hasArrows(arrows ? 1 : 0),
      slides(mode != kSlideNone ? 1 : 0),
      slideMode(mode),
      slideDistance(SlideDistance(mode)),
      label(labelWidget) {
  const float w = box.x1 - box.x0;
  const float inset = arrows ? kArrowInset * w : 0.0f;
  if (arrows) {
    leftArrowBox = {box.x0, box.y0, box.x0 + kArrowShare * w, box.y1};
    rightArrowBox = {box.x1 - kArrowShare * w, box.y0, box.x1, box.y1};
  }
  bar = {box.x0 + inset, box.y0, box.x1 - inset, box.y1};
  const float bw = bar.x1 - bar.x0, h = bar.y1 - bar.y0;
  valueTextBox = {bar.x0 + 0.1f * bw, bar.y0 + 0.68f * h, bar.x0 + 0.6666f * bw, bar.y1};
  // With arrows, a box 200 wide and 24 high from x = 0 gives a bar 25..175 and a track 34..151;
  // the default range 0..10 then has 11.7 units per step. The track stops one bar height short of
  // the right end because the closing edge leans by that much.
  trackLeft = bar.x0 + kTrackStart;
  trackRight = bar.x1 - h;
  material = UiCreateFlatMaterial(kWhite, 0.0f, kFlatShading, kMaterialFlags);
  disabledMaterial = UiCreateFlatMaterial(kBlue, kDisabledTransparency, kFlatShading, kDisabledFlags);
  UiTextStyle style;
  style.font = gFontSmall;
  style.height = 12.0f;
  const float normal[4] = {1.0f, 0.7071f, 0.0f, 1.0f};
  const float lit[4] = {0.2745f, 0.2745f, 0.0f, 1.0f};
  Copy4(style.normal, normal);
  Copy4(style.highlight, lit);
  valueText = NewTextButton(valueTextBox, "", kAlignCentre, style, kTextNoFlyIn);
  valueText->SetSelectable(true);
  lastStepFrame = UiGetPageFrames();
  SetRange(0, kDefaultMaximum);
  WriteValueText();
}

SliderWidget::~SliderWidget() {
  // Only the two materials are released here; the label and the value text are not deleted by the
  // slider.
  if (material) N3D_ReleaseMaterial(material, false);
  if (disabledMaterial) N3D_ReleaseMaterial(disabledMaterial, false);
}

// The value is neither clamped to the new limits nor written out again, so set the value after the
// range.
void SliderWidget::SetRange(int32_t minimumValue, int32_t maximumValue) {
  minimum = minimumValue;
  maximum = maximumValue;
  range = maximum - minimum;
  // A range of one value has no steps to spread over the track.
  pixelsPerUnit = range > 0 ? (trackRight - trackLeft) / float(range) : 0.0f;
}

void SliderWidget::SetValue(float v) {
  // The limits are checked before the fraction is cut off: with maximum 10, 9.9 is taken as 9 but
  // 10.5 is ignored.
  if (v >= float(minimum) && v <= float(maximum)) Take(int32_t(v));
  WriteValueText();
}

int32_t SliderWidget::GetValue() const { return value; }

// Does no range check and leaves the text alone: callers check first and call WriteValueText
// after. The old value is kept as the start of the bar's glide.
void SliderWidget::Take(int32_t n) {
  previousValue = value;
  value = n;
  animation = 0.0f;
}

void SliderWidget::WriteValueText() {
  if (!valueText) return;
  char text[32];
  std::snprintf(text, sizeof text, valueFormat, value, maximum);
  valueText->SetText(text);
}

int32_t SliderWidget::UpdatesSinceStep() {
  // The page's update count restarts when the page starts fading in, after
  // its init made the slider: a step from before then is long past.
  const uint32_t now = UiGetPageFrames();
  // The signed difference shows a restarted count: now 2 and last step 300 give -298, so the last
  // step is moved to four updates before now and the hold counts as over.
  if (int32_t(now - lastStepFrame) < 0) lastStepFrame = now - uint32_t(kHoldUpdates);
  return int32_t(now - lastStepFrame);
}

void SliderWidget::ChangeValue(int32_t code) {
  float* arrow = nullptr;
  if (code == kStepDown && value > minimum) {
    if (value - 1 >= minimum && value - 1 <= maximum) Take(value - 1);
    arrow = leftArrowColour;
  } else if (code == kStepUp && value < maximum) {
    if (value + 1 >= minimum && value + 1 <= maximum) Take(value + 1);
    arrow = rightArrowColour;
  } else {
    // At a limit nothing is touched, so the arrow does not light and the hold time does not
    // restart.
    return;
  }
  WriteValueText();
  lastStepFrame = UiGetPageFrames();
  holdCounter = 0;
  Copy4(arrow, kWhite);
}

bool SliderWidget::OnPointerDown(float px, float py) {
  // At most one of the three flags is set per press. The arrows are tested before the bar because
  // their tips reach 39 units into the box and can lie over the bar's start.
  leftPressed = rightPressed = barGrabbed = 0;
  Vec2 left[3], right[3];
  LeftTriangle(leftArrowBox, left);
  RightTriangle(rightArrowBox, right);
  if (hasArrows && InTriangle(left, px, py)) {
    leftPressed = 1;
  } else if (hasArrows && InTriangle(right, px, py)) {
    rightPressed = 1;
  } else if (px >= bar.x0 && px <= bar.x1 && py >= bar.y0 && py <= bar.y1) {
    barGrabbed = 1;
    valueAtGrab = value;
  }
  // Running the drag step at once makes a press act immediately, unless the last step was under
  // four updates ago.
  OnPointerDrag(px, py);
  return true;
}

bool SliderWidget::OnPointerDrag(float px, float py) {
  holdCounter = UpdatesSinceStep();
  // After a step at update 100 the next can come at 104. Dragging the bar does not restart this
  // time, so once it acts it acts on each call.
  if (holdCounter < kHoldUpdates) return true;
  Vec2 left[3], right[3];
  LeftTriangle(leftArrowBox, left);
  RightTriangle(rightArrowBox, right);
  // The pressed flag and the hit test are both needed: leaving the arrow pauses the repeat, coming
  // back resumes it, and moving onto the other arrow does nothing.
  if (leftPressed && InTriangle(left, px, py)) ChangeValue(kStepDown);
  if (rightPressed && InTriangle(right, px, py)) ChangeValue(kStepUp);
  if (!barGrabbed) return true;
  if (px >= trackLeft && px <= trackRight && py >= bar.y0 - kDragMarginY && py <= bar.y1 + kDragMarginY) {
    // Rounds to the nearest step: on a track from 34 with 11.7 units per step, x = 60 gives 2 and
    // x = 64 gives 3.
    const int32_t n = pixelsPerUnit > 0.0f
                          ? minimum + int32_t((px - trackLeft) / pixelsPerUnit + 0.5f)
                          : minimum;
    if (n >= minimum && n <= maximum) Take(n);
  } else if (px > trackRight && px < trackRight + kSnapDistance) {
    if (maximum >= minimum) Take(maximum);
  } else if (px > trackLeft - kSnapDistance && px < trackLeft) {
    if (maximum >= minimum) Take(minimum);
  } else if (valueAtGrab >= minimum && valueAtGrab <= maximum) {
    Take(valueAtGrab);
  }
  WriteValueText();
  return true;
}

bool SliderWidget::OnPointerUp(float, float) {
  leftPressed = rightPressed = barGrabbed = 0;
  Copy4(leftArrowColour, kGrey);
  Copy4(rightArrowColour, kGrey);
  return true;
}

// The rectangle is written through the pointer as well as returned, so it must not be null.
UiRect SliderWidget::GetRect(UiRect* out) { return *out = rect; }

void SliderWidget::SetHighlighted(bool on) {
  Widget::SetHighlighted(on);
  if (label) label->SetHighlighted(on);
  if (valueText) valueText->SetHighlighted(on);
}

void SliderWidget::SetDisabled(bool on) {
  Widget::SetDisabled(on);
  if (label) label->SetDisabled(on);
  if (valueText) valueText->SetDisabled(on);
}

// Green when empty towards red when full; a full bar pulses from black to
// red. A track too short to hold a pixel stays green.
void SliderWidget::FillColourAt(float fx, float* out) const {
  const float* from = colourEmpty;
  float n = 0.0f, m = 1.0f;
  if (fx >= trackRight) {
    from = colourFullPulse;
    n = float(Pulse());
    m = float(kPulseHalf);
  } else {
    const int32_t whole = int32_t(trackRight - trackLeft);
    if (whole > 0) {
      n = float(int32_t(fx - trackLeft));
      m = float(whole);
    }
  }
  // Mixes from the start colour to colourFull by n / m: 58 of 117 pixels is about halfway. Alpha
  // is not mixed.
  for (int i = 0; i < 3; ++i) out[i] = from[i] - n * (from[i] - colourFull[i]) / m;
  out[3] = from[3];
}

void SliderWidget::Draw() {
  UiMakeMaterialCurrent(disabled ? disabledMaterial : material);
  float ox = 0.0f, oy = 0.0f;
  if (slides) {
    // The slide runs over half of the fade, later for sliders higher up: a top edge at 240 moves
    // from fade 0.25 to 0.75. At fade 0.5, u is 0.5 and its fourth power leaves 40 of 640 units to
    // go.
    const float t = std::clamp((UiGetFade() - rect.y1 * 0.5f / kPlaneHeight) / 0.5f, 0.0f, 1.0f);
    const float u = 1.0f - t;
    const float k = u * u * u * u * slideDistance;
    switch (slideMode) {
      case kSlideFromLeft: ox = -k; break;
      case kSlideFromRight: ox = k; break;
      case kSlideFromAbove: oy = k; break;
      case kSlideFromBelow: oy = -k; break;
      default: break;
    }
  }
  Copy4(frameColour, kWhite);
  if (highlighted) {
    // The frame swings between full white at pulse 0 and half brightness at pulse 16.
    const float c = 1.0f - 0.5f / float(kPulseHalf) * float(Pulse());
    frameColour[0] = frameColour[1] = frameColour[2] = c;
  }
  holdCounter = UpdatesSinceStep();
  if (holdCounter >= kHoldUpdates) {
    Copy4(leftArrowColour, kGrey);
    Copy4(rightArrowColour, kGrey);
  }

  const float bx0 = bar.x0 + ox, by0 = bar.y0 + oy, bx1 = bar.x1 + ox, by1 = bar.y1 + oy;
  const float W = bar.x1 - bar.x0, H = bar.y1 - bar.y0;
  auto stroke = [&](float x0, float y0, float x1, float y1, float slant) {
    UiDrawSlantedBand(x0, y0, x1, y1, frameColour, slant, false, kBlack);
  };
  // Strokes 2 units wide are narrower than their slant, so the band helper draws them as leaning
  // lines; those 2 units high form the level edges.
  stroke(bx0, by0, bx0 + 2, by0 + 0.64f * H, 0.64f * H);
  stroke(bx0 + 0.64f * H - 2, by0 + 0.56f * H, bx0 + 0.6666f * W, by0 + 0.64f * H, 0.08f * H);
  stroke(bx0, by0, bx1 - H, by0 + 2, 2.0f);
  stroke(bx0 + 0.6533f * W, by0 + 0.56f * H, bx0 + 0.6533f * W + 2, by1, 0.44f * H);
  stroke(bx0 + 0.6533f * W + 0.44f * H - 2, by1 - 2, bx1, by1, 2.0f);

  // The fill measures the value from the minimum, as the drag does.
  const float f = float(value - minimum) * pixelsPerUnit;
  const float fp = float(previousValue - minimum) * pixelsPerUnit;
  float e = trackLeft + f;
  // Without arrows the bar glides: from 2 to 5 at 11.7 units per step, animation 0.5 puts the end
  // 40.95 past the track's start. A previous value at the minimum gives fp = 0 and the bar jumps.
  if (!hasArrows && fp != 0.0f) e = trackLeft + fp + (f - fp) * animation;
  FillColourAt(e, fillColour);
  // The slide offset is added only after the colour is chosen, because FillColourAt compares with
  // the track at rest.
  e += ox;
  const float blockLeft = bx0 + 0.62f * W;
  // The tall block starts at 62 % of the bar. Until the fill gets there the maximum makes its
  // width zero and nothing is drawn, leaving only the thin band below.
  UiDrawSlantedBand(blockLeft, by0 + 0.16f * H, std::max(blockLeft, e), by0 + 0.84f * H, fillColour,
                    0.68f * H, true, kBlack);
  UiDrawSlantedBand(trackLeft + ox, by0 + 0.16f * H, e, by0 + 0.48f * H, fillColour, 0.32f * H, true,
                    kBlack);
  UiDrawSlantedBand(bx1 - H - 2, by0, bx1, by1, frameColour, H, false, kBlack);

  if (hasArrows) {
    Vec2 left[3], right[3];
    LeftTriangle(leftArrowBox, left);
    RightTriangle(rightArrowBox, right);
    DrawArrow(left, ox, oy, leftArrowColour);
    DrawArrow(right, ox, oy, rightArrowColour);
  }
  // The value text gets the same offset as the bar and settles in its own box once the offset is
  // zero.
  if (slideDistance != 0.0f && valueText) valueText->SetPosition(valueTextBox.x0 + ox, valueTextBox.y0 + oy);
  animation += kAnimationStep;
  if (animation >= 1.0f) {
    animation = 1.0f;
    // The glide has ended after about ten draws; with animation at 1 the formula gives the new
    // value whatever the previous one is.
    previousValue = 0;
  }
}

// The four box numbers are left, lower, right and upper edge; the label shares the last two. The
// result is null when the slider got no slot.
SliderWidget* NewSlider(float x, float y, const char* labelText, UiTextStyle labelStyle, const float* box,
                        bool hasArrows, int32_t slideMode) {
  TextButton* label = NewTextButton({x, y, box[2], box[3]}, labelText, kAlignLeft, labelStyle, 0);
  label->SetSelectable(true);
  auto* slider = new SliderWidget({box[0], box[1], box[2], box[3]}, hasArrows, slideMode, label);
  if (slider->slot < 0) {
    delete slider;
    return nullptr;
  }
  return slider;
}
