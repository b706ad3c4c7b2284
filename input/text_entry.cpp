#include "input/text_entry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "input/input_services.h"
#include "input/keyboard.h"
#include "kernel/process.h"
#include "platform/clock.h"
#include "platform/missing_service.h"

namespace {

// An entry of the input service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "input", name);
}

constexpr uint32_t kCodeEscape = 0x011B;
constexpr uint32_t kCodeEnter = 0x1C0D;
constexpr uint32_t kCodePadEnter = 0xE00D;
constexpr uint32_t kCodeBackspace = 0x0E08;
constexpr uint32_t kCodeDelete = 0x53E0;
constexpr uint32_t kCodeHome = 0x47E0;
constexpr uint32_t kCodeEnd = 0x4FE0;
constexpr uint32_t kCodeLeft = 0x4BE0;
constexpr uint32_t kCodeRight = 0x4DE0;
constexpr uint32_t kCodeInsert = 0x52E0;
constexpr uint32_t kCodeUp = 0x48E0;
constexpr uint32_t kCodeDown = 0x50E0;
constexpr uint32_t kCodeCtrlUp = 0x8DE0;
constexpr uint32_t kCodeCtrlDown = 0x91E0;
// How long a line editor outside a process waits between looks at the
// message pump.
constexpr uint32_t kIdleWaitMs = 10;

TextEntryKeyFilter gKeyFilter = DefaultKeyFilter;
TextEntryCharFilter gCharFilter = DefaultCharFilter;

// Waits for the next key code that passes the key filter; 0 when the
// editor has to give up (outside a process, with the program stopping or no
// pump to wait in).
uint32_t NextCode(Process* process, int cursor, const char* text) {
  for (;;) {
    if (process) ProcessWait(process, PROCESS_TIMER, 0, 1);
    uint32_t code = KeyboardTakeCode();
    if (code) {
      code = gKeyFilter(code, cursor, text);
      if (code) return code;
      continue;
    }
    if (process) continue;
    const InputServices& services = GetInputServices();
    if (!Installed(services.pumpMessages, "pumpMessages") || !services.pumpMessages()) return 0;
    if (KeyboardQueueCount() == 0) platform::ClockSleepMs(kIdleWaitMs);
  }
}

}  // namespace

void TextEntrySetKeyFilter(TextEntryKeyFilter filter) { gKeyFilter = filter ? filter : DefaultKeyFilter; }

void TextEntrySetCharFilter(TextEntryCharFilter filter) {
  gCharFilter = filter ? filter : DefaultCharFilter;
}

uint32_t DefaultKeyFilter(uint32_t code, int, const char*) {
  if (code == kCodeUp || code == kCodeDown || code == kCodeCtrlUp || code == kCodeCtrlDown) return 0;
  return code;
}

bool DefaultCharFilter(int character, int, const char*) {
  if (character < 0 || character >= 0x80) return false;
  return std::isalnum(character) || character == '.' || character == ' ';
}

bool TextEntryRun(char* text, int maxLength, TextEntryRedraw redraw, Process* process, int cursor) {
  if (!text) return false;
  KeyboardClearQueue();
  // A coroutine's editor can be destroyed while it waits, and its stack is
  // then dropped without unwinding: its copy of the starting text lives in
  // the process's own memory, which is freed with the process.
  const size_t startBytes = std::strlen(text) + 1;
  std::string startCopy;
  char* start = process ? static_cast<char*>(ProcessAlloc(process, startBytes)) : nullptr;
  if (start) {
    std::memcpy(start, text, startBytes);
  } else {
    startCopy = text;
    start = startCopy.data();
  }
  const int startLength = static_cast<int>(startBytes - 1);
  int max = std::max(maxLength, 0);
  int length = static_cast<int>(std::strlen(text));
  if (length > max) {
    text[max] = 0;
    length = max;
  }
  cursor = std::clamp(cursor, 0, length);
  auto show = [&] {
    if (redraw) redraw(text, cursor);
  };

  show();
  for (;;) {
    uint32_t code = NextCode(process, cursor, text);
    length = static_cast<int>(std::strlen(text));
    if (code == 0 || code == kCodeEscape) {
      std::memcpy(text, start, startBytes);
      cursor = std::min(cursor, startLength);
      show();
      return false;
    }
    switch (code) {
      case kCodeEnter:
      case kCodePadEnter:
        return true;
      case kCodeBackspace:
        if (cursor > 0) {
          std::memmove(text + cursor - 1, text + cursor, length - cursor + 1);
          --cursor;
        }
        break;
      case kCodeDelete:
        if (cursor < length) {
          std::memmove(text + cursor, text + cursor + 1, length - cursor);
          if (cursor >= length - 1 && cursor > 0) --cursor;
        }
        break;
      case kCodeHome:
        cursor = 0;
        break;
      case kCodeEnd:
        if (length > 0) cursor = length;
        break;
      case kCodeLeft:
        if (cursor > 0) --cursor;
        break;
      case kCodeRight:
        if (cursor < length && cursor < max) ++cursor;
        break;
      case kCodeInsert:
        continue;
      default: {
        int character = static_cast<int>(code & 0xFF);
        if (!gCharFilter(character, cursor, text)) continue;
        if (cursor >= max) {
          text[max] = 0;
        } else if (cursor < length) {
          text[cursor++] = static_cast<char>(character);
        } else {
          text[cursor++] = static_cast<char>(character);
          text[cursor] = 0;
        }
        break;
      }
    }
    show();
  }
}
