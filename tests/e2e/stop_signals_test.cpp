// The stop signals in every state of the game window, in the real game:
// SIGHUP, SIGTERM and Ctrl-C (SIGINT) end it through its normal shut-down
// (the game main function's quit logged, exit code 0, the backup equal to
// the registry) with the window shown, inactive, behind a message box, in
// the technical menu, in a test script's wait and during the daily
// restart's shut-down; SIGPIPE, sent in each of those states first, is
// ignored, and the game goes on.
// A stop signal's game for each state runs beside the others of the state.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/arcade/registry_files.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/registry.h"
#include "tests/e2e/game_folder.h"
#include "tests/e2e/journey.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStopSignals[] = {SIGHUP, SIGTERM, SIGINT};

// One game: a home and a linked game folder of its own, the script with
// @HOME@ for its home, and the environment's stop point when one is given.
struct Game {
  TempFolder scratch;
  fs::path home, script;
  std::unique_ptr<RunningGame> process;

  explicit Game(std::string text, const std::string& stopAt = "") {
    home = fs::path(scratch.path()) / "home";
    script = fs::path(scratch.path()) / "script.txt";
    fs::create_directories(home);
    const std::string game = LinkGameFolder(fs::path(scratch.path()) / "game");
    WriteScript(text);
    std::vector<std::string> arguments = {TYROVAST_EXE, "--headless", "--fast", "--frames", "100000000", "--home",
                                          home.string(), "--data", game, "--input", script.string()};
    std::vector<std::string> environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "SPINDLE_THREADS=1"};
    if (!stopAt.empty()) environment.push_back("TYROVAST_STOP_AT=" + stopAt);
    AddInheritedEnvironment(&environment);
    process = std::make_unique<RunningGame>(arguments, environment, home / "tyrovast.log");
  }
  void WriteScript(std::string text) const {
    for (size_t at; (at = text.find("@HOME@")) != std::string::npos;) text.replace(at, 6, home.string());
    std::ofstream(script) << text;
  }
  void Touch(const char* name) const { std::ofstream(home / name) << ""; }

  // The game ended through its normal shut-down on a stop signal: exit 0,
  // the quit logged, and the backup written equal to the registry.
  void ExpectNormalShutDown() {
    ASSERT_TRUE(process->WaitForLog("tyrovast: exit ")) << "it did not end through its shut-down\n"
                                                        << process->Log();
    const int status = process->Wait();
    const std::string log = process->Log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << log;
    EXPECT_NE(log.find("Stop signal: the game is closing\n"), std::string::npos) << log;
    EXPECT_NE(log.find("GameMain: quit after "), std::string::npos) << log;
    EXPECT_NE(log.find("tyrovast: exit 0\n"), std::string::npos) << log;
    platform::DebugOutputSetQuiet(true);
    ASSERT_TRUE(platform::SetHomeFolder(home.string()));
    ASSERT_TRUE(platform::RegistryOpenStore(home.string()));
    const std::string registry = BuildRegistryExport();
    platform::DebugOutputSetQuiet(false);
    EXPECT_NE(registry.find("\"Credits\""), std::string::npos) << registry;
    EXPECT_EQ(ReadWholeFile(home / "Blazecore.reg"), registry);
  }
};

// A window state the scripts reach: the log line that shows the game is
// in it, and the frame where the script holds there once it is reached
// (none where no frames run). The hold lasts until the test has sent
// SIGPIPE; then the script holds at the next frame for the stop signal:
// that the game reaches it shows it went on after SIGPIPE.
struct WindowState {
  const char* name;
  std::string script;
  const char* reached;
  int hold;  // 0: no frames run in the state
};

std::string HoldsAt(int frame) {
  return std::to_string(frame) + " hold 600 @HOME@/piped\n" + std::to_string(frame + 1) + " hold 600 @HOME@/never\n";
}

// The paid race paused with Esc: the wheel's button 4 moves the focus from
// "continue" on to "quit race", button 3 chooses it, and "Are you sure?"
// stands over the pause page.
std::string BehindAMessageBox() {
  return std::string(kJourneyScript) +
         "1000 key Esc press\n"
         "1100 button 0 3 down\n1102 button 0 3 up\n"
         "1110 button 0 3 down\n1112 button 0 3 up\n"
         "1120 button 0 3 down\n1122 button 0 3 up\n"
         "1130 button 0 2 down\n1132 button 0 2 up\n" +
         HoldsAt(1200);
}

