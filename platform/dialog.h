// Message boxes: an OK box and an OK/Cancel box.
//
// Over a real window (SDL backend) the box is an SDL message box and waits
// for the answer; a stop signal (platform/signals.h) ends the wait, with OK
// for an OK box and Cancel for an OK/Cancel box. Without one (headless, or when SDL cannot show a box) the
// title and text go to the debugger output and the configured unattended
// answer is returned at once, so an unattended cabinet never blocks on a
// box. The unattended answer is OK unless set; an OK-only box always
// answers OK.
#pragma once

#include <string>

namespace platform {

struct Window;

enum class DialogButtons { kOk, kOkCancel };
enum class DialogAnswer { kOk, kCancel };

DialogAnswer DialogShow(Window* owner, const char* title, const char* text, DialogButtons buttons);

void DialogSetUnattendedAnswer(DialogAnswer answer);

// The boxes shown so far, for tests.
struct DialogRecord {
  std::string title;
  std::string text;
  DialogButtons buttons = DialogButtons::kOk;
  DialogAnswer answer = DialogAnswer::kOk;
};
int DialogShownCount();
DialogRecord DialogLastShown();
void DialogClearShown();

}  // namespace platform
