#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/debug_output.h"
#include "platform/keys.h"
#include "platform/signals.h"
#include "platform/window_backend.h"

namespace platform {
namespace {

using window_detail::Backend;

std::mutex gMutex;
std::condition_variable gQueued;
std::deque<Message> gQueue;
std::vector<Window*> gWindows;  // the live windows; only the window thread changes it
Backend* gBackend = nullptr;
WindowBackend gBackendKind = WindowBackend::kHeadless;

void DeliverStopSignal();
void DeliverDisplayLost(Backend* backend);

Backend* CurrentBackend() {
  if (!gBackend) gBackend = window_detail::HeadlessBackend();
  return gBackend;
}

// Moves native events in, with a caught stop signal first.
void Pump(Backend* backend) {
  DeliverStopSignal();
  backend->Pump();
  DeliverDisplayLost(backend);
}

uint64_t SizeKindFor(ShowMode mode) {
  switch (mode) {
    case ShowMode::kMaximize:
      return kSizeMaximized;
    case ShowMode::kMinimize:
      return kSizeMinimized;
    default:
      return kSizeRestored;
  }
}

void PostSize(Window* window) {
  int width = 0, height = 0;
  CurrentBackend()->ClientSize(window, &width, &height);
  window->state.clientWidth = width;
  window->state.clientHeight = height;
  WindowPost(window, MessageKind::kSize, SizeKindFor(window->state.mode),
             static_cast<int64_t>(width & 0xFFFF) | (static_cast<int64_t>(height & 0xFFFF) << 16));
}

// Records a new show mode reported by, or applied to, the system; a change
// is reported to the procedure as kSize.
void ModeChanged(Window* window, ShowMode mode) {
  if (window->state.mode == mode) return;
  if (mode == ShowMode::kMinimize && window->state.mode != ShowMode::kHidden)
    window->shownBeforeMinimize = window->state.mode;
  window->state.mode = mode;
  if (mode != ShowMode::kHidden) PostSize(window);
}

// Key data as the window's key messages carry it: repeat count 1, the scan
// code in bits 16-23, bit 30 for an auto-repeat.
int64_t KeyParam(int scanCode, bool repeat) {
  return 1 | (static_cast<int64_t>(scanCode & 0xFF) << 16) | (repeat ? kKeyRepeatBit : 0);
}

// Typed text carries the scan code of the key that types the character
// unshifted: letters, digits and the space bar; 0 for other characters.
int TextScanCode(char text) {
  unsigned char c = static_cast<unsigned char>(text);
  if (c == ' ' || (c >= '0' && c <= '9')) return KeyScanCode(c);
  if (c < 0x80 && std::isalpha(c)) return KeyScanCode(std::toupper(c));
  return 0;
}

// The character messages of the cursor and editing keys carry 0xE0 with the
// key's scan code; with Control held, Up and Down have codes of their own.
int ExtendedScanCode(int key) {
  if (KeyIsDown(kKeyControl) && key == kKeyUp) return 0x8D;
  if (KeyIsDown(kKeyControl) && key == kKeyDown) return 0x91;
  return KeyScanCode(key);
}
constexpr uint64_t kExtendedCharacter = 0xE0;

}  // namespace

namespace window_detail {

void TranslateNative(Window* window, const NativeEvent& event) {
  if (!WindowIsAlive(window)) return;
  switch (event.kind) {
    case NativeEventKind::kCloseRequest:
      WindowPost(window, MessageKind::kClose, 0, 0);
      break;
    case NativeEventKind::kFocusGained:
      WindowPost(window, MessageKind::kActivate, kActivateActive, 0);
      WindowPost(window, MessageKind::kSetFocus, 0, 0);
      break;
    case NativeEventKind::kFocusLost:
      WindowPost(window, MessageKind::kActivate, kActivateInactive, 0);
      WindowPost(window, MessageKind::kKillFocus, 0, 0);
      break;
    case NativeEventKind::kKeyDown: {
      if (event.key <= 0 || event.key >= kKeyCount) break;
      KeySetDown(event.key, true);
      bool system = event.key == kKeyMenu || event.key == kKeyF10 || KeyIsDown(kKeyMenu);
      int64_t param = KeyParam(KeyScanCode(event.key), event.repeat);
      WindowPost(window, system ? MessageKind::kSysKeyDown : MessageKind::kKeyDown,
                 static_cast<uint64_t>(event.key), param);
      // The keys that type a control character (text input reports only
      // printable ones).
      if (!system && (event.key == kKeyReturn || event.key == kKeyBack ||
                      event.key == kKeyEscape || event.key == kKeyTab))
        WindowPost(window, MessageKind::kChar, static_cast<uint64_t>(event.key), param);
      if (!system && KeyIsExtended(event.key))
        WindowPost(window, MessageKind::kChar, kExtendedCharacter,
                   KeyParam(ExtendedScanCode(event.key), event.repeat));
      break;
    }
    case NativeEventKind::kKeyUp:
      KeySetDown(event.key, false);
      break;
    case NativeEventKind::kText:
      WindowPost(window, MessageKind::kChar, static_cast<uint8_t>(event.text),
                 KeyParam(TextScanCode(event.text), false));
      break;
    case NativeEventKind::kMinimized:
      ModeChanged(window, ShowMode::kMinimize);
      break;
    case NativeEventKind::kRestored:
      // A window the system shows again from minimised (or unmapped) is
      // activated, as the game's design expects of a restore: without a
      // window manager nobody would give it the focus back, and the game
      // would wait for it for ever.
      if (window->state.mode == ShowMode::kMinimize) {
        ModeChanged(window, window->shownBeforeMinimize);
        CurrentBackend()->Focus(window);
        WindowPost(window, MessageKind::kActivate, kActivateActive, 0);
        WindowPost(window, MessageKind::kSetFocus, 0, 0);
      }
      break;
    case NativeEventKind::kMaximized:
      ModeChanged(window, ShowMode::kMaximize);
      break;
    case NativeEventKind::kExposed:
      WindowPost(window, MessageKind::kPaint, 0, 0);
      break;
    case NativeEventKind::kMoved:
      WindowPost(window, MessageKind::kMove, 0, 0);
      break;
  }
}

Window* FindByNativeId(uint32_t id) {
  for (Window* window : gWindows)
    if (window->nativeId == id) return window;
  return nullptr;
}

Window* FirstWindow() { return gWindows.empty() ? nullptr : gWindows.front(); }

}  // namespace window_detail

namespace {

// Each stop signal is named in the log as it is taken.
void LogStopSignals(uint64_t stops, const char* what) {
  for (int signal = 1; signal <= 64; ++signal)
    if (stops & (uint64_t{1} << (signal - 1))) DebugPrintf("Stop signal %s: %s\n", SignalName(signal).c_str(), what);
}

// A caught stop signal becomes a close request to the first window.
void DeliverStopSignal() {
  if (!SignalsPendingStops()) return;
  Window* window = window_detail::FirstWindow();
  if (!window) return;  // kept until there is a window to close
  LogStopSignals(SignalsTakeStops(), "the game is closing");
  NativeEvent event;
  event.kind = NativeEventKind::kCloseRequest;
  window_detail::TranslateNative(window, event);
}

// A lost display closes the game as a stop signal does: once, through the
// first window's close request, so the game ends through its shut-down.
bool gDisplayLostDelivered = false;

void DeliverDisplayLost(Backend* backend) {
  if (gDisplayLostDelivered || !backend->DisplayLost()) return;
  Window* window = window_detail::FirstWindow();
  if (!window) return;
  gDisplayLostDelivered = true;
  DebugOutput("Display: the connection to the display is lost: the game is closing\n");
  NativeEvent event;
  event.kind = NativeEventKind::kCloseRequest;
  window_detail::TranslateNative(window, event);
}

}  // namespace

bool WindowDisplayLost() { return window_detail::SdlBackend()->DisplayLost(); }

void WindowCatchStopSignals() { SignalsInstall(); }

bool WindowStopSignalReceived() { return SignalsStopReceived(); }

bool WindowSetBackend(WindowBackend backend) {
  Backend* chosen = backend == WindowBackend::kSdl ? window_detail::SdlBackend()
                                                   : window_detail::HeadlessBackend();
  if (!chosen->Start()) {
    gBackend = window_detail::HeadlessBackend();
    gBackendKind = WindowBackend::kHeadless;
    return false;
  }
  gBackend = chosen;
  gBackendKind = backend;
  return true;
}

WindowBackend WindowGetBackend() { return gBackendKind; }

void WindowShutdown() {
  // A stop signal that came while the game was closing has nothing more to
  // do; the log still names it.
  LogStopSignals(SignalsTakeStops(), "the game is closing already");
  while (!gWindows.empty()) WindowDestroy(gWindows.front());
  WindowClearQueue();
  CurrentBackend()->Stop();
  gBackend = window_detail::HeadlessBackend();
  gBackendKind = WindowBackend::kHeadless;
}

Window* WindowCreate(const char* title, int width, int height, WindowProc proc) {
  if (!proc) return nullptr;
  Window* window = new Window;
  window->proc = proc;
  window->state.title = title ? title : "";
  window->state.clientWidth = width;
  window->state.clientHeight = height;
  if (!CurrentBackend()->Create(window, window->state.title.c_str(), width, height)) {
    delete window;
    return nullptr;
  }
  gWindows.push_back(window);
  if (WindowSend(window, MessageKind::kCreate, 0, 0) == -1) {
    gWindows.erase(std::find(gWindows.begin(), gWindows.end(), window));
    CurrentBackend()->Destroy(window);
    delete window;
    return nullptr;
  }
  return window;
}

void WindowDestroy(Window* window) {
  if (!WindowIsAlive(window)) return;
  WindowSend(window, MessageKind::kDestroy, 0, 0);
  gWindows.erase(std::find(gWindows.begin(), gWindows.end(), window));
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gQueue.erase(std::remove_if(gQueue.begin(), gQueue.end(),
                                [window](const Message& m) { return m.window == window; }),
                 gQueue.end());
  }
  CurrentBackend()->Destroy(window);
  delete window;
}

