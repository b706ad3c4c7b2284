// The line editor over the typed-key queue, which the front end uses for
// name entry.
//
// Key codes are (scan code << 8) | character: Esc 0x011B, Enter 0x1C0D (and
// 0xE00D), Backspace 0x0E08; the cursor and editing keys carry 0xE0 as
// their character (Home 0x47E0, End 0x4FE0, Left 0x4BE0, Right 0x4DE0,
// Insert 0x52E0, Delete 0x53E0, Up 0x48E0, Down 0x50E0).
#pragma once

#include <cstdint>

struct Process;

// Turns a key code into the code to act on, or 0 to ignore the key.
using TextEntryKeyFilter = uint32_t (*)(uint32_t code, int cursor, const char* text);
// Whether a typed character may go into the text.
using TextEntryCharFilter = bool (*)(int character, int cursor, const char* text);
// Shows the text with the cursor at a character index.
using TextEntryRedraw = void (*)(const char* text, int cursor);

// Replace the filters; nullptr selects the default.
void TextEntrySetKeyFilter(TextEntryKeyFilter filter);
void TextEntrySetCharFilter(TextEntryCharFilter filter);
// 0 for Up, Down, Ctrl+Up and Ctrl+Down; any other code as it is.
uint32_t DefaultKeyFilter(uint32_t code, int cursor, const char* text);
// Letters, digits, '.' and blank.
bool DefaultCharFilter(int character, int cursor, const char* text);

// Edits text (a buffer of at least maxLength + 1 bytes) until Enter (true)
// or Esc (false, the starting text restored). Typed characters overwrite
// the one under the cursor; the text never grows beyond maxLength. With a
// process (a coroutine) each step waits one frame first; without one the
// editor waits for keys in the message pump, and gives up as Esc does when
// the program stops running or there is no pump to wait in.
bool TextEntryRun(char* text, int maxLength, TextEntryRedraw redraw, Process* process, int cursor);
