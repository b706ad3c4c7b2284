// Selectors and edit fields.
#include "frontend/ui/ui_input_widgets.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/text3d.h"
#include "frontend/ui/ui_input_tasks.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_widgets.h"

namespace {

constexpr float kRowHeight = 25.0f;
constexpr float kEditFieldRight = 620.0f;
// The step commands are negative so that they cannot be mistaken for item numbers, which start at
// 0.
constexpr int32_t kMenuStepBack = -2;
constexpr int32_t kMenuStepForward = -1;
constexpr int kStyleNormal = 0;
constexpr int kStyleHighlight = 1;
constexpr int kStyleBase = 3;
constexpr int kAllCharacters = 0x7fffffff;
// The cursor "*" changes style every 8 UI updates.
constexpr uint32_t kCursorBlinkBit = 0x8;
constexpr int32_t kCharBackspace = 8;
constexpr int32_t kFirstPrintable = 32;
constexpr int32_t kLastPrintable = 126;
// A longer text is shown without the cursor.
constexpr size_t kLongestCursorText = 1024;

// The label in front of an input widget: never focused, lit with it.
TextButton* NewInputLabel(const UiRect& rect, const char* text, UiTextStyle style) {
  TextButton* label = NewTextButton(rect, text, kAlignLeft, style);
  label->pulse = 1;
  return label;
}

// Label and value light up together; an unfocusable widget stays dark.
template <class Base>
void HighlightWithLabel(Base* widget, TextButton* label, bool on) {
  // The call below names Base explicitly to bypass virtual dispatch; a plain call would reach the
  // override that called this helper and recurse without end.
  if (!widget->focusable) return;
  widget->Base::SetHighlighted(on);
  if (label) label->SetHighlighted(on);
}

void DisableWithLabel(TextButton* label, bool on) {
  if (!label) return;
  label->SetDisabled(on);
  // Cleared for both values of on, so enabling the widget again does not make its label a focus
  // stop.
  label->SetFocusable(false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Selector

Selector::Selector(const UiRect& rect, const char* const* choices, int32_t n, UiTextStyle style)
    : TextButton(rect, "", kAlignRight, style, 0), items(choices), count(std::max(n, 0)) {
  // The text is empty until SetIndex shows an item.
  activateOnPress = 1;
}

// The label is null for a selector built directly through its constructor, so it is tested before
// use.
void Selector::SetShown(bool on) {
  if (label) label->SetShown(on);
  TextButton::SetShown(on);
}

void Selector::SetHighlighted(bool on) { HighlightWithLabel<TextButton>(this, label, on); }

void Selector::SetDisabled(bool on) {
  TextButton::SetDisabled(on);
  DisableWithLabel(label, on);
}

void Selector::ChangeValue(int32_t value) {
  if (count <= 0) return;
  if (value == kMenuStepBack) {
    // Adding count - 1 instead of subtracting 1 keeps the remainder from going negative: with 4
    // items, index 0 steps back to 3.
    index = (index + count - 1) % count;
  } else if (value == kMenuStepForward) {
    index = (index + 1) % count;
  } else {
    SetIndex(value);
    return;
  }
  activated = 1;
  ShowItem();
}

int32_t Selector::GetIndex() const { return index; }

void Selector::SetIndex(int32_t value) {
  // The remainder of a negative value is negative in C++, hence the second wrap: with 5 items, -1
  // gives 4 and 12 gives 2. Without items the index rests at 0.
  index = count > 0 ? ((value % count) + count) % count : 0;
  ShowItem();
}

// The items array must hold at least n entries. An index still in range keeps its item and its
// text.
void Selector::SetCount(int32_t n) {
  count = std::max(n, 0);
  if (index >= count) SetIndex(0);
}

void Selector::ShowItem() {
  // No items, a null list and a null entry all show as empty text.
  const char* item = count > 0 && items ? items[index] : nullptr;
  SetText(item ? item : "");
}

Selector* NewSelector(float x, float y, const char* labelText, float, float x1,
                      const char* const* items, int32_t count, UiTextStyle valueStyle,
                      UiTextStyle labelStyle) {
  const UiRect row{x, y, x1, y + kRowHeight};
  TextButton* label = NewInputLabel(row, labelText, labelStyle);
  auto* selector = new Selector(row, items, count, valueStyle);
  selector->label = label;
  // A negative slot means the new widget got no place in the table, so it is deleted rather than
  // handed out.
  if (selector->slot < 0) {
    delete selector;
    return nullptr;
  }
  selector->SetIndex(0);
  return selector;
}

// ---------------------------------------------------------------------------
// EditField

EditField::EditField(const UiRect& rect, const char* text, UiTextStyle style)
    : TextButton(rect, text, kAlignRight, style, 0) {
  // Both UiTextEntryTask and UiPushEditText test this flag before they treat the focused widget as
  // editable text.
  textTarget = 1;
  SetFocusable(true);
  cursor = int32_t(std::strlen(GetText()));
}

// The cursor mark is put into the widget's own text only for the duration of the draw: "CAR" with
// the cursor at 1 is drawn as "C*AR", then set back. Between draws GetText therefore returns the
// text without the mark, which the text-entry task and OnChar rely on.
void EditField::Draw() {
  const std::string text = GetText();
  if (text.size() > kLongestCursorText) return;
  bool inserted = false;
  if (highlighted && text3d) {
    // Bounds the cursor to the text, as it may lie beyond the end after the text was replaced by a
    // shorter one.
    const size_t at = size_t(std::clamp<int32_t>(cursor, 0, int32_t(text.size())));
    // The text with the cursor mark at its place, built by appending: an
    // insert into a copy of the text sends the optimiser on a path of
    // impossible lengths that it reports as overlapping copies.
    std::string shown;
    shown.reserve(text.size() + 1);
    shown.append(text, 0, at).append(1, '*').append(text, at, std::string::npos);
    TextButton::SetText(shown.c_str());
    state = 1;
    // The base style covers the whole text first; the range set afterwards restyles just the mark.
    text3d->SetStyleRange(kStyleBase, 0, kAllCharacters);
    // Updates 0 to 7 use the normal style and 8 to 15 the highlight, a cycle of 16.
    const int cursorStyle = (UiGetPageFrames() & kCursorBlinkBit) ? kStyleHighlight : kStyleNormal;
    text3d->SetStyleRange(cursorStyle, int(at), int(at));
    inserted = true;
  } else if (!focusable) {
    state = 2;
    if (text3d) text3d->SetStyleRange(kStyleBase, 0, kAllCharacters);
  }
  TextButton::Draw();
  if (inserted) TextButton::SetText(text.c_str());
}

bool EditField::OnChar(int32_t character) {
  std::string text = GetText();
  if (character == kCharBackspace) {
    if (!text.empty()) text.pop_back();
  } else if (character >= kFirstPrintable && character <= kLastPrintable) {
    // A full field still answers true: the character counts as handled and is dropped.
    if (int32_t(text.size()) >= maxLength) return true;
    text.push_back(char(character));
  } else {
    return false;
  }
  SetText(text.c_str());
  // Both edits work at the end of the text, wherever the cursor stood, so the cursor follows to
  // the end.
  cursor = int32_t(text.size());
  return true;
}

void EditField::SetShown(bool on) {
  if (label) label->SetShown(on);
  TextButton::SetShown(on);
}

void EditField::SetHighlighted(bool on) { HighlightWithLabel<TextButton>(this, label, on); }

void EditField::SetDisabled(bool on) {
  TextButton::SetDisabled(on);
  DisableWithLabel(label, on);
}

void EditField::FocusIn() {
  TextButton::FocusIn();
  // Starting the task destroys a running one, and the new task puts the cursor at the end of the
  // text. This test keeps a repeated focus from disturbing an edit in progress.
  if (UiTextEntryWidget() == this) return;
  UiStartTextEntryTask();
}

// OnChar obeys a new limit at once, but the text-entry task reads it only when it starts. Text
// already longer is not cut.
void EditField::SetMaxLength(int32_t n) { maxLength = std::clamp(n, 0, kEditFieldMaxChars); }
int32_t EditField::GetMaxLength() const { return maxLength; }
int32_t EditField::GetKind() const { return kind; }

EditField* NewEditField(float x, float y, const char* labelText, float labelX1,
                        const char* initialText, UiTextStyle valueStyle, UiTextStyle labelStyle) {
  TextButton* label = NewInputLabel({x, y, labelX1, y + kRowHeight}, labelText, labelStyle);
  // The value's rectangle starts at x like the label's and shares its row; right alignment places
  // the text at the far end.
  auto* field = new EditField({x, y, kEditFieldRight, y + kRowHeight}, initialText, valueStyle);
  field->label = label;
  if (field->slot < 0) {
    delete field;
    return nullptr;
  }
  return field;
}

// ---------------------------------------------------------------------------
// The line editor's hand-over

bool UiPushEditText(const char* text, int32_t cursor) {
  // The focus is looked up at each call, so the text goes to whichever text target has it now, not
  // to a remembered field.
  Widget* widget = UiGetFocusWidget();
  auto* target = widget && widget->textTarget ? dynamic_cast<TextButton*>(widget) : nullptr;
  if (!target) return false;
  target->SetText(text);
  target->SetCursor(cursor);
  return true;
}

// The result is ignored: when no text target has the focus, this redraw simply shows nothing.
void UiTextEntryRedraw(const char* text, int cursor) { UiPushEditText(text, cursor); }

// Accepts space to tilde by the character alone; cursor and text play no part.
bool UiCharFilterText(int character, int, const char*) {
  return character >= kFirstPrintable && character <= kLastPrintable;
}
