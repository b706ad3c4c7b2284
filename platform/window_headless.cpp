// The headless window backend: no window exists; the window record keeps
// the state a real window would have, and injected native events become
// messages at once.
#include "platform/window_backend.h"

namespace platform::window_detail {
namespace {

class HeadlessWindows : public Backend {
 public:
  bool Start() override { return true; }
  void Stop() override {}
  bool Create(Window*, const char*, int, int) override { return true; }
  void Destroy(Window*) override {}
  void ApplyShow(Window*, ShowMode) override {}
  void Centre(Window*, int, int) override {}
  void SetTitle(Window*, const char*) override {}
  void SetTopmost(Window*, bool) override {}
  void Focus(Window*) override {}
  void ShowPointer(bool) override {}
  void Paint(Window*, const uint32_t*, int, int) override {}
  void ClientSize(Window* window, int* width, int* height) override {
    *width = window->state.clientWidth;
    *height = window->state.clientHeight;
  }
  void Inject(Window* window, const NativeEvent& event) override { TranslateNative(window, event); }
  void Pump() override {}
  bool HasNativeEvents() const override { return false; }
  void WaitNative(int) override {}
};

}  // namespace

Backend* HeadlessBackend() {
  static HeadlessWindows backend;
  return &backend;
}

}  // namespace platform::window_detail