const WindowState kStates[] = {
    {"Shown", HoldsAt(60), "Page: License Screen\n", 60},
    {"Inactive", "100 window inactive\n", "The game window is inactive: the game waits until it is active again\n", 0},
    {"BehindAMessageBox", BehindAMessageBox(), "Message box: ", 1200},
    {"InTheTechnicalMenu", "90 key T press\n" + HoldsAt(300), "Page: Options Screen\n", 300},
    // A test run's script holding its frame (no frame runs) for a file that
    // never comes.
    {"InAScriptsWait", "60 wait 3600 @HOME@/never\n", "The input script waits at frame 60 ", 0},
};

std::string HoldLine(int frame) { return "The input script holds at frame " + std::to_string(frame) + " "; }

// The state's name in the test's name.
void PrintTo(const WindowState& state, std::ostream* out) { *out << state.name; }

class StopSignals : public testing::TestWithParam<WindowState> {};

TEST_P(StopSignals, EndTheGameThroughItsShutDownAndSigpipeIsIgnored) {
  const WindowState& state = GetParam();
  std::vector<std::unique_ptr<Game>> games;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) games.push_back(std::make_unique<Game>(state.script));
  for (size_t i = 0; i < games.size(); ++i) {
    SCOPED_TRACE(strsignal(kStopSignals[i]));
    Game& game = *games[i];
    ASSERT_TRUE(game.process->WaitForLog(state.hold ? HoldLine(state.hold) : state.reached)) << game.process->Log();
    EXPECT_NE(game.process->Log().find(state.reached), std::string::npos) << game.process->Log();
    game.process->Signal(SIGPIPE);
    if (state.hold) {
      game.Touch("piped");
      ASSERT_TRUE(game.process->WaitForLog(HoldLine(state.hold + 1))) << game.process->Log();
    }
    game.process->Signal(kStopSignals[i]);
    game.ExpectNormalShutDown();
  }
}

INSTANTIATE_TEST_SUITE_P(InEveryWindowState, StopSignals, testing::ValuesIn(kStates),
                         [](const auto& info) { return std::string(info.param.name); });

// The daily restart: the test run's stop point sends the signal as the
// restart's shut-down writes the backup, after the restart was decided.
// SIGHUP, SIGTERM and Ctrl-C end the game there instead of restarting it;
// SIGPIPE is ignored, and the game runs again (its new image, holding at
// its script's first frame, is stopped with SIGTERM).
TEST(StopSignalsDuringTheDailyRestart, EndTheGameOrAreIgnored) {
  struct Case {
    const char* signal;
    bool restarts;
  } cases[] = {{"HUP", false}, {"TERM", false}, {"INT", false}, {"PIPE", true}};
  std::vector<std::unique_ptr<Game>> games;
  for (const Case& c : cases)
    games.push_back(std::make_unique<Game>("1 hook dailyreboot 1\n2 wait 600 @HOME@/ready\n5 key V press\n",
                                           std::string("rename:Blazecore.reg:1:") + c.signal));
  for (size_t i = 0; i < games.size(); ++i) {
    SCOPED_TRACE(cases[i].signal);
    Game& game = *games[i];
    ASSERT_TRUE(game.process->WaitForLog("The input script waits at frame 2")) << game.process->Log();
    // The image the restart runs reads the script again: it holds.
    game.WriteScript("0 hold 600 @HOME@/never\n");
    game.Touch("ready");
    ASSERT_TRUE(game.process->WaitForLog("Stop point: rename Blazecore.reg")) << game.process->Log();
    if (cases[i].restarts) {
      ASSERT_TRUE(game.process->WaitForLog("Restarting the game: ")) << game.process->Log();
      const size_t restarted = game.process->Log().find("Restarting the game: ");
      ASSERT_TRUE(game.process->WaitForLog("The input script holds at frame 0 ", restarted)) << game.process->Log();
      game.process->Signal(SIGTERM);
    }
    game.ExpectNormalShutDown();
    const std::string log = game.process->Log();
    EXPECT_NE(log.find("Reboot requested"), std::string::npos) << log;
    EXPECT_EQ(log.find("Restarting the game") != std::string::npos, cases[i].restarts) << log;
  }
}

// A reader of the game's stderr that has gone (a pipe closed at its other
// end) fails the game's writes there; the game runs on to its end.
TEST(StopSignalsSigpipe, AClosedStderrPipeLeavesTheGameRunning) {
  TempFolder scratch;
  const fs::path home = fs::path(scratch.path()) / "home";
  fs::create_directories(home);
  const std::string game = LinkGameFolder(fs::path(scratch.path()) / "game");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], STDERR_FILENO);
    freopen("/dev/null", "w", stdout);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(TYROVAST_EXE, TYROVAST_EXE, "--headless", "--fast", "--frames", "30", "--home", home.c_str(), "--data",
          game.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string log = ReadWholeFile(home / "tyrovast.log");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << log;
  EXPECT_NE(log.find("GameMain: quit after 30 frames\n"), std::string::npos) << log;
}

}  // namespace
