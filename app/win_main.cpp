#include "app/win_main.h"

#include "app/command_line.h"
#include "app/directx_check.h"
#include "app/fpu_control.h"
#include "app/input_hookup.h"
#include "engine/device/device_list.h"
#include "fs/file_api.h"
#include "gamedata/game_config.h"
#include "gamedata/gamedb.h"
#include "platform/debug_output.h"
#include "kernel/frame_timing.h"
#include "net/net_game.h"
#include "platform/instance.h"

namespace {

constexpr char kInstanceLockName[] = "tyrovast_semaphore";

// The message loop outside the game: handles messages while the program
// runs, waiting for the next one when none is queued.
void RunMessageLoop() {
  while (gAppRunning) {
    platform::Message message;
    bool waiting = platform::WindowPeekMessage(&message);
    if (!PumpMessages()) break;
    if (!waiting && !gAppInactive) {
      if (!platform::WindowGetMessage(&message)) {
        gAppRunning = 0;
        gQuitExitCode = static_cast<int>(message.wparam);
        break;
      }
      platform::WindowDispatch(message);
    }
  }
}

}  // namespace

int WinMain(const ProgramInstance& instance, const ProgramInstance* previous,
            const char* commandLine, int showCommand) {
  ParseCommandLine(instance.modulePath, commandLine ? commandLine : "");
  SetGameSwitchesPass(ApplyGameSwitches);
  InstallInputServices();
  // The device selection offers software Direct3D devices for " /soft"
  // anywhere in the whole line, program name included.
  N3D_SetDeviceCommandLine((instance.modulePath + " " + CommandLineText()).c_str());
  // Held until the program ends.
  platform::InstanceLock instanceLock;
  if (!instanceLock.Acquire(kInstanceLockName)) return 0;
  if (!RegisterWindowClass(instance)) return 0;
  if (!CheckDirectXVersion()) return 0;
  if (!CreateMainWindow(instance, showCommand)) return 0;
  FrameTimer().Restart();
  ResetFpuControlSave();

  RunMessageLoop();

  gNetGame.CloseMutex();
  if (!CloseGameDb()) platform::DebugOutput("The game database could not be saved\n");
  ArchiveUnmount(gGameArchive);
  gGameArchive = nullptr;
  DeleteStartupPicture();
  return gQuitExitCode;
}