bool WindowIsAlive(const Window* window) {
  return window && std::find(gWindows.begin(), gWindows.end(), window) != gWindows.end();
}

void WindowShow(Window* window, ShowMode mode) {
  if (!WindowIsAlive(window)) return;
  if (mode == ShowMode::kRestore) {
    if (window->state.mode != ShowMode::kMinimize) return;
    mode = window->shownBeforeMinimize;
  }
  if (window->state.mode == mode) return;
  CurrentBackend()->ApplyShow(window, mode);
  ModeChanged(window, mode);
}

void WindowCentre(Window* window, int clientWidth, int clientHeight) {
  if (!WindowIsAlive(window)) return;
  CurrentBackend()->Centre(window, clientWidth, clientHeight);
  window->state.clientWidth = clientWidth;
  window->state.clientHeight = clientHeight;
  window->state.centred = true;
}

void WindowSetTitle(Window* window, const char* title) {
  if (!WindowIsAlive(window)) return;
  window->state.title = title ? title : "";
  CurrentBackend()->SetTitle(window, window->state.title.c_str());
}

void WindowSetTopmost(Window* window, bool topmost) {
  if (!WindowIsAlive(window)) return;
  window->state.topmost = topmost;
  CurrentBackend()->SetTopmost(window, topmost);
}

