#include "platform/dialog.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/debug_output.h"
#include "platform/signals.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace platform {
namespace {

std::mutex gMutex;
DialogAnswer gUnattended = DialogAnswer::kOk;
int gShown = 0;
DialogRecord gLast;

// How often a shown box looks for a stop signal.
constexpr int kStopLookMs = 20;

// Ends the processes the thread started (the box's own, while it is shown).
void EndChildProcesses(pid_t thread) {
  std::ifstream children("/proc/self/task/" + std::to_string(thread) + "/children");
  for (pid_t child; children >> child;) kill(child, SIGKILL);
}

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
  // SDL shows the box from a process of its own and waits for it: a stop
  // signal that comes meanwhile ends that process, so that the game goes on
  // to its shut-down instead of waiting for a click no one makes.
  std::atomic<bool> closed{false}, stopped{false};
  const pid_t windowThread = gettid();
  std::thread watcher;
  const ThreadStart started = StartJoinableThread(
      [&] {
        while (!closed) {
          if (SignalsPendingStops() != 0) {
            stopped = true;
            EndChildProcesses(windowThread);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(kStopLookMs));
        }
      },
      &watcher);
  if (!started) DebugPrintf("[%s] a stop signal cannot end this box (%s)\n", title, started.problem.c_str());
  DebugPrintf("[%s] %s (shown: the game waits for the answer)\n", title, text);
  int pressed = -1;
  const bool shown = SignalsPendingStops() == 0 && SDL_ShowMessageBox(&box, &pressed) == 0;
  closed = true;
  if (watcher.joinable()) watcher.join();
  if (stopped || SignalsPendingStops() != 0) {
    *answer = buttons == DialogButtons::kOk ? DialogAnswer::kOk : DialogAnswer::kCancel;
    DebugPrintf("[%s] closed by a stop signal (answered %s)\n", title, *answer == DialogAnswer::kOk ? "OK" : "Cancel");
    return true;
  }
  if (!shown) return false;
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
