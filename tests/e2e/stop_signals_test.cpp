// Every signal of the game's signals table (each signal whose default
// action would end the process, platform/signals.h) in every state of the
// game window, in the real game: the stop signals end it through its
// normal shut-down (each named in the log, the game main function's quit
// logged, exit code 0, the backup equal to the registry) with the window
// shown, inactive, behind a message box, in the technical menu, in a test
// script's wait and during the daily restart's shut-down; the ignored
// signals (SIGPIPE, SIGXFSZ, SIGUSR1 ...), sent in each of those states
// first, change nothing, and the game goes on.
// One game runs each state: it takes all the ignored signals, goes on, and
// then all the stop signals at once (sent while it is stopped, so that they
// arrive together).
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
#include "platform/signals.h"
#include "tests/e2e/game_folder.h"
#include "tests/e2e/journey.h"
#include "tests/x_server.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The table's signals that stop the game, or those it ignores.
std::vector<int> TableSignals(bool stop) {
  std::vector<int> signals;
  for (const platform::SignalRule& rule : platform::SignalTable())
    if ((rule.action != platform::SignalAction::kIgnore) == stop) signals.push_back(rule.signal);
  return signals;
}

// Sends the signals while the game stands stopped: they all come at once.
void SendTogether(RunningGame& game, const std::vector<int>& signals) {
  game.Signal(SIGSTOP);
  for (int signal : signals) game.Signal(signal);
  game.Signal(SIGCONT);
}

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

  // The game ended through its normal shut-down on the stop signals, each
  // named in the log: exit 0, the quit logged, and the backup written equal
  // to the registry.
  void ExpectNormalShutDown(const std::vector<int>& stops) {
    ASSERT_TRUE(process->WaitForLog("tyrovast: exit ")) << "it did not end through its shut-down\n"
                                                        << process->Log();
    const int status = process->Wait();
    const std::string log = process->Log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << log;
    for (int signal : stops)
      EXPECT_NE(log.find("Stop signal " + platform::SignalName(signal) + ": the game is closing"), std::string::npos)
          << platform::SignalName(signal) << "\n"
          << log;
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
// (none where no frames run). The hold lasts until the test has sent the
// ignored signals; then the script holds at the next frame for the stop
// signals: that the game reaches it shows it went on after the others.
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

TEST_P(StopSignals, EndTheGameThroughItsShutDownAndTheOthersAreIgnored) {
  const WindowState& state = GetParam();
  Game game(state.script);
  ASSERT_TRUE(game.process->WaitForLog(state.hold ? HoldLine(state.hold) : state.reached)) << game.process->Log();
  EXPECT_NE(game.process->Log().find(state.reached), std::string::npos) << game.process->Log();
  for (int signal : TableSignals(false)) game.process->Signal(signal);
  if (state.hold) {
    game.Touch("piped");
    ASSERT_TRUE(game.process->WaitForLog(HoldLine(state.hold + 1))) << game.process->Log();
  }
  SendTogether(*game.process, TableSignals(true));
  game.ExpectNormalShutDown(TableSignals(true));
}

INSTANTIATE_TEST_SUITE_P(InEveryWindowState, StopSignals, testing::ValuesIn(kStates),
                         [](const auto& info) { return std::string(info.param.name); });

// The daily restart: the test run's stop point stops the game as the
// restart's shut-down writes the backup, after the restart was decided, and
// the test sends the signals there. The stop signals end the game there
// instead of restarting it; the ignored ones change nothing, and the game
// runs again (its new image, holding at its script's first frame, is
// stopped with SIGTERM, and let go on at its own stop point).
TEST(StopSignalsDuringTheDailyRestart, EndTheGameOrAreIgnored) {
  struct Case {
    const char* what;
    std::vector<int> signals;
    bool restarts;
  } cases[] = {{"stop signals", TableSignals(true), false}, {"ignored signals", TableSignals(false), true}};
  std::vector<std::unique_ptr<Game>> games;
  for (size_t i = 0; i < std::size(cases); ++i)
    games.push_back(std::make_unique<Game>("1 hook dailyreboot 1\n2 wait 600 @HOME@/ready\n5 key V press\n",
                                           "rename:Blazecore.reg:1:STOP"));
  for (size_t i = 0; i < games.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    Game& game = *games[i];
    ASSERT_TRUE(game.process->WaitForLog("The input script waits at frame 2")) << game.process->Log();
    // The image the restart runs reads the script again: it holds.
    game.WriteScript("0 hold 600 @HOME@/never\n");
    game.Touch("ready");
    ASSERT_TRUE(game.process->WaitUntilStopped()) << game.process->Log();
    ASSERT_NE(game.process->Log().find("Stop point: rename Blazecore.reg"), std::string::npos) << game.process->Log();
    for (int signal : cases[i].signals) game.process->Signal(signal);
    game.process->Signal(SIGCONT);
    if (cases[i].restarts) {
      ASSERT_TRUE(game.process->WaitForLog("Restarting the game: ")) << game.process->Log();
      const size_t restarted = game.process->Log().find("Restarting the game: ");
      ASSERT_TRUE(game.process->WaitForLog("The input script holds at frame 0 ", restarted)) << game.process->Log();
      game.process->Signal(SIGTERM);
      // The new image stops at the same write of its own shut-down.
      ASSERT_TRUE(game.process->WaitUntilStopped()) << game.process->Log();
      game.process->Signal(SIGCONT);
    }
    game.ExpectNormalShutDown(cases[i].restarts ? std::vector<int>{SIGTERM} : cases[i].signals);
    const std::string log = game.process->Log();
    EXPECT_NE(log.find("Reboot requested"), std::string::npos) << log;
    EXPECT_EQ(log.find("Restarting the game") != std::string::npos, cases[i].restarts) << log;
  }
}

// The processes the game has started: while SDL shows a message box on an
// X display, the box's own.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", fs::directory_options::none)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child; in >> child;) children.push_back(child);
  }
  return children;
}

