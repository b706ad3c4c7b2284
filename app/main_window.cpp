/*
 * Runs the game window from creation to the exit code. CreateMainWindow goes through the start-up
 * steps and ends by posting kUser; the window procedure answers that by calling the installed game
 * main function and stays inside the call until the game is over. Messages pumped meanwhile enter
 * the procedure a second time, so its activation and close cases reach the running game through
 * shared flags and hooks. RegisterWindowClass has to come before CreateMainWindow, and the hooks
 * have to be set before kUser is handled.
 */
#include "app/main_window.h"

#include "kernel/display_list.h"

#include "app/command_line.h"
#include "app/display_select.h"
#include "engine/bmp_reader.h"
#include "engine/device/device_api.h"
#include "fs/file_api.h"

#include "gamedata/game_config.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/keyboard.h"
#include "platform/debug_output.h"
#include "platform/keys.h"
#include "platform/missing_service.h"
#include "sound/audio_front.h"

namespace {

// An entry of the window game hook service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "window game hook", name);
}

}  // namespace

platform::Window* gMainWindow = nullptr;
int gAppRunning = 1;
int gQuitExitCode = 0;
uint8_t gGameRunning = 0;
uint8_t gWindowClosing = 0;
Archive* gGameArchive = nullptr;

namespace {

using platform::MessageKind;
using platform::ShowMode;

constexpr char kWindowTitle[] = "Blazecore";
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kMessagesPerPump = 6;

WindowGameHooks gHooks;
uint32_t gLastKey = 0;
StartupPicture gStartupPicture;
// Null until RegisterWindowClass has run; CreateMainWindow fails without it.
platform::WindowProc gClassProc = nullptr;
// The game main function's result: a game that could not run ends the
// program with a failure exit code.
int gGameResult = 0;

// Takes and handles one message; false when it was the quit message.
bool HandleMessage(bool wait) {
  platform::Message message;
  // An empty queue gives true, because false is kept for the quit message alone.
  if (!wait && !platform::WindowPeekMessage(&message)) return true;
  if (!platform::WindowGetMessage(&message)) {
    // From here on PumpMessages returns 0 at once, so loops that check its result can unwind.
    gAppRunning = 0;
    gQuitExitCode = static_cast<int>(message.wparam);
    return false;
  }
  platform::WindowDispatch(message);
  return true;
}

void LoadStartupPicture() {
  // Emptied first, so that a failed read leaves no older picture behind.
  gStartupPicture = StartupPicture{};
  // Desktops here are never 8 bits per pixel, so the 8-bit picture and its
  // palette are not used.
  std::vector<uint8_t> pixels;
  N3D_BMPINFO info;
  uint8_t palette[256 * 4];
  uint32_t format = 0, size = 0;
  if (!N3D_ReadBmp("Data\\pleaseWait.bmp", &pixels, &info, palette, &format, &size)) return;
  gStartupPicture.width = info.width;
  gStartupPicture.height = info.height;
  gStartupPicture.pixels.resize(size_t(info.width) * size_t(info.height));
  // With a height of 480, output row 0 comes from stored row 479. Stored rows are taken as packed
  // without padding: 640 pixels of three bytes span 1920 bytes.
  for (int32_t y = 0; y < info.height; ++y) {
    // Rows are stored bottom-up.
    const uint8_t* row = pixels.data() + size_t(info.height - 1 - y) * info.width *
                                             (format == kBmpFormatPalette8 ? 1 : 3);
    uint32_t* out = gStartupPicture.pixels.data() + size_t(y) * info.width;
    for (int32_t x = 0; x < info.width; ++x) {
      // Palette entries are four bytes with red first, direct pixels three bytes with blue first,
      // hence the reversed indexes below.
      const uint8_t* rgb = format == kBmpFormatPalette8 ? palette + row[x] * 4 : nullptr;
      uint32_t r = rgb ? rgb[0] : row[x * 3 + 2];
      uint32_t g = rgb ? rgb[1] : row[x * 3 + 1];
      uint32_t b = rgb ? rgb[2] : row[x * 3 + 0];
      // Red 0x12, green 0x34 and blue 0x56 give 0x00123456.
      out[x] = r << 16 | g << 8 | b;
    }
  }
}

// While the window is inactive every wait of the game stops in the message
// pump; the log says when the game stops and when it goes on.
void SetInactive(uint8_t inactive) {
  // Losing activation and losing focus can both report the same change; it is logged once.
  if (gAppInactive == inactive) return;
  gAppInactive = inactive;
  platform::DebugOutput(inactive ? "The game window is inactive: the game waits until it is active again\n"
                                 : "The game window is active again\n");
}

void OnStartMessage(platform::Window* window) {
  // Stays 1 for the whole game, including the messages pumped from inside it; the activation and
  // focus cases test it.
  gGameRunning = 1;
  platform::WindowSetFocus(window);
  int result = Installed(gHooks.gameMain, "gameMain") ? gHooks.gameMain() : 0;
  gGameRunning = 0;
  // Stored before the window is destroyed, because kDestroy derives the exit code from it: a
  // result of 5 ends as 1, and 0 stays 0.
  gGameResult = result;
  // A missing hook leaves the result at 0, so it is tested separately; otherwise the window would
  // stay open with no game in it.
  if (result != 0 || gQuitPending || !Installed(gHooks.gameMain, "gameMain")) {
    platform::WindowPost(window, MessageKind::kClose, 0, 0);
    platform::WindowDestroy(window);
    // Each pointer is cleared only if it still names this window, so one that was set to another
    // window survives.
    if (gMainWindow == window) gMainWindow = nullptr;
    if (DisplayWindow() == window) SetDisplayWindow(nullptr);
  }
}

}  // namespace

