#include "platform/system_keys.h"

#include <SDL.h>

#include <array>
#include <cstring>

#include "platform/debug_output.h"
#include "platform/keys.h"

// After the game's own headers: X's names (KeyPress, KeyCode) are macros
// and types of its own.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace platform {
namespace {

class KeyTable : public SystemKeySource {
 public:
  int TakePresses(int key) override { return KeyTakePresses(key); }
  const char* Name() const override { return "the game window's keys"; }
};

// The X keysym of the virtual keys the game counts this way (letters and
// digits); 0 for the others.
KeySym SymOf(int key) {
  if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
  if (key >= '0' && key <= '9') return XK_0 + (key - '0');
  return 0;
}

// A lost connection of the key source, never closed.
Display* gLostDisplay = nullptr;

class X11Keys : public SystemKeySource {
 public:
  X11Keys(Display* display, int opcode) : display_(display), opcode_(opcode) {
    // A lost connection would end the process from inside Xlib; here it
    // only stops the reads (the game's own window ends the game through its
    // shut-down), and the key table's presses still count.
    XSetIOErrorExitHandler(display_, [](Display*, void* keys) { static_cast<X11Keys*>(keys)->lost_ = true; }, this);
  }
  ~X11Keys() override {
    // Closing a connection that is lost waits inside Xlib for good: it is
    // left as it is, held where the process still knows it.
    if (lost_) {
      gLostDisplay = display_;
      return;
    }
    XCloseDisplay(display_);
  }

  // The keyboard's presses and an input script's (which the display never
  // sees; the game's window gets them as events).
  int TakePresses(int key) override {
    if (lost_) return KeyTakePresses(key);
    Drain();
    int presses = KeyTakeScriptedPresses(key);
    const KeySym sym = SymOf(key);
    const ::KeyCode code = sym ? XKeysymToKeycode(display_, sym) : 0;
    if (code == 0) return presses;
    presses += presses_[code];
    presses_[code] = 0;
    return presses;
  }

  const char* Name() const override { return "the X display's raw key events"; }

 private:
  // Takes every event the server has sent since the last read: a press is a
  // key going down from up (the server's auto-repeat is no press).
  void Drain() {
    while (!lost_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != opcode_ || !XGetEventData(display_, cookie))
        continue;
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      const int code = raw->detail;
      if (code >= 0 && code < int(down_.size())) {
        if (cookie->evtype == XI_RawKeyPress && !down_[code]) {
          down_[code] = true;
          ++presses_[code];
        } else if (cookie->evtype == XI_RawKeyRelease) {
          down_[code] = false;
        }
      }
      XFreeEventData(display_, cookie);
    }
  }

  Display* display_;
  int opcode_;
  bool lost_ = false;
  std::array<bool, 256> down_{};
  std::array<int, 256> presses_{};
};

}  // namespace

std::unique_ptr<SystemKeySource> KeyTableSource() { return std::make_unique<KeyTable>(); }

std::unique_ptr<SystemKeySource> OpenX11KeySource(const char* name) {
  Display* display = XOpenDisplay(name);
  if (!display) return nullptr;
  int opcode = 0, firstEvent = 0, firstError = 0;
  // Raw events reach a client whatever window has the focus from version 2.1
  // of the input extension on.
  int major = 2, minor = 1;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) ||
      XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
    XCloseDisplay(display);
    return nullptr;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  // The master keyboard's raw events: one per press, whichever keyboard
  // (or the test extension) made it.
  XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
  return std::make_unique<X11Keys>(display, opcode);
}

std::unique_ptr<SystemKeySource> OpenSystemKeySource() {
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  if (driver && std::strcmp(driver, "x11") == 0) {
    if (auto x11 = OpenX11KeySource(nullptr)) return x11;
    DebugOutput("Keys: the X display gives no raw key events: the coin key counts only while the game's window has "
                "the focus\n");
  }
  return KeyTableSource();
}

}  // namespace platform
