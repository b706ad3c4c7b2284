// The game window and its message queue.
//
// The game runs inside a window procedure: everything the windowing system
// reports (close, focus, size, keys, text, repaint) arrives as a Message in
// one queue, which the game's message pump reads with WindowGetMessage /
// WindowPeekMessage and hands to the procedure with WindowDispatch. Posted
// messages (WindowPost, from any thread) join the same queue in order.
//
// Two backends behind this header, chosen once at start (WindowSetBackend):
//  - SDL: a real 640x480 window; maximised means desktop full screen (the
//    device scales its 640x480 frame to it). SDL events become messages:
//    window close -> Close; focus gained -> Activate(active), SetFocus;
//    focus lost -> Activate(inactive), KillFocus; key down -> KeyDown (or
//    SysKeyDown for Alt, F10 and keys pressed with Alt), plus Char for the
//    text typed and for Enter, Backspace, Esc, Tab and the extended keys; minimise / restore / maximise -> Size; expose -> Paint.
//    A window shown again from minimised (or unmapped) is activated, as a
//    restore activates a window: it asks for the input focus and gets
//    Activate(active), SetFocus after its Size.
//  - headless: no window at all; messages come only from WindowPost and
//    WindowInjectNative. Used by tests and by --headless.
// Both backends turn a native event into messages by the same rules, so a
// procedure sees the same messages whichever backend runs.
//
// Key events also feed the asynchronous key state (platform/keys.h).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct Window;

enum class MessageKind : uint16_t {
  kNone,
  kCreate,      // sent by WindowCreate before it returns
  kDestroy,     // sent by WindowDestroy
  kMove,
  kSize,        // wparam: kSize*; lparam: client width | height << 16
  kActivate,    // wparam: kActivateInactive / kActivateActive
  kSetFocus,
  kKillFocus,
  kCancelMode,
  kPaint,
  kClose,       // the user or the system asks the window to close
  kKeyDown,     // wparam: virtual-key code; lparam: repeat count 1, scan code in
                // bits 16-23 (platform/keys.h), bit 30 when auto-repeat
  kChar,        // wparam: character (Latin-1, or 0xE0 for the extended keys);
                // lparam as for kKeyDown
  kSysKeyDown,  // as kKeyDown, for Alt, F10 and keys pressed with Alt
  kSysCommand,  // wparam: kSysCommand*
  kUser,        // the game's own start message
  kUserPlusOne,
  kQuit,        // wparam: the exit code; never dispatched
};

constexpr uint64_t kSizeRestored = 0;
constexpr uint64_t kSizeMinimized = 1;
constexpr uint64_t kSizeMaximized = 2;
constexpr uint64_t kActivateInactive = 0;
constexpr uint64_t kActivateActive = 1;
constexpr uint64_t kSysCommandScreenSave = 0xF140;
constexpr int64_t kKeyRepeatBit = int64_t{1} << 30;

struct Message {
  Window* window = nullptr;
  MessageKind kind = MessageKind::kNone;
  uint64_t wparam = 0;
  int64_t lparam = 0;
};

// The window procedure. Its result for kCreate: -1 refuses the creation.
using WindowProc = int64_t (*)(Window* window, MessageKind kind, uint64_t wparam, int64_t lparam);

enum class WindowBackend { kSdl, kHeadless };
// Chooses the backend before any window exists; false (and headless kept)
// when SDL video cannot start, or when it could only start on a driver that
// shows nothing (SDL's offscreen or dummy driver) that SDL_VIDEODRIVER did
// not ask for; the debugger output says why.
bool WindowSetBackend(WindowBackend backend);
WindowBackend WindowGetBackend();
// Ends the backend at program exit (SDL video and its system connections);
// headless again afterwards.
void WindowShutdown();
// From now on the signals table's stop signals (SIGTERM, Ctrl-C's SIGINT,
// SIGHUP and the others of platform/signals.h) are a close request to the
// first window, delivered by the next message pump, which logs each one:
// the game ends through its normal shut-down, with or without a display, in
// every window state. The table's other signals are ignored (a write to a
// closed pipe or past the file-size limit returns its error). Called once,
// at the program's start, before anything is written and before the
// backend starts, so the system libraries keep these handlers.
void WindowCatchStopSignals();
// True once a stop signal has come, delivered or not: the program is to
// end, not to run itself again.
bool WindowStopSignalReceived();
// True once the display the SDL backend showed the game on is lost (the X
// server went away), for the rest of the program: the next message pump
// made a close request to the first window of it, so the game ends through
// its normal shut-down, which then no longer draws on the display.
bool WindowDisplayLost();

