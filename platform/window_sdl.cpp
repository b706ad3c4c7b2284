// The SDL window backend: one borderless SDL window per game window;
// maximised is desktop full screen. SDL's events are read on the window
// thread and become native events, then messages.
#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/debug_output.h"
#include "platform/keys.h"
#include "platform/window_backend.h"

// Last: the X headers' macros (None, Bool, Status) would reach the headers
// above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform::window_detail {
namespace {

struct KeyPair {
  SDL_Keycode sdl;
  int key;
};

// SDL key codes and the virtual-key codes the game uses for them; letters
// and digits are mapped by range below.
constexpr KeyPair kKeys[] = {
    {SDLK_BACKSPACE, kKeyBack},   {SDLK_TAB, kKeyTab},         {SDLK_RETURN, kKeyReturn},
    {SDLK_KP_ENTER, kKeyReturn},  {SDLK_LSHIFT, kKeyShift},    {SDLK_RSHIFT, kKeyShift},
    {SDLK_LCTRL, kKeyControl},    {SDLK_RCTRL, kKeyControl},   {SDLK_LALT, kKeyMenu},
    {SDLK_RALT, kKeyMenu},        {SDLK_PAUSE, kKeyPause},     {SDLK_CAPSLOCK, kKeyCapital},
    {SDLK_ESCAPE, kKeyEscape},    {SDLK_SPACE, kKeySpace},     {SDLK_PAGEUP, kKeyPrior},
    {SDLK_PAGEDOWN, kKeyNext},    {SDLK_END, kKeyEnd},         {SDLK_HOME, kKeyHome},
    {SDLK_LEFT, kKeyLeft},        {SDLK_UP, kKeyUp},           {SDLK_RIGHT, kKeyRight},
    {SDLK_DOWN, kKeyDown},        {SDLK_INSERT, kKeyInsert},   {SDLK_DELETE, kKeyDelete},
    {SDLK_KP_0, kKeyNumpad0},     {SDLK_KP_1, kKeyNumpad0 + 1}, {SDLK_KP_2, kKeyNumpad0 + 2},
    {SDLK_KP_3, kKeyNumpad0 + 3}, {SDLK_KP_4, kKeyNumpad0 + 4}, {SDLK_KP_5, kKeyNumpad0 + 5},
    {SDLK_KP_6, kKeyNumpad0 + 6}, {SDLK_KP_7, kKeyNumpad0 + 7}, {SDLK_KP_8, kKeyNumpad0 + 8},
    {SDLK_KP_9, kKeyNumpad0 + 9}, {SDLK_KP_MULTIPLY, kKeyMultiply}, {SDLK_KP_PLUS, kKeyAdd},
    {SDLK_KP_MINUS, kKeySubtract}, {SDLK_KP_PERIOD, kKeyDecimal}, {SDLK_KP_DIVIDE, kKeyDivide},
    {SDLK_F1, kKeyF1},            {SDLK_F2, kKeyF1 + 1},       {SDLK_F3, kKeyF1 + 2},
    {SDLK_F4, kKeyF1 + 3},        {SDLK_F5, kKeyF1 + 4},       {SDLK_F6, kKeyF1 + 5},
    {SDLK_F7, kKeyF1 + 6},        {SDLK_F8, kKeyF1 + 7},       {SDLK_F9, kKeyF1 + 8},
    {SDLK_F10, kKeyF1 + 9},       {SDLK_F11, kKeyF1 + 10},     {SDLK_F12, kKeyF1 + 11},
    {SDLK_SEMICOLON, 0xBA},       {SDLK_EQUALS, 0xBB},         {SDLK_COMMA, 0xBC},
    {SDLK_MINUS, 0xBD},           {SDLK_PERIOD, 0xBE},         {SDLK_SLASH, 0xBF},
    {SDLK_BACKQUOTE, 0xC0},       {SDLK_LEFTBRACKET, 0xDB},    {SDLK_BACKSLASH, 0xDC},
    {SDLK_RIGHTBRACKET, 0xDD},    {SDLK_QUOTE, 0xDE},
};

int KeyFromSdl(SDL_Keycode sdl) {
  if (sdl >= SDLK_a && sdl <= SDLK_z) return 'A' + (sdl - SDLK_a);
  if (sdl >= SDLK_0 && sdl <= SDLK_9) return '0' + (sdl - SDLK_0);
  for (const KeyPair& pair : kKeys)
    if (pair.sdl == sdl) return pair.key;
  return 0;
}

SDL_Keycode SdlFromKey(int key) {
  if (key >= 'A' && key <= 'Z') return SDLK_a + (key - 'A');
  if (key >= '0' && key <= '9') return SDLK_0 + (key - '0');
  for (const KeyPair& pair : kKeys)
    if (pair.key == key) return pair.sdl;
  return SDLK_UNKNOWN;
}

SDL_Window* Native(Window* window) { return static_cast<SDL_Window*>(window->native); }

// Latin-1 characters of UTF-8 text; others are dropped.
void TranslateText(Window* window, const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    unsigned code = 0;
    if (*p < 0x80) {
      code = *p++;
    } else if ((*p & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
      code = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
      p += 2;
    } else {
      ++p;
      while ((*p & 0xC0) == 0x80) ++p;
      continue;
    }
    if (code >= 0x20 && code < 0x100 && code != 0x7F) {
      NativeEvent event;
      event.kind = NativeEventKind::kText;
      event.text = static_cast<char>(code);
      TranslateNative(window, event);
    }
  }
}

void TranslateEvent(const SDL_Event& e) {
  NativeEvent event;
  Window* window = nullptr;
  switch (e.type) {
    case SDL_QUIT:
      window = FirstWindow();
      event.kind = NativeEventKind::kCloseRequest;
      break;
    case SDL_WINDOWEVENT:
      window = FindByNativeId(e.window.windowID);
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: event.kind = NativeEventKind::kCloseRequest; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: event.kind = NativeEventKind::kFocusGained; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: event.kind = NativeEventKind::kFocusLost; break;
        case SDL_WINDOWEVENT_MINIMIZED: event.kind = NativeEventKind::kMinimized; break;
        // Mapped again (without a window manager, by whoever unmapped it)
        // is a restore as well.
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: event.kind = NativeEventKind::kRestored; break;
        case SDL_WINDOWEVENT_MAXIMIZED: event.kind = NativeEventKind::kMaximized; break;
        case SDL_WINDOWEVENT_EXPOSED: event.kind = NativeEventKind::kExposed; break;
        case SDL_WINDOWEVENT_MOVED: event.kind = NativeEventKind::kMoved; break;
        default: return;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      window = FindByNativeId(e.key.windowID);
      if (!window) window = FirstWindow();
      event.kind = e.type == SDL_KEYDOWN ? NativeEventKind::kKeyDown : NativeEventKind::kKeyUp;
      event.key = KeyFromSdl(e.key.keysym.sym);
      event.repeat = e.key.repeat != 0;
      if (event.key == 0) return;
      break;
    case SDL_TEXTINPUT:
      window = FindByNativeId(e.text.windowID);
      if (!window) window = FirstWindow();
      if (window) TranslateText(window, e.text.text);
      return;
    default:
      return;
  }
  if (window) TranslateNative(window, event);
}

// Set once the connection to the X server is lost; never cleared.
std::atomic<bool> gDisplayLost{false};

// Xlib's end of a lost connection: by default it ends the process with
// exit() wherever the loss was seen, inside a frame, past the game's
// shut-down. Here it only marks the display lost; Xlib then fails every
// later call on the connection, and the game closes through its shut-down.
void OnDisplayConnectionLost(Display*, void*) { gDisplayLost = true; }
// Xlib's report of the loss, which by default ends the process itself:
// here it only returns, so that the end above follows.
int OnDisplayIoError(Display*) {
  gDisplayLost = true;
  return 0;
}

// Whether SDL_VIDEODRIVER (a name or a comma-separated list) asks for the
// driver by name.
bool DriverAsked(const char* driver) {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (!asked) return false;
  const std::string list = asked;
  for (size_t at = 0; at <= list.size();) {
    const size_t end = std::min(list.find(',', at), list.size());
    if (strcasecmp(list.substr(at, end - at).c_str(), driver) == 0) return true;
    at = end + 1;
  }
  return false;
}

class SdlWindows : public Backend {
 public:
  bool Start() override {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // Ctrl-C and SIGTERM stay the game's (see WindowCatchStopSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A window's own surface is the X server's shared-memory image, not a
    // texture SDL would draw with an OpenGL renderer of its own: without a
    // graphics card that is Mesa drawing every picture a second time in
    // software. The device library takes a graphics card's renderer itself.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      DebugPrintf("Cannot start the SDL video: %s\n", SDL_GetError());
      return false;
    }
    // With no display answering, SDL takes a driver that shows nothing: a
    // cabinet would run on without picture or keys. Only a run that asked
    // for that driver gets it.
    const char* driver = SDL_GetCurrentVideoDriver();
    for (const char* blind : {"offscreen", "dummy"}) {
      if (driver && strcasecmp(driver, blind) == 0 && !DriverAsked(driver)) {
        DebugPrintf("Cannot start the SDL video: no display answered, and SDL's %s driver shows nothing\n", driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
      }
    }
    return true;
  }

