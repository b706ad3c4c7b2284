// A page of the front end: every front-end, operator and in-race screen is
// one static record of five handlers and a name. Any handler may be null.
#pragma once

struct UiPage {
  void (*init)();    // the page becomes current: creates its widgets
  void (*exit)();    // before its widgets are destroyed
  void (*update)();  // every UI update while the page is at least partly visible
  void (*shown)();   // once, when the fade-in reaches 1
  void (*hidden)();  // once, when the fade-out has reached 0
  const char* name;  // informative only
};
