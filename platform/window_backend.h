// Inside the window piece: what a window backend provides, and the window
// record both backends share. Only platform/window*.cpp include this.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace platform {

struct Window {
  WindowProc proc = nullptr;
  WindowState state;
  ShowMode shownBeforeMinimize = ShowMode::kNormal;
  void* native = nullptr;
  uint32_t nativeId = 0;
  // Where the window was before it was sized to the screen, to put it back.
  bool windowedSaved = false;
  int windowedX = 0, windowedY = 0, windowedWidth = 0, windowedHeight = 0;
};

namespace window_detail {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  virtual bool Create(Window* window, const char* title, int width, int height) = 0;
  virtual void Destroy(Window* window) = 0;
  virtual void ApplyShow(Window* window, ShowMode mode) = 0;
  virtual void Centre(Window* window, int clientWidth, int clientHeight) = 0;
  virtual void SetTitle(Window* window, const char* title) = 0;
  virtual void SetTopmost(Window* window, bool topmost) = 0;
  virtual void Focus(Window* window) = 0;
  // Shows or hides the system's mouse pointer over the game's windows.
  virtual void ShowPointer(bool on) = 0;
  virtual void Paint(Window* window, const uint32_t* pixels, int width, int height) = 0;
  // The client size the system reports now.
  virtual void ClientSize(Window* window, int* width, int* height) = 0;
  virtual void Inject(Window* window, const NativeEvent& event) = 0;
  // Moves waiting native events into the message queue without waiting.
  virtual void Pump() = 0;
  // Whether native events can arrive while the queue is empty: then the
  // queue waits in WaitNative rather than only for posted messages.
  virtual bool HasNativeEvents() const = 0;
  virtual void WaitNative(int milliseconds) = 0;
  // True once the connection to the display is lost (the X server went):
  // the game is to close, and the display is not used any more.
  virtual bool DisplayLost() const { return false; }
};

Backend* SdlBackend();
Backend* HeadlessBackend();

// Turns a native event into the window's messages (the same rules for both
// backends) and feeds the key state.
void TranslateNative(Window* window, const NativeEvent& event);
// The live window with the backend's native id, or nullptr.
Window* FindByNativeId(uint32_t id);
// The first live window (where a system-wide quit request goes).
Window* FirstWindow();

}  // namespace window_detail
}  // namespace platform