  void Stop() override {
    // SDL's goodbye to a server that has gone waits for its answer forever:
    // what the connection held goes with the process.
    if (gDisplayLost) return;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }

  bool Create(Window* window, const char* title, int width, int height) override {
    if (gDisplayLost) return false;
    SDL_Window* sdl = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (!sdl) {
      DebugPrintf("Cannot create the game window: %s\n", SDL_GetError());
      return false;
    }
    window->native = sdl;
    window->nativeId = SDL_GetWindowID(sdl);
    // On X the connection the window lives on ends the game through its
    // shut-down when it is lost.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
      XSetIOErrorHandler(OnDisplayIoError);
      XSetIOErrorExitHandler(info.info.x11.display, OnDisplayConnectionLost, nullptr);
    }
    return true;
  }

  // Once the display is lost nothing more is asked of it (SDL would wait
  // for answers that never come).
  void Destroy(Window* window) override {
    if (window->native && !gDisplayLost) SDL_DestroyWindow(Native(window));
    window->native = nullptr;
  }

  bool DisplayLost() const override { return gDisplayLost; }

  void ApplyShow(Window* window, ShowMode mode) override {
    if (gDisplayLost) return;
    SDL_Window* sdl = Native(window);
    switch (mode) {
      case ShowMode::kHidden:
        SDL_HideWindow(sdl);
        break;
      case ShowMode::kMaximize: {
        SDL_ShowWindow(sdl);
        SDL_RestoreWindow(sdl);
        // Full screen is asked of the window manager; an X server without one
        // leaves the window as it was while the renderer takes the screen's
        // size, so only part of the picture would show. The borderless window
        // is therefore also moved and sized to cover its screen itself.
        if (!window->windowedSaved) {
          SDL_GetWindowPosition(sdl, &window->windowedX, &window->windowedY);
          SDL_GetWindowSize(sdl, &window->windowedWidth, &window->windowedHeight);
          window->windowedSaved = true;
        }
        SDL_Rect screen;
        const int display = SDL_GetWindowDisplayIndex(sdl);
        if (display >= 0 && SDL_GetDisplayBounds(display, &screen) == 0 && screen.w > 0 &&
            screen.h > 0) {
          SDL_SetWindowPosition(sdl, screen.x, screen.y);
          SDL_SetWindowSize(sdl, screen.w, screen.h);
        }
        SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        break;
      }
      case ShowMode::kNormal:
      case ShowMode::kRestore:
        SDL_SetWindowFullscreen(sdl, 0);
        if (window->windowedSaved) {
          SDL_SetWindowSize(sdl, window->windowedWidth, window->windowedHeight);
          SDL_SetWindowPosition(sdl, window->windowedX, window->windowedY);
          window->windowedSaved = false;
        }
        SDL_ShowWindow(sdl);
        SDL_RestoreWindow(sdl);
        break;
      case ShowMode::kMinimize:
        SDL_MinimizeWindow(sdl);
        break;
    }
  }

