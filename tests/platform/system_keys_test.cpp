// The machine's keyboard on an X server of the test's own (Xvfb), pressed
// through the server's test extension as a keyboard would: the presses
// count whatever window has the focus and however long nobody read them.
#include "platform/system_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/keys.h"
#include "tests/x_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef KeyPress  // the game's, not X's event type

namespace {

// Another program's window with the focus, and the keyboard that presses.
class OtherClient {
 public:
  explicit OtherClient(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (!x_) return;
    window_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(x_, window_);
    XSync(x_, False);
    XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
    XSync(x_, False);
  }
  ~OtherClient() {
    if (x_) XCloseDisplay(x_);
  }
  bool ok() const { return x_ != nullptr; }
  void Press(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(x_, sym);
    XTestFakeKeyEvent(x_, code, True, CurrentTime);
    XTestFakeKeyEvent(x_, code, False, CurrentTime);
    XSync(x_, False);
  }
  Window focus() {
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(x_, &focused, &revert);
    return focused;
  }
  Window window() const { return window_; }

 private:
  Display* x_;
  Window window_ = 0;
};

// Reads until the expected presses came (the server sends them on its own
// time), at most a few seconds; returns what it counted.
int CountUntil(platform::SystemKeySource& keys, int key, int expected) {
  int counted = 0;
  for (int i = 0; i < 400 && counted < expected; ++i) {
    counted += keys.TakePresses(key);
    if (counted < expected) usleep(10000);
  }
  return counted + keys.TakePresses(key);
}

TEST(SystemKeys, TheXDisplayCountsEveryPressWhateverWindowHasTheFocus) {
  if (!XServer::Available()) GTEST_SKIP() << "needs Xvfb";
  XServer server({}, "640x480x24");
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  auto keys = platform::OpenX11KeySource(server.Display().c_str());
  ASSERT_NE(keys, nullptr);
  OtherClient other(server.Display());
  ASSERT_TRUE(other.ok());
  ASSERT_EQ(other.focus(), other.window());
  platform::KeyResetAll();

  // Two coins with another program's window focused.
  other.Press(XK_c);
  other.Press(XK_c);
  EXPECT_EQ(CountUntil(*keys, 'C', 2), 2);
  // Three coins while nobody reads (the game held up): each one counts.
  for (int i = 0; i < 3; ++i) other.Press(XK_c);
  usleep(200000);
  EXPECT_EQ(CountUntil(*keys, 'C', 3), 3);
  // Other keys are not the coin key; an input script's presses count
  // beside the keyboard's, and a press the game's window passed to the key
  // table (a real key, which the display already counted) does not.
  other.Press(XK_s);
  platform::KeyNoteScripted('C', true);
  platform::KeyNoteScripted('C', false);
  platform::KeyPress('C');
  EXPECT_EQ(CountUntil(*keys, 'C', 1), 1);
  EXPECT_EQ(CountUntil(*keys, 'S', 1), 1);
  platform::KeyResetAll();
}

TEST(SystemKeys, NoDisplayGivesNoSource) {
  EXPECT_EQ(platform::OpenX11KeySource("/nonexistent:99"), nullptr);
  // Without a window on an X display the key table is the source.
  platform::KeyResetAll();
  auto keys = platform::OpenSystemKeySource();
  ASSERT_NE(keys, nullptr);
  platform::KeyPress('C');
  platform::KeyPress('C');
  EXPECT_EQ(keys->TakePresses('C'), 2);
}

}  // namespace
