#include "app/win_main.h"

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/directx_check.h"
#include "app/fpu_control.h"
#include "app/input_hookup.h"
#include "engine/device/device_list.h"
#include "frontend/arcade/registry_files.h"
#include "frontend/arcade/registry_store.h"
#include "fs/file_api.h"
#include "gamedata/game_config.h"
#include "gamedata/gamedb.h"
#include "platform/debug_output.h"
#include "platform/durable_file.h"
#include "platform/home.h"
#include "platform/registry.h"
#include "kernel/frame_timing.h"
#include "net/net_game.h"
#include "platform/instance.h"

namespace {

constexpr char kInstanceLockName[] = "tyrovast_semaphore";
// How long the end of the game waits for a disk that refused a write.
constexpr uint32_t kKeptWritesExitWaitMs = 5000;

// The home folder's lock when the executable took it for the whole run.
platform::InstanceLock gProgramInstanceLock;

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

// A start that cannot go on: the reason goes to the log and stderr, and the
// program ends with a failure exit code.
int StartFailure(const char* reason) {
  platform::DebugPrintf("tyrovast: %s\n", reason);
  return 1;
}

}  // namespace

bool AcquireProgramInstanceLock(std::string* problem) {
  const bool taken = gProgramInstanceLock.Acquire(kInstanceLockName);
  *problem = gProgramInstanceLock.problem();
  return taken;
}

std::string InstanceLockRefusal(const std::string& problem) {
  if (problem.empty()) return "the game is already running with this home folder";
  return "the home folder " + platform::HomeFolder() + " cannot hold the game's lock (" + problem +
         "): the game needs a home it can write";
}

int WinMain(const ProgramInstance& instance, const ProgramInstance* previous,
            const char* commandLine, int showCommand) {
  // Until the game main function has read the backup into the registry, a
  // getter's default is not written: a start that ends before that leaves
  // the registry as it found it for the next start's import.
  RegHoldDefaultsUntilImport(true);
  struct ImportOrEnd {
    ~ImportOrEnd() { RegHoldDefaultsUntilImport(false); }
  } holdEnds;
  ParseCommandLine(instance.modulePath, commandLine ? commandLine : "");
  SetGameSwitchesPass(ApplyGameSwitches);
  InstallInputServices();
  // The device selection offers software Direct3D devices for " /soft"
  // anywhere in the whole line, program name included.
  N3D_SetDeviceCommandLine((instance.modulePath + " " + CommandLineText()).c_str());
  // Held until the program ends.
  platform::InstanceLock instanceLock;
  if (!gProgramInstanceLock.held() && !instanceLock.Acquire(kInstanceLockName))
    return StartFailure(InstanceLockRefusal(instanceLock.problem()).c_str());
  // Hive and backup writes that a stop cut off before their rename left
  // their temporary files; no other game writes in this home now.
  std::vector<std::string> homeFiles = {platform::HomePath(kRegistryExportFile)};
  for (int root = 0; const char* hive = platform::RegistryRootName(root); ++root)
    homeFiles.push_back(platform::HomePath(std::string(hive) + ".reg"));
  platform::RemoveInterruptedWrites(homeFiles);
  if (!RegisterWindowClass(instance)) return StartFailure("the window class cannot be registered");
  if (!CheckDirectXVersion()) return StartFailure("the graphics system is too old");
  if (!CreateMainWindow(instance, showCommand)) return StartFailure("the main window cannot be made");
  FrameTimer().Restart();
  ResetFpuControlSave();

  RunMessageLoop();

  gNetGame.CloseMutex();
  if (!CloseGameDb()) platform::DebugOutput("The game database could not be saved\n");
  // What a full or read-only disk refused (the registry, its backup, the
  // database) is tried a few seconds more before the game ends without it.
  platform::WriteKeptFilesBeforeExit(kKeptWritesExitWaitMs);
  ArchiveUnmount(gGameArchive);
  gGameArchive = nullptr;
  DeleteStartupPicture();
  return gQuitExitCode;
}