void SetWindowGameHooks(const WindowGameHooks& hooks) { gHooks = hooks; }
const WindowGameHooks& GetWindowGameHooks() { return gHooks; }

int64_t MainWndProc(platform::Window* window, MessageKind kind, uint64_t wparam, int64_t lparam) {
  switch (kind) {
    case MessageKind::kCreate:
      LoadGameConfig();
      platform::WindowSetTitle(window, kWindowTitle);
      LoadStartupPicture();
      platform::WindowRepaint(window);
      return 0;
    case MessageKind::kDestroy:
      platform::WindowPostQuit(gGameResult != 0 ? 1 : 0);
      return 0;
    case MessageKind::kMove:
      return 0;
    case MessageKind::kSize:
      N3D_DeviceOnSize();
      if (wparam == platform::kSizeRestored) {
        platform::WindowShow(window, ShowMode::kRestore);
        platform::WindowRepaint(window);
      } else if (wparam == platform::kSizeMinimized) {
        platform::WindowShow(window, ShowMode::kMinimize);
      } else if (wparam == platform::kSizeMaximized) {
        platform::WindowShow(window, ShowMode::kMaximize);
        platform::WindowRepaint(window);
      }
      return 0;
    case MessageKind::kActivate:
      if (wparam == platform::kActivateInactive) {
        // Before the game runs, losing activation neither minimises the window nor marks it
        // inactive, so the start-up is not held up.
        if (gGameRunning) {
          if (!gWindowClosing) platform::WindowShow(window, ShowMode::kMinimize);
          SetInactive(1);
          N3D_DeviceOnActivate(false);
        }
      } else {
        // /NO_MAXIMIZE keeps the window at its own size on every activation.
        platform::WindowShow(window, gMaximizeWindow ? ShowMode::kMaximize : ShowMode::kRestore);
        if (gGameRunning) {
          SetInactive(0);
          N3D_DeviceOnActivate(true);
        }
      }
      return 0;
    case MessageKind::kSetFocus:
      if (gGameRunning) SetInactive(0);
      return 0;
    case MessageKind::kKillFocus:
    case MessageKind::kCancelMode:
      if (gGameRunning) SetInactive(1);
      return 0;
    case MessageKind::kPaint:
      if (!gStartupPicture.pixels.empty()) {
        platform::WindowPaintPicture(window, gStartupPicture.pixels.data(), gStartupPicture.width,
                                     gStartupPicture.height);
      } else {
        platform::WindowPaintPicture(window, nullptr, 0, 0);
      }
      return 0;
    case MessageKind::kClose:
      // Set before the hook runs, and it also releases a pump that waits on an inactive window.
      // The window is not destroyed here, since the game main function may still be running
      // further up the call chain; OnStartMessage destroys it after that returns.
      gWindowClosing = 1;
      if (Installed(gHooks.quitGame, "quitGame")) gHooks.quitGame();
      return 0;
    case MessageKind::kKeyDown:
      gLastKey = static_cast<uint32_t>(wparam);
      return 0;
    case MessageKind::kChar:
      KeyboardQueueChar(wparam, lparam);
      return 0;
    case MessageKind::kSysKeyDown:
      // These two keys neither become the last key nor reach the default handling.
      if (wparam == platform::kKeyMenu || wparam == platform::kKeyF10) return 0;
      gLastKey = static_cast<uint32_t>(wparam);
      return platform::WindowDefaultProc(window, kind, wparam, lparam);
    case MessageKind::kSysCommand:
      // Swallowed, so the default handling never sees the screen saver request.
      if (wparam == platform::kSysCommandScreenSave) return 0;
      return platform::WindowDefaultProc(window, kind, wparam, lparam);
    case MessageKind::kUser:
      OnStartMessage(window);
      return 0;
    case MessageKind::kUserPlusOne:
      return 0;
    default:
      return platform::WindowDefaultProc(window, kind, wparam, lparam);
  }
}

