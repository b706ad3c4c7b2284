// The game window: its procedure, the message pump and the state they share.
//
// The whole game runs inside the procedure's handling of the start message
// (kUser): it calls the game main function, and every loop that waits in
// the game keeps the window alive through PumpMessages, which may re-enter
// the procedure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/race_selection.h"
#include "platform/window.h"

class Archive;

// What the program hands the start-up: its module path.
struct ProgramInstance {
  std::string modulePath;
};

// The game window; nullptr before creation and after destruction.
extern platform::Window* gMainWindow;
// 1 from program start; 0 once the quit message has been taken.
extern int gAppRunning;
// The exit code the quit message carried.
extern int gQuitExitCode;
// gAppInactive (gamedata/race_selection.h): the game window is inactive, so
// every wait of the game stops in PumpMessages. The window procedure changes
// it only while the game runs.
// 1 while the game main function runs inside the start message.
extern uint8_t gGameRunning;
// The mounted game archive "Data\Tyrovast.qzz", or nullptr.
extern Archive* gGameArchive;
// Set by the close request: deactivation then no longer minimises.
extern uint8_t gWindowClosing;

// The game that the start message runs and the quit that a close request
// asks for. The program installs GameMain and QuitGame; tests their own.
struct WindowGameHooks {
  int (*gameMain)() = nullptr;
  void (*quitGame)() = nullptr;
};
void SetWindowGameHooks(const WindowGameHooks& hooks);
const WindowGameHooks& GetWindowGameHooks();

// The window procedure of the game window.
int64_t MainWndProc(platform::Window* window, platform::MessageKind kind, uint64_t wparam,
                    int64_t lparam);

// Returns 0 at once when the program no longer runs. Otherwise, while the
// game window is inactive, waits for and handles messages until it is
// active again or asked to close; then handles at most 6 waiting messages.
// Returns the running flag (0 once the quit message arrived).
int PumpMessages();

// Records the game window's class (title and procedure); always true.
bool RegisterWindowClass(const ProgramInstance& instance);
// Creates and shows the game window and does the rest of the start-up up to
// the start message; false on failure.
bool CreateMainWindow(const ProgramInstance& instance, int showCommand);

// The last key pressed in the game window (or set), for key binding.
void SetLastKey(uint32_t key);
uint32_t GetLastKey();

// The start-up picture ("Data\pleaseWait.bmp"), from window creation until
// the device is selected; empty when there is none.
struct StartupPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
};
const StartupPicture& GetStartupPicture();
void DeleteStartupPicture();
