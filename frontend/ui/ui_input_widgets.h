// The two text widgets that take input on pages: Selector, a labelled
// choice among a list of texts stepped with the menu's decrease and
// increase commands (operator pages, car selection), and EditField, a
// labelled line of editable text with a blinking "*" cursor that the
// text-entry task edits while the field has the focus (car style page).
//
// Both are made with their label in front on one row {x, y, x1, y + 25}:
// the label left aligned from x, the value right aligned at the row's end.
// Label and value light up together, and disabling the widget disables the
// label too.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_text_widgets.h"

// The characters the text-entry task's working buffer holds: an edit field
// never accepts a longer text.
constexpr int32_t kEditFieldMaxChars = 99;

class Selector : public TextButton {
 public:
  Selector(const UiRect& rect, const char* const* items, int32_t count, UiTextStyle style);

  void SetShown(bool on) override;
  void SetHighlighted(bool on) override;
  void SetDisabled(bool on) override;
  // -2 steps back and -1 forward (wrapping round), each setting activated
  // so that the page's WasActivated sees the change; any other value
  // selects that item as SetIndex does, without setting activated.
  void ChangeValue(int32_t value) override;

  int32_t GetIndex() const;
  // Selects an item by its number, wrapped into 0 .. count - 1 (-1 is the
  // last item, not a step); activated is left alone. Pages give stored
  // settings through here so that no stored value is taken as a step.
  void SetIndex(int32_t value);
  // A count not above the index puts the selector back to item 0; 0 (or
  // less) leaves it with no items: an empty text, and ChangeValue ignored.
  void SetCount(int32_t n);

  int32_t index = 0;
  const char* const* items = nullptr;
  int32_t count = 0;
  TextButton* label = nullptr;

 private:
  void ShowItem();
};

class EditField : public TextButton {
 public:
  EditField(const UiRect& rect, const char* text, UiTextStyle style);

  // While highlighted (focused) the text is shown with "*" at the cursor,
  // the "*" blinking every 8 UI updates.
  void Draw() override;
  // Backspace removes the last character, 32..126 is appended up to
  // maxLength; other characters answer false.
  bool OnChar(int32_t character) override;
  void SetShown(bool on) override;
  void SetHighlighted(bool on) override;
  void SetDisabled(bool on) override;
  // Takes the focus and starts the text-entry task on this field, unless
  // the running task already serves it.
  void FocusIn() override;

  // Bounded to 0 .. kEditFieldMaxChars, the text-entry task's buffer.
  void SetMaxLength(int32_t n);
  int32_t GetMaxLength() const;
  int32_t GetKind() const;

  int32_t maxLength = kEditFieldMaxChars;
  // The characters the text entry accepts: 0, letters, digits and the
  // printable signs.
  int32_t kind = 0;
  TextButton* label = nullptr;
};

// A selector of count items; index 0 is shown. The value-left argument is
// not used. Null when the widget table is full.
Selector* NewSelector(float x, float y, const char* labelText, float valueLeft, float x1,
                      const char* const* items, int32_t count, UiTextStyle valueStyle,
                      UiTextStyle labelStyle);
// An edit field whose label spans x .. labelX1 and whose text ends at 620;
// focusable, cursor after the initial text.
EditField* NewEditField(float x, float y, const char* labelText, float labelX1,
                        const char* initialText, UiTextStyle valueStyle, UiTextStyle labelStyle);

// Writes the text and cursor into the focused widget when it is a text
// target: true; false when no text target has the focus.
bool UiPushEditText(const char* text, int32_t cursor);
// The line editor's redraw while the text-entry task runs.
void UiTextEntryRedraw(const char* text, int cursor);
// The characters of kind 0: 32 to 126.
bool UiCharFilterText(int character, int cursor, const char* text);
