/*
 * Formats a message into a fixed buffer on the stack and shows it in a dialog owned by the game
 * window. The error and confirm paths both end in one helper, which takes the window out of its
 * topmost state around the dialog. The engine hook is the confirm path with its text filled in.
 */
#include "app/message_boxes.h"

#include <cstdarg>
#include <cstdio>

#include "app/main_window.h"
#include "platform/debug_output.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace {

constexpr char kBoxTitle[] = "Blazecore";
constexpr size_t kBoxTextSize = 512;

// The topmost game window steps down to the ordinary windows while a box is
// up, so the box is seen, and goes back on top afterwards.
platform::DialogAnswer ShowOverGameWindow(const char* text, platform::DialogButtons buttons) {
  // With no live window the box has no owner and both topmost steps are skipped, so an early
  // failure can still be shown.
  platform::Window* window = platform::WindowIsAlive(gMainWindow) ? gMainWindow : nullptr;
  bool topmost = window && platform::WindowGetState(window).topmost;
  if (topmost) platform::WindowSetTopmost(window, false);
  platform::DialogAnswer answer = platform::DialogShow(window, kBoxTitle, text, buttons);
  if (topmost) platform::WindowSetTopmost(window, true);
  return answer;
}

}  // namespace

void ErrorBox(const char* format, ...) {
  char text[kBoxTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The debugger output gets the text only after the box has been answered.
  ShowOverGameWindow(text, platform::DialogButtons::kOk);
  platform::DebugPrintf("%s\n", text);
}

bool ConfirmBox(const char* format, int argument) {
  char text[kBoxTextSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  std::snprintf(text, sizeof text, format, argument);
#pragma GCC diagnostic pop
  return ShowOverGameWindow(text, platform::DialogButtons::kOkCancel) == platform::DialogAnswer::kOk;
}

bool EngineErrorBox(int errorNumber) {
  return ConfirmBox("Received error number %d from Spindle", errorNumber);
}
