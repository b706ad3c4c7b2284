// The keyboard as the whole machine sees it, whichever window has the
// focus: the coin thread counts the coin key here, since a coin is money
// however the screen stands (another window focused, the game's window
// hidden, the game held up while the coins came).
//
// On an X display the presses come from the server's raw key events, read
// on a display connection of the source's own: they reach it whatever
// window has the focus, and wait in that connection while the game is held
// up, so every press counts when it goes on; an input script's presses,
// which the display never sees, count beside them. Elsewhere (no display,
// a console without a display server, whose input reaches the game whatever
// it shows) the game's own key table (platform/keys.h) is the source, which
// counts every press its events bring.
//
// A source is read by one thread at a time.
#pragma once

#include <memory>

namespace platform {

class SystemKeySource {
 public:
  virtual ~SystemKeySource() = default;
  // Presses of the key (a virtual-key code, platform/keys.h) since the last
  // call, each one; a key held down is one press.
  virtual int TakePresses(int key) = 0;
  // What the source is, for the log.
  virtual const char* Name() const = 0;
};

// The game's own key table as a source.
std::unique_ptr<SystemKeySource> KeyTableSource();
// The raw key events of the X display (null: the one of DISPLAY); null when
// it cannot be opened or has no raw key events.
std::unique_ptr<SystemKeySource> OpenX11KeySource(const char* display);
// The source for this run: the X display's while the game's window is on
// an X display, else the key table.
std::unique_ptr<SystemKeySource> OpenSystemKeySource();

}  // namespace platform