  void Centre(Window* window, int clientWidth, int clientHeight) override {
    if (gDisplayLost) return;
    SDL_Window* sdl = Native(window);
    SDL_SetWindowSize(sdl, clientWidth, clientHeight);
    SDL_SetWindowPosition(sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }

  void SetTitle(Window* window, const char* title) override {
    if (!gDisplayLost) SDL_SetWindowTitle(Native(window), title);
  }

  void SetTopmost(Window* window, bool topmost) override {
    if (!gDisplayLost) SDL_SetWindowAlwaysOnTop(Native(window), topmost ? SDL_TRUE : SDL_FALSE);
  }

  // Raised, and given the keyboard's input focus: without a window manager
  // nobody else gives it.
  void Focus(Window* window) override {
    if (gDisplayLost) return;
    SDL_RaiseWindow(Native(window));
    if (SDL_GetWindowFlags(Native(window)) & SDL_WINDOW_SHOWN) SDL_SetWindowInputFocus(Native(window));
  }
  void ShowPointer(bool on) override {
    if (!gDisplayLost) SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE);
  }

  void Paint(Window* window, const uint32_t* pixels, int width, int height) override {
    if (gDisplayLost) return;
    SDL_Surface* target = SDL_GetWindowSurface(Native(window));
    if (!target) return;
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    if (pixels) {
      SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
          const_cast<uint32_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_RGB888);
      if (picture) {
        SDL_Rect place{std::max(0, (target->w - width) / 2), std::max(0, (target->h - height) / 2),
                       width, height};
        SDL_BlitSurface(picture, nullptr, target, &place);
        SDL_FreeSurface(picture);
      }
    }
    SDL_UpdateWindowSurface(Native(window));
  }

  void ClientSize(Window* window, int* width, int* height) override {
    if (!gDisplayLost) SDL_GetWindowSize(Native(window), width, height);
  }

  void Inject(Window* window, const NativeEvent& event) override {
    SDL_Event e{};
    auto windowEvent = [&](Uint8 kind) {
      e.type = SDL_WINDOWEVENT;
      e.window.windowID = window->nativeId;
      e.window.event = kind;
    };
    switch (event.kind) {
      case NativeEventKind::kCloseRequest: windowEvent(SDL_WINDOWEVENT_CLOSE); break;
      case NativeEventKind::kFocusGained: windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); break;
      case NativeEventKind::kFocusLost: windowEvent(SDL_WINDOWEVENT_FOCUS_LOST); break;
      case NativeEventKind::kMinimized: windowEvent(SDL_WINDOWEVENT_MINIMIZED); break;
      case NativeEventKind::kRestored: windowEvent(SDL_WINDOWEVENT_RESTORED); break;
      case NativeEventKind::kMaximized: windowEvent(SDL_WINDOWEVENT_MAXIMIZED); break;
      case NativeEventKind::kExposed: windowEvent(SDL_WINDOWEVENT_EXPOSED); break;
      case NativeEventKind::kMoved: windowEvent(SDL_WINDOWEVENT_MOVED); break;
      case NativeEventKind::kKeyDown:
      case NativeEventKind::kKeyUp:
        e.type = event.kind == NativeEventKind::kKeyDown ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window->nativeId;
        e.key.state = event.kind == NativeEventKind::kKeyDown ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = event.repeat ? 1 : 0;
        e.key.keysym.sym = SdlFromKey(event.key);
        e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
        if (e.key.keysym.sym == SDLK_UNKNOWN) return;
        break;
      case NativeEventKind::kText:
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window->nativeId;
        e.text.text[0] = event.text;
        break;
    }
    SDL_PushEvent(&e);
  }

  void Pump() override {
    SDL_Event e;
    while (!gDisplayLost && SDL_PollEvent(&e)) TranslateEvent(e);
  }

  bool HasNativeEvents() const override { return true; }

  void WaitNative(int milliseconds) override {
    if (gDisplayLost)
      SDL_Delay(Uint32(milliseconds));
    else
      SDL_WaitEventTimeout(nullptr, milliseconds);
  }
};

}  // namespace

Backend* SdlBackend() {
  static SdlWindows backend;
  return &backend;
}

}  // namespace platform::window_detail
