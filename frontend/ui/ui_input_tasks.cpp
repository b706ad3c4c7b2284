// The text-entry and key-capture tasks of the UI's pages.
#include "frontend/ui/ui_input_tasks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/ui/ui_input_widgets.h"
#include "frontend/ui/ui_menu_input.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_widgets.h"
#include "input/keyboard.h"
#include "input/text_entry.h"

namespace {

constexpr uint32_t kInputTaskStack = 8192;
constexpr int32_t kInputTaskType = -1;
// The task's working buffer: the text and its terminator.
constexpr size_t kEntryBufferBytes = kEditFieldMaxChars + 1;

constexpr uint32_t kCodeUp = 0x48E0;
constexpr uint32_t kCodeDown = 0x50E0;
constexpr uint32_t kCodeCtrlUp = 0x8DE0;
constexpr uint32_t kCodeCtrlDown = 0x91E0;
constexpr uint32_t kCodeEnter = 0x1C0D;
constexpr uint32_t kCodePadEnter = 0xE00D;
constexpr uint32_t kCodeEscape = 0x011B;
constexpr uint32_t kCodePercent = 0x0025;

Widget* gEntryWidget = nullptr;

// A task that ends clears its own handle first, so a later destroy finds
// nothing; its return ends the coroutine.
uint32_t EndTask(Process* p, Process*& handle) {
  if (handle == p) handle = nullptr;
  return 0;
}

void Stop(Process*& handle) {
  if (handle) ProcessDestroy(handle);
  handle = nullptr;
}

}  // namespace

uint32_t UiTextEntryTask(Process* p) {
  Widget* widget = UiGetFocusWidget();
  auto* field = widget && widget->textTarget ? dynamic_cast<TextButton*>(widget) : nullptr;
  // The buffer belongs to the process, so destroying the task mid-edit
  // frees it.
  char* buffer = field ? static_cast<char*>(ProcessAlloc(p, kEntryBufferBytes)) : nullptr;
  if (!buffer) return EndTask(p, gTextEntryTask);
  gEntryWidget = widget;
  std::snprintf(buffer, kEntryBufferBytes, "%s", field->GetText());
  field->SetCursor(int32_t(std::strlen(buffer)));
  TextEntrySetKeyFilter(UiKeyFilter);
  TextEntrySetCharFilter(UiCharFilterText);
  int32_t maxLength = kEditFieldMaxChars;
  if (auto* edit = dynamic_cast<EditField*>(field)) maxLength = std::min(edit->GetMaxLength(), maxLength);
  TextEntryRun(buffer, maxLength, UiTextEntryRedraw, p, field->GetCursor());
  gEntryWidget = nullptr;
  return EndTask(p, gTextEntryTask);
}

// While a key-capture widget has the focus the menu input is off; the next
// typed key goes to the widget, and the menu input comes back one update
// later so that the key does not also move the menu.
uint32_t UiKeyCaptureTask(Process* p) {
  Widget* widget = UiGetFocusWidget();
  if (!widget || !widget->keyCapture) return EndTask(p, gKeyCaptureTask);
  UiDisableMenuInput();
  KeyboardClearQueue();
  for (;;) {
    ProcessWait(p, PROCESS_TIMER, 0, 1);
    if (UiGetFocusWidget() != widget) break;
    if (const uint16_t code = KeyboardTakeCode()) {
      widget->OnChar(code);
      break;
    }
  }
  UiHoldMenuInput();
  return EndTask(p, gKeyCaptureTask);
}

uint32_t UiKeyFilter(uint32_t code, int, const char*) {
  switch (code & 0xFFFF) {
    case kCodeUp:
    case kCodeDown:
    case kCodeCtrlUp:
    case kCodeCtrlDown:
    case kCodeEnter:
    case kCodePadEnter:
    case kCodeEscape:
    case kCodePercent:
      return 0;
    default:
      return code;
  }
}

void UiStartTextEntryTask() {
  UiStopTextEntryTask();
  gTextEntryTask = ProcessSpawn(kInputTaskType, UiTextEntryTask, kInputTaskStack);
}

void UiStopTextEntryTask() {
  Stop(gTextEntryTask);
  gEntryWidget = nullptr;
}

void UiStartKeyCaptureTask() {
  UiStopKeyCaptureTask();
  gKeyCaptureTask = ProcessSpawn(kInputTaskType, UiKeyCaptureTask, kInputTaskStack);
}

void UiStopKeyCaptureTask() { Stop(gKeyCaptureTask); }

Widget* UiTextEntryWidget() { return gTextEntryTask ? gEntryWidget : nullptr; }