int PumpMessages() {
  if (!gAppRunning) return 0;
  // A close request (a stop signal among them) ends the wait: the game goes
  // on to its shut-down whether or not the window is active again.
  while (gAppInactive && !gWindowClosing) {
    if (!HandleMessage(true)) return 0;
  }
  platform::Message message;
  // The peek leaves the message in the queue for HandleMessage to take, so its waiting read finds
  // one ready. Of ten queued messages six are handled and four stay for the next call, which
  // bounds the work done per call.
  for (int i = 0; i < kMessagesPerPump && platform::WindowPeekMessage(&message); ++i) {
    if (!HandleMessage(true)) return 0;
  }
  return gAppRunning;
}

bool RegisterWindowClass(const ProgramInstance& instance) {
  gClassProc = MainWndProc;
  return true;
}

bool CreateMainWindow(const ProgramInstance& instance, int showCommand) {
  // A failure left from an earlier window would otherwise become this one's exit code.
  gGameResult = 0;
  if (!gClassProc) return false;
  platform::Window* window =
      platform::WindowCreate(kWindowTitle, kWindowWidth, kWindowHeight, gClassProc);
  if (!window) return false;
  gMainWindow = window;
  SetDisplayWindow(window);
  if (!gMaximizeWindow) platform::WindowCentre(window, kWindowWidth, kWindowHeight);
  platform::WindowShow(window, gMaximizeWindow ? ShowMode::kMaximize : ShowMode::kNormal);
  platform::WindowSetFocus(window);

  // Without the archive the game finds its files only as loose files.
  gGameArchive = ArchiveMount("Data\\Tyrovast.qzz", "");
  if (!OpenGameDb()) return false;

  platform::WindowSetFocus(window);
  if (!SelectDisplayDevice()) return false;

  platform::WindowSetTopmost(window, true);
  platform::WindowRepaint(window);
  InitAudioDefaults();
  platform::WindowRepaint(window);
  // Dropped before the repaint, so that the next kPaint passes no picture.
  DeleteStartupPicture();
  platform::WindowRepaint(window);
  // Posted as the last step, not called directly: the game starts when a message loop takes it,
  // after this function has returned success.
  platform::WindowPost(window, MessageKind::kUser, 1, 0);
  return true;
}

void SetLastKey(uint32_t key) { gLastKey = key; }

uint32_t GetLastKey() { return gLastKey; }

const StartupPicture& GetStartupPicture() { return gStartupPicture; }

void DeleteStartupPicture() { gStartupPicture = StartupPicture{}; }