void WindowSetFocus(Window* window) {
  if (WindowIsAlive(window)) CurrentBackend()->Focus(window);
}

namespace {
bool gPointerShown = true;
}

void WindowShowPointer(bool on) {
  gPointerShown = on;
  CurrentBackend()->ShowPointer(on);
}

bool WindowPointerShown() { return gPointerShown; }

void WindowRepaint(Window* window) { WindowSend(window, MessageKind::kPaint, 0, 0); }

WindowState WindowGetState(const Window* window) {
  return WindowIsAlive(window) ? window->state : WindowState{};
}

void* WindowNativeHandle(Window* window) { return WindowIsAlive(window) ? window->native : nullptr; }

void WindowPaintPicture(Window* window, const uint32_t* pixels, int width, int height) {
  if (!WindowIsAlive(window)) return;
  if (width <= 0 || height <= 0) pixels = nullptr;
  CurrentBackend()->Paint(window, pixels, width, height);
}

bool WindowPost(Window* window, MessageKind kind, uint64_t wparam, int64_t lparam) {
  if (!window) return false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gQueue.push_back(Message{window, kind, wparam, lparam});
  }
  gQueued.notify_all();
  return true;
}

void WindowPostQuit(int exitCode) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gQueue.push_back(Message{nullptr, MessageKind::kQuit, static_cast<uint64_t>(exitCode), 0});
  }
  gQueued.notify_all();
}

bool WindowGetMessage(Message* message) {
  for (;;) {
    Backend* backend = CurrentBackend();
    Pump(backend);
    {
      std::unique_lock<std::mutex> lock(gMutex);
      if (!gQueue.empty()) {
        *message = gQueue.front();
        gQueue.pop_front();
        return message->kind != MessageKind::kQuit;
      }
      if (!backend->HasNativeEvents()) {
        // Woken now and then to look for a caught stop signal.
        gQueued.wait_for(lock, std::chrono::milliseconds(100), [] { return !gQueue.empty(); });
        continue;
      }
    }
    backend->WaitNative(10);
  }
}

bool WindowPeekMessage(Message* message) {
  Pump(CurrentBackend());
  std::lock_guard<std::mutex> lock(gMutex);
  if (gQueue.empty()) return false;
  *message = gQueue.front();
  return true;
}

int64_t WindowDispatch(const Message& message) {
  if (message.kind == MessageKind::kQuit) return 0;
  return WindowSend(message.window, message.kind, message.wparam, message.lparam);
}

int64_t WindowSend(Window* window, MessageKind kind, uint64_t wparam, int64_t lparam) {
  if (!WindowIsAlive(window)) return 0;
  return window->proc(window, kind, wparam, lparam);
}

int64_t WindowDefaultProc(Window* window, MessageKind kind, uint64_t wparam, int64_t lparam) {
  if (kind == MessageKind::kClose) WindowDestroy(window);
  return 0;
}

void WindowClearQueue() {
  std::lock_guard<std::mutex> lock(gMutex);
  gQueue.clear();
}

void WindowInjectNative(Window* window, const NativeEvent& event) {
  if (WindowIsAlive(window)) CurrentBackend()->Inject(window, event);
}

}  // namespace platform