// A start that fails on an X display, behind its message box (the device
// library folder empty: "Received error number 2 from Spindle"), which
// waits for a click: the ignored signals leave the box standing, and the
// stop signals end it and the game, through the program's end, each named
// in the log. On an X server of the test's own.
TEST(StopSignalsBehindAStartFailureBox, EndTheGameOrAreIgnored) {
  XServer server;
  if (server.Display().empty()) GTEST_SKIP() << "Xvfb cannot start here: the box on a real X display is not shown";
  TempFolder scratch;
  const fs::path home = fs::path(scratch.path()) / "home";
  fs::create_directories(home);
  const fs::path game = LinkGameFolder(fs::path(scratch.path()) / "game");
  for (const auto& library : fs::directory_iterator(game / "Device Libraries")) fs::remove(library.path());
  std::vector<std::string> environment = {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11",
                                          "SDL_AUDIODRIVER=dummy", "TYROVAST_CD_DRIVE=none",
                                          "TYROVAST_MIXER_CARD=none",
                                          // The system's X libraries keep buffers to the end.
                                          "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
  AddInheritedEnvironment(&environment);
  RunningGame process({TYROVAST_EXE, "--fast", "--home", home.string(), "--data", game.string()}, environment,
                      home / "tyrovast.log");
  ASSERT_TRUE(process.WaitForLog("Received error number 2 from Spindle (shown: the game waits for the answer)"))
      << process.Log();
  std::vector<pid_t> box;
  while ((box = ChildrenOf(process.Pid())).empty()) {
    ASSERT_EQ(kill(process.Pid(), 0), 0) << "the game ended with no box shown\n" << process.Log();
    usleep(10000);
  }
  for (int signal : TableSignals(false)) process.Signal(signal);
  EXPECT_EQ(ChildrenOf(process.Pid()), box) << "the box did not stand\n" << process.Log();
  SendTogether(process, TableSignals(true));
  ASSERT_TRUE(process.WaitForLog("tyrovast: exit ")) << "it did not end through the program's end\n" << process.Log();
  const int status = process.Wait();
  const std::string log = process.Log();
  EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status << "\n" << log;
  EXPECT_NE(log.find("closed by a stop signal"), std::string::npos) << log;
  for (int signal : TableSignals(true))
    EXPECT_NE(log.find("Stop signal " + platform::SignalName(signal) + ": the game is closing"), std::string::npos)
        << platform::SignalName(signal) << "\n"
        << log;
  for (pid_t child : box) EXPECT_NE(kill(child, 0), 0) << "the box's process " << child << " is still there";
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