// Creates the window (hidden), sends kCreate to proc and returns the window,
// or nullptr when the backend cannot make one or kCreate returned -1.
Window* WindowCreate(const char* title, int width, int height, WindowProc proc);
// Sends kDestroy, then frees the window; its queued messages are dropped.
void WindowDestroy(Window* window);
bool WindowIsAlive(const Window* window);

enum class ShowMode { kHidden, kMaximize, kNormal, kMinimize, kRestore };
// Shows the window in the mode; a change of mode queues the kSize message
// the windowing system reports for it.
void WindowShow(Window* window, ShowMode mode);
// Places the window centred on the desktop with a client area of the size.
void WindowCentre(Window* window, int clientWidth, int clientHeight);
void WindowSetTitle(Window* window, const char* title);
// Keeps the window above every other (message boxes lift it off first).
void WindowSetTopmost(Window* window, bool topmost);
void WindowSetFocus(Window* window);
// Shows or hides the system's mouse pointer over the game's windows (the
// game draws its own); WindowPointerShown answers the last request.
void WindowShowPointer(bool on);
bool WindowPointerShown();
// Sends kPaint to the procedure now.
void WindowRepaint(Window* window);

// What the window looks like now (tests, and the device's presentation).
struct WindowState {
  ShowMode mode = ShowMode::kHidden;
  int clientWidth = 0;
  int clientHeight = 0;
  bool centred = false;
  bool topmost = false;
  std::string title;
};
WindowState WindowGetState(const Window* window);

// The native window for presentation (an SDL_Window*), nullptr when headless.
void* WindowNativeHandle(Window* window);

// Draws a picture of 0x00RRGGBB pixels centred in the client area (position
// clamped at 0) over black; nullptr pixels paint the client area black.
// Headless: nothing is drawn.
void WindowPaintPicture(Window* window, const uint32_t* pixels, int width, int height);

// Queues a message for the window (any thread). False for a dead window.
bool WindowPost(Window* window, MessageKind kind, uint64_t wparam, int64_t lparam);
// Queues kQuit with the exit code.
void WindowPostQuit(int exitCode);
// Takes the next message, waiting for one. False when it is kQuit.
bool WindowGetMessage(Message* message);
// Whether a message is waiting; copies it without taking it.
bool WindowPeekMessage(Message* message);
// Calls the procedure of the message's window; 0 for a dead window.
int64_t WindowDispatch(const Message& message);
// Calls the window's procedure now, bypassing the queue.
int64_t WindowSend(Window* window, MessageKind kind, uint64_t wparam, int64_t lparam);
// What the system does with a message the procedure does not handle itself.
int64_t WindowDefaultProc(Window* window, MessageKind kind, uint64_t wparam, int64_t lparam);
// Drops every queued message (tests).
void WindowClearQueue();

// An event as the windowing system reports it. The SDL backend gets these
// from SDL; tests (and scripted input) inject them. Injection into the SDL
// backend goes through SDL's own event queue.
enum class NativeEventKind {
  kCloseRequest,
  kFocusGained,
  kFocusLost,
  kKeyDown,  // key: virtual-key code; repeat
  kKeyUp,
  kText,     // text: one character
  kMinimized,
  kRestored,
  kMaximized,
  kExposed,
  kMoved,
};
struct NativeEvent {
  NativeEventKind kind = NativeEventKind::kExposed;
  int key = 0;
  bool repeat = false;
  char text = 0;
};
void WindowInjectNative(Window* window, const NativeEvent& event);

}  // namespace platform
