#include "platform/dialog.h"

#include <SDL.h>

#include <cstring>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/window.h"

namespace platform {
namespace {

std::mutex gMutex;
DialogAnswer gUnattended = DialogAnswer::kOk;
int gShown = 0;
DialogRecord gLast;

// A box needs a window on a real display: the dummy and offscreen video
// drivers have none, and a box there would wait for nobody.
bool CanShowSdlBox(Window* owner) {
  // A lost display answers no box.
  if (!owner || !WindowNativeHandle(owner) || WindowDisplayLost()) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

bool ShowSdlBox(Window* owner, const char* title, const char* text, DialogButtons buttons,
                DialogAnswer* answer) {
  SDL_MessageBoxButtonData choices[2] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = static_cast<SDL_Window*>(WindowNativeHandle(owner));
  box.title = title;
  box.message = text;
  box.numbuttons = buttons == DialogButtons::kOk ? 1 : 2;
  box.buttons = choices;
  int pressed = -1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) return false;
  *answer = pressed == 1 || buttons == DialogButtons::kOk ? DialogAnswer::kOk : DialogAnswer::kCancel;
  return true;
}

}  // namespace

DialogAnswer DialogShow(Window* owner, const char* title, const char* text, DialogButtons buttons) {
  if (!title) title = "";
  if (!text) text = "";
  DialogAnswer answer = DialogAnswer::kOk;
  if (!CanShowSdlBox(owner) || !ShowSdlBox(owner, title, text, buttons, &answer)) {
    {
      std::lock_guard<std::mutex> lock(gMutex);
      answer = buttons == DialogButtons::kOk ? DialogAnswer::kOk : gUnattended;
    }
    DebugPrintf("[%s] %s (answered %s)\n", title, text,
                answer == DialogAnswer::kOk ? "OK" : "Cancel");
  }
  std::lock_guard<std::mutex> lock(gMutex);
  ++gShown;
  gLast = DialogRecord{title, text, buttons, answer};
  return answer;
}

void DialogSetUnattendedAnswer(DialogAnswer answer) {
  std::lock_guard<std::mutex> lock(gMutex);
  gUnattended = answer;
}

int DialogShownCount() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gShown;
}

DialogRecord DialogLastShown() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLast;
}

void DialogClearShown() {
  std::lock_guard<std::mutex> lock(gMutex);
  gShown = 0;
  gLast = DialogRecord{};
}

}  // namespace platform
