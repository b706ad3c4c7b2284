// The executable: reads the run modes, sets up the folders and the log, and
// hands the rest of the command line to the game's start-up.
//
//   tyrovast [--headless] [--frames N] [--fast] [--home DIR] [--data DIR]
//            [--input FILE] [--screenshot-every K DIR]
//            [--screenshot-scene-every K DIR] [--audio-out FILE]
//            [game switches: /t<circuit> /w<length> /NO_MAXIMIZE /U<n> /W /soft]
//
// The game folder (--data, default the executable's folder) becomes the
// current folder, so the game's relative paths resolve there whatever the
// folder it was started from; the folders and files the options name are
// taken from where it was started.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/game_main.h"
#include "app/main_window.h"
#include "app/run_options.h"
#include "app/win_main.h"
#include "engine/render_stats.h"
#include "frontend/arcade/score_table.h"
#include "gamedata/game_files.h"
#include "kernel/frame_timing.h"
#include "platform/audio.h"
#include "platform/cd_mixer.h"
#include "platform/debug_output.h"
#include "platform/durable_file.h"
#include "platform/home.h"
#include "platform/input.h"
#include "platform/instance.h"
#include "platform/kill_point.h"
#include "platform/netplay.h"
#include "platform/netres.h"
#include "platform/paths.h"
#include "platform/ports.h"
#include "platform/power.h"
#include "platform/serial.h"
#include "platform/window.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitRestartFailed = 1;
constexpr int kExitNoDisplay = 1;
constexpr int kExitDisplayLost = 1;
constexpr int kShowNormal = 1;

