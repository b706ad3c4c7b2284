// The game's window on an X server of a test's own. Include it after the
// other headers: X's names (None, Bool, Status, ButtonPress) are macros.
#pragma once

#include <X11/Xlib.h>

#include <string>

// The game's window on an X server, found by its title.
inline Window FindGameWindow(Display* display, Window under) {
  char* name = nullptr;
  if (XFetchName(display, under, &name) && name) {
    const bool found = std::string(name) == "Blazecore";
    XFree(name);
    if (found) return under;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = FindGameWindow(display, children[i]);
  if (children) XFree(children);
  return found;
}

