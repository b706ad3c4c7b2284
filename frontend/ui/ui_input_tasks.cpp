#include "frontend/ui/ui_input_tasks.h"

#include "input/text_entry.h"

namespace {
// A task must not end by itself: the page switch destroys it.
uint32_t IdleForever(Process* p) {
  for (;;) ProcessWait(p, PROCESS_TIMER, 0, 1);
}
}  // namespace

uint32_t UiTextEntryTask(Process* p) { return IdleForever(p); }
uint32_t UiKeyCaptureTask(Process* p) { return IdleForever(p); }

uint32_t UiKeyFilter(uint32_t code, int cursor, const char* text) {
  return DefaultKeyFilter(code, cursor, text);
}