constexpr char kUsageLine[] =
    "usage: tyrovast [--headless] [--frames N] [--fast] [--home DIR] [--data DIR] "
    "[--input FILE] [--screenshot-every K DIR] [--screenshot-scene-every K DIR] [--audio-out FILE] "
    "[game switches]\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "tyrovast: %s\n", problem);
  std::fputs(kUsageLine, stderr);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is written: a stderr whose reader has gone must not end
  // the game, and a stop signal that comes during the start-up ends the
  // game once its window exists.
  platform::WindowCatchStopSignals();
  // Before anything is written and before SDL, the sound and graphics
  // libraries and the device library start: whatever any of them writes to
  // stderr joins the game's queue (and the log, once it is open), and never
  // waits for a stderr that does not take it.
  const bool stderrCaptured = platform::DebugOutputCaptureStderr();
  // Every folder and file the options name is made absolute against the
  // folder the program was started from: the game then moves into its game
  // folder, and the daily restart runs it again from there.
  char cwd[4096];
  const std::string startFolder = getcwd(cwd, sizeof cwd) ? cwd : "";
  RunArguments args;
  std::string problem;
  if (!ParseRunArguments(argc, argv, startFolder, &args, &problem)) return Usage(problem.c_str());
  if (args.help) {
    std::fputs(kUsageLine, stdout);
    std::fputs("README.md describes the options, the game switches and how to run full screen.\n", stdout);
    return 0;
  }
  platform::PowerSetRestart(platform::ExecutablePathAsStarted(argc > 0 ? argv[0] : "", startFolder),
                            args.arguments);
  gRunOptions = args.options;
  const std::string& home = args.home;
  const std::string& data = args.data;
  const std::string& commandLine = args.commandLine;
  const std::string& inputScript = args.inputScript;
  const int64_t screenshotEvery = args.screenshotEvery;
  const std::string& screenshotDir = args.screenshotDir;
  const std::string& audioOut = args.audioOut;
  if (!home.empty() && !platform::SetHomeFolder(home)) return Usage("cannot use the home folder");
  if (!data.empty() && !platform::SetGameFolder(data)) return Usage("the game folder is not a folder");
  // One game per home folder and one per game folder, whatever its home:
  // the game writes its database, the attract copies, ghosts and racing
  // lines into the game folder. Both are taken before anything is written,
  // the log included, so a game refused here says why on stderr and leaves
  // the running game's files alone. Held until the program ends.
  if (std::string lockProblem; !AcquireProgramInstanceLock(&lockProblem)) {
    std::fprintf(stderr, "tyrovast: %s\n", InstanceLockRefusal(lockProblem).c_str());
    return 1;
  }
  platform::InstanceLock gameFolderLock;
  if (!gameFolderLock.AcquireFolder(platform::GameFolder())) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(platform::GameFolder(), error);
    const char* folder = error ? platform::GameFolder().c_str() : real.c_str();
    // Another holder, or a lock that could not be tried (the folder could
    // not be opened: too many open files).
    if (!gameFolderLock.problem().empty())
      std::fprintf(stderr, "tyrovast: the game folder %s cannot be locked (%s): the game cannot start\n", folder,
                   gameFolderLock.problem().c_str());
    else
      std::fprintf(stderr,
                   "tyrovast: another game is running on the game folder %s; each cabinet needs a game folder of "
                   "its own\n",
                   folder);
    return 1;
  }
  if (!inputScript.empty()) {
    if (!platform::InputScriptLoad(inputScript, &problem)) return Usage(("--input: " + problem).c_str());
  }
  if (screenshotEvery > 0)
    N3D_SetFrameDump(static_cast<uint32_t>(screenshotEvery), screenshotDir.c_str(), args.screenshotPerScene);
  if (!audioOut.empty()) {
    if (!platform::AudioWavFileOpen(audioOut.c_str(), &problem)) return Usage(("--audio-out: " + problem).c_str());
  }
  if (chdir(platform::GameFolder().c_str()) != 0) return Usage("cannot enter the game folder");
  if (!platform::DebugOutputSetFile(platform::HomePath("tyrovast.log")))
    std::fprintf(stderr, "tyrovast: cannot write the log in %s\n", platform::HomeFolder().c_str());
  platform::DebugPrintf("tyrovast: game folder %s, home folder %s\n",
                        platform::GameFolder().c_str(), platform::HomeFolder().c_str());
  if (!stderrCaptured)
    platform::DebugOutput("tyrovast: stderr is not the game's pipe: other libraries write to it themselves\n");
  // Writes of the database, attract copies, ghosts and racing lines that a
  // stop cut off before their rename left their temporary files; no other
  // game or data build writes in this game folder now. A recording and its
  // attract copy stopped between their renames are first made whole: the
  // demo never plays a recording against another race's copy.
  platform::FinishInterruptedGroups(GameFolderGroupsWritten());
  platform::RemoveInterruptedWrites(GameFolderFilesWritten());
  // The score table's data sources, while no other thread runs.
  UseHomeDataSources();

  // A test run's stop at one of the game's durable writes (a power cut
  // there, or an operator's SIGTERM or Ctrl-C).
  if (const char* stop = std::getenv("TYROVAST_STOP_AT")) {
    if (!platform::KillPointSet(stop, &problem)) return Usage(("TYROVAST_STOP_AT: " + problem).c_str());
  }
  // The operator's reboot command, run without a shell.
  if (const char* reboot = std::getenv("TYROVAST_REBOOT_COMMAND"))
    platform::PowerSetRebootCommand(platform::PowerParseCommandSetting(reboot));
  // The cabinet's devices: the LED display's serial line, the lamps'
  // parallel port (or a file that records the lamp bytes), and the network
  // resources the operator's network page lists.
  if (const char* led = std::getenv("TYROVAST_LED_PORT")) platform::SerialSetDevice("COM1", led);
  if (const char* lamps = std::getenv("TYROVAST_LAMP_PORT")) platform::ParallelPortSetDevice(lamps);
  static std::unique_ptr<platform::ParallelPort> lampRecord;
  if (const char* record = std::getenv("TYROVAST_LAMP_RECORD")) {
    lampRecord = platform::OpenParallelPortRecordFile(record);
    platform::ParallelPortInstall(lampRecord.get());
  }
  if (const char* resources = std::getenv("TYROVAST_NETWORK_RESOURCES"))
    platform::NetResourcesSet(resources);
  // Linked cabinets: the UDP port a hosting cabinet's session listens on,
  // and the machine the others ask for it instead of the whole LAN.
  if (const char* port = std::getenv("TYROVAST_NETWORK_PORT")) {
    char* end = nullptr;
    const long value = std::strtol(port, &end, 10);
    if (end != port && *end == 0 && value > 0 && value < 65536)
      platform::NetplaySetSessionPort(static_cast<uint16_t>(value));
    else
      platform::DebugPrintf("tyrovast: TYROVAST_NETWORK_PORT \"%s\" is no UDP port; the default is kept\n", port);
  }
  if (const char* host = std::getenv("TYROVAST_NETWORK_HOST")) platform::NetplaySetSearchHost(host);
  // The cabinet's music drive Z: (its "wav" folders); none means the music
  // plays from the game folder.
  if (const char* drive = std::getenv("TYROVAST_DRIVE_Z")) platform::PathsMapDrive('Z', drive);
  // The CD drive and the sound card whose mixer the game sets.
  if (const char* cd = std::getenv("TYROVAST_CD_DRIVE")) platform::CdSetDrive(cd);
  if (const char* card = std::getenv("TYROVAST_MIXER_CARD")) platform::MixerSetCard(card);

  // A cabinet that cannot show its window ends with a failure, so that its
  // unit tries again, instead of running on with no picture and no keys.
  if (!gRunOptions.headless && !platform::WindowSetBackend(platform::WindowBackend::kSdl)) {
    platform::DebugOutput("tyrovast: the game window cannot be shown on a display; --headless runs the game without "
                          "one\n");
    platform::DebugPrintf("tyrovast: exit %d\n", kExitNoDisplay);
    return kExitNoDisplay;
  }
  if (gRunOptions.headless) platform::WindowSetBackend(platform::WindowBackend::kHeadless);
  const platform::AudioBackend audio = !audioOut.empty()      ? platform::AudioBackend::kWavFile
                                       : gRunOptions.headless ? platform::AudioBackend::kNull
                                                              : platform::AudioBackend::kSdl;
  platform::AudioSetBackend(audio);
  // Only a game that plays through the sound card reaches the drive and the
  // card's mixer; a headless run or one into a file has neither.
  if (audio == platform::AudioBackend::kSdl) platform::CdMixerInstall(platform::HostCdMixer());
  // Without frame deadlines the sound plays by the frames run, as the
  // logic does, so what is heard comes out the same on every run.
  if (gRunOptions.fast) platform::AudioSetClock(FrameClockMicros);

  InstallGameServices();
  ProgramInstance instance{platform::ExecutablePath()};
  int exitCode = WinMain(instance, nullptr, commandLine.c_str(), kShowNormal);
  // The score table's writes get a few seconds to finish; the log says what
  // a busy or locked table did not take.
  StopScoreTable();
  platform::WindowShutdown();
  platform::AudioWavFileClose();
  // The daily restart runs the game again in this process; a restart or a
  // reboot command that fails ends it with a failure, so that a supervisor
  // that starts it again on failure does. A stop signal that came during
  // its shut-down (the cabinet being stopped) ends the game instead.
  if (platform::WindowDisplayLost()) {
    // The unit brings the cabinet back once the display is there again.
    platform::DebugOutput("tyrovast: the display was lost: the game ends with a failure\n");
    exitCode = kExitDisplayLost;
  } else if (platform::WindowStopSignalReceived()) {
    if (platform::PowerRebootRequested()) platform::DebugOutput("tyrovast: stopped: the daily restart is not taken\n");
  } else if (!platform::PowerRestartIfRequested()) {
    exitCode = kExitRestartFailed;
  }
  platform::DebugPrintf("tyrovast: exit %d\n", exitCode);
  return exitCode;
}
