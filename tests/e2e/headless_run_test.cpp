// Runs the real executable headless with a temporary home folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/durable_file.h"
#include "platform/home.h"
#include "platform/instance.h"
#include "tests/e2e/cabinet_devices.h"
#include "tests/e2e/game_folder.h"
#include "tests/temp_folder.h"
#include "tests/x_server.h"

// Last: X's macros (None, Bool, Status) would reach the headers above.
#include "tests/e2e/x_display.h"

namespace {

class HeadlessRun : public testing::Test {
 protected:
  void SetUp() override {
    home_ = folder_.path();
    game_ = LinkGameFolder(home_ + "/linked-game");
  }

  // Starts the game from another folder than its own, on the run's game
  // folder unless args name one; returns its exit code.
  int Run(const std::string& args, const char* mode = "--headless") {
    const std::string data =
        !game_.empty() && args.find("--data") == std::string::npos ? " --data '" + game_ + "' " : " ";
    // A run with a window plays through the sound card: it is given no CD
    // drive and no card mixer.
    std::string command = "cd / && SDL_VIDEODRIVER=dummy TYROVAST_CD_DRIVE=none TYROVAST_MIXER_CARD=none '" TYROVAST_EXE
                          "' " + std::string(mode) + " --home '" + home_ + "'" + data + args +
                          " >/dev/null 2>'" + home_ + "/stderr.txt'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Starts the game in the background for as many frames as it gets, with
  // the home folder given, on the run's game folder; returns its process
  // once it is in its frame loop (it has chosen its device).
  pid_t Start(const std::string& home) {
    const pid_t pid = fork();
    if (pid == 0) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execl(TYROVAST_EXE, TYROVAST_EXE, "--headless", "--home", home.c_str(), "--data", game_.c_str(), "--frames",
            "100000000", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int tries = 0; pid > 0 && tries < 6000 && Read(home + "/tyrovast.log").find("Select 3D") == std::string::npos;
         ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return pid;
  }
  // Ends a game started with Start by the signal; true when it went through
  // its normal shut-down.
  static bool Stop(pid_t pid, int signal, const std::string& home) {
    kill(pid, signal);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           Read(home + "/tyrovast.log").find("GameMain: quit after") != std::string::npos;
  }
  std::string Log() { return Read(home_ + "/tyrovast.log"); }
  // What the last Run wrote on stderr.
  std::string Errors() { return Read(home_ + "/stderr.txt"); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  TempFolder folder_;
  std::string home_;
  std::string game_;  // the run's game folder
};

TEST_F(HeadlessRun, RunsTheGivenFramesAndExitsCleanly) {
  // The default game folder, the executable's: no other run uses it.
  game_.clear();
  EXPECT_EQ(Run("--frames 30 --fast"), 0);
  std::string log = Log();
  EXPECT_NE(log.find("game folder " TYROVAST_GAME_DIR), std::string::npos) << log;
  EXPECT_NE(log.find("quit after 30 frames"), std::string::npos) << log;
  EXPECT_NE(log.find("tyrovast: exit 0\n"), std::string::npos) << log;
}

TEST_F(HeadlessRun, FirstStartChoosesTheDeviceAndLaterStartsKeepIt) {
  ASSERT_EQ(Run("--frames 5"), 0);
  size_t firstRun = Log().size();
  EXPECT_NE(Log().find("Select 3D Graphics Driver"), std::string::npos) << Log();
  ASSERT_EQ(Run("--frames 5"), 0);
  std::string secondRun = Log().substr(firstRun);
  EXPECT_EQ(secondRun.find("Select 3D Graphics Driver"), std::string::npos) << secondRun;
  EXPECT_NE(secondRun.find("tyrovast: exit 0\n"), std::string::npos) << secondRun;
}

TEST_F(HeadlessRun, WindowedRunOnTheDummyDisplayExitsCleanly) {
  EXPECT_EQ(Run("--frames 5 /NO_MAXIMIZE", ""), 0);
  EXPECT_NE(Log().find("tyrovast: exit 0\n"), std::string::npos) << Log();
}

// A second game with the same home is refused before it writes anything
// there: the running game's log holds none of its lines.
TEST_F(HeadlessRun, SecondInstanceIsRefused) {
  ASSERT_TRUE(platform::SetHomeFolder(home_));
  platform::InstanceLock running;
  ASSERT_TRUE(running.Acquire("tyrovast_semaphore"));
  const std::string runningLog = "the running game's lines\n";
  std::ofstream(home_ + "/tyrovast.log") << runningLog;
  EXPECT_EQ(Run("--frames 30"), 1);
  EXPECT_EQ(Log(), runningLog);
  EXPECT_NE(Errors().find("the game is already running with this home folder"), std::string::npos) << Errors();
}

// A home the game cannot write is said to be so, with the system's reason,
// never taken for another game running with it: a read-only home (mounted
// so in a mount namespace of the test's own) and one whose lock is a folder.
TEST_F(HeadlessRun, AHomeThatCannotHoldTheLockIsSaidSoNotTakenForARunningGame) {
  struct Case {
    const char* name;
    const char* wrap;  // runs the game's command line given as %s; empty: none
    const char* reason;
  } cases[] = {
      {"read-only", "unshare -m sh -c 'mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" && exec \"$@\"'",
       "Read-only file system"},
      {"lock is a folder", "", "Is a directory"},
  };
  const bool canMount =
      std::system(("unshare -m sh -c 'mount --bind \"$0\" \"$0\"' '" + home_ + "' 2>/dev/null").c_str()) == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.wrap[0] && !canMount) {
      std::cout << "[ SKIPPED  ] " << c.name << ": mounting is refused here\n";
      continue;
    }
    const std::string home = home_ + "/" + c.name;
    std::filesystem::create_directories(home);
    if (!c.wrap[0]) std::filesystem::create_directory(home + "/tyrovast_semaphore.lock");
    std::string command = "cd / && ";
    if (c.wrap[0]) command += std::string(c.wrap) + " '" + home + "' ";
    command += "'" TYROVAST_EXE "' --headless --frames 5 --home '" + home + "' --data '" + game_ + "' >/dev/null 2>'" +
               home_ + "/stderr.txt'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(Errors().find("already running"), std::string::npos) << Errors();
    EXPECT_NE(Errors().find("the home folder " + home + " cannot hold the game's lock (" + c.reason + ")"),
              std::string::npos)
        << Errors();
  }
}

TEST_F(HeadlessRun, AGameFolderWithoutADeviceLibraryIsAFailureWithItsReason) {
  const std::string game = home_ + "/game";
  std::filesystem::create_directories(game + "/Device Libraries");
  std::filesystem::create_directory_symlink(TYROVAST_GAME_DIR "/Data", game + "/Data");
  EXPECT_EQ(Run("--frames 5 --data '" + game + "'"), 1);
  EXPECT_NE(Errors().find("cannot start"), std::string::npos) << Errors();
  EXPECT_NE(Log().find("cannot start"), std::string::npos) << Log();
}

// Device libraries that a copy or an update left cut short, or that are
// gone: a cut one is left out with a line naming it and a whole one is
// chosen; a stored choice whose library is gone or cut is made again from
// the libraries there, and the log says so. The game starts every time.
TEST_F(HeadlessRun, ALibraryCutShortOrGoneIsLeftOutAndAStoredChoiceOfItMadeAgain) {
  namespace fs = std::filesystem;
  const fs::path built = TYROVAST_GAME_DIR "/Device Libraries";
  const fs::path game = home_ + "/own-game", libraries = game / "Device Libraries";
  fs::create_directories(libraries);
  for (const auto& entry : fs::directory_iterator(TYROVAST_GAME_DIR))
    if (entry.path().filename() != "Device Libraries") fs::create_symlink(entry.path(), game / entry.path().filename());
  game_ = game.string();
  // Puts the library name in the folder whole, cut to half its size, or
  // takes it away.
  enum Form { kWhole, kCut, kGone };
  auto put = [&](const char* name, Form form) {
    fs::remove(libraries / name);
    if (form == kGone) return;
    fs::copy_file(built / name, libraries / name);
    if (form == kCut) fs::resize_file(libraries / name, fs::file_size(built / name) / 2);
  };
  const std::string glide = "Spindle Glide.so", software = "Spindle Software.so";
  const std::string cutLine = "Cannot load library " + (libraries / glide).string() + ": cut short";
  auto again = [&](const std::string& name) {
    return "The stored 3D device library \"" + name + "\" cannot be loaded from \"Device Libraries\": choosing again";
  };
  struct Case {
    const char* what;
    Form glide, software;
    std::string line;  // the start's log holds it
  } cases[] = {
      {"first start beside a cut library", kCut, kWhole, cutLine},
      {"the chosen library gone", kWhole, kGone, again(software)},
      {"the chosen library cut", kCut, kWhole, again(glide)},
  };
  for (const Case& start : cases) {
    SCOPED_TRACE(start.what);
    put(glide.c_str(), start.glide);
    put(software.c_str(), start.software);
    const size_t before = Log().size();
    EXPECT_EQ(Run("--frames 5"), 0) << Errors();
    const std::string log = Log().substr(before);
    EXPECT_NE(log.find(start.line), std::string::npos) << log;
    EXPECT_NE(log.find("tyrovast: exit 0\n"), std::string::npos) << log;
  }
}

TEST_F(HeadlessRun, StopSignalsEndTheGameThroughItsNormalShutDown) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string home = home_ + "/run" + std::to_string(signal);  // a first start each time
    std::filesystem::create_directory(home);
    const pid_t pid = Start(home);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Stop(pid, signal, home)) << Read(home + "/tyrovast.log");
  }
}

// Two games on one game folder would overwrite each other's database and
// attract copies: the second refuses to start, whatever its home and
// whatever path names the folder, while the first plays on.
TEST_F(HeadlessRun, ASecondGameOnTheSameGameFolderIsRefusedWhateverItsHome) {
  const std::string first = home_ + "/first", second = home_ + "/second";
  std::filesystem::create_directory(first);
  std::filesystem::create_directory(second);
  std::filesystem::create_directory_symlink(game_, home_ + "/same-game");
  const pid_t pid = Start(first);
  ASSERT_GT(pid, 0);
  const std::string real = std::filesystem::canonical(game_).string();
  for (const std::string& folder : {game_, home_ + "/same-game"}) {
    SCOPED_TRACE(folder);
    std::string command = "cd / && '" TYROVAST_EXE "' --headless --frames 5 --home '" + second + "' --data '" + folder +
                          "' >/dev/null 2>'" + second + "/stderr.txt'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(Read(second + "/stderr.txt").find("another game is running on the game folder " + real),
              std::string::npos)
        << Read(second + "/stderr.txt");
    EXPECT_EQ(Read(second + "/tyrovast.log").find("pleaseWait"), std::string::npos) << "it started";
  }
  EXPECT_TRUE(Stop(pid, SIGTERM, first)) << Read(first + "/tyrovast.log");
  // The folder is free again once the first has ended.
  EXPECT_EQ(Run("--frames 5 --fast"), 0) << Errors();
}

TEST_F(HeadlessRun, HelpPrintsTheUsageAndStartsNothing) {
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const std::string command = "'" TYROVAST_EXE "' " + std::string(help) + " --home '" + home_ +
                                "' >'" + home_ + "/out.txt' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(Read(home_ + "/out.txt").find("usage: tyrovast"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home_ + "/tyrovast.log"));
  }
}

// As a newcomer follows the README: the tool run from a folder with a
// relative name, then the game started from what it made.
TEST_F(HeadlessRun, TheDemoDataToolMakesAGameFolderTheGameStartsFrom) {
  const std::string tool = "cd '" + home_ + "' && '" TYROVAST_DEMO_DATA_EXE "' ";
  for (const char* help : {"--help", "-h"}) {
    EXPECT_EQ(std::system((tool + help + " >out.txt").c_str()), 0);
    EXPECT_NE(Read(home_ + "/out.txt").find("usage: tyrovast-demo-data"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home_ + "/" + help));
  }
  ASSERT_EQ(std::system((tool + "made/game >out.txt 2>&1").c_str()), 0) << Read(home_ + "/out.txt");
  EXPECT_NE(Read(home_ + "/out.txt").find("ready in " + home_ + "/made/game"), std::string::npos)
      << Read(home_ + "/out.txt");
  EXPECT_EQ(Run("--frames 5 --fast --data '" + home_ + "/made/game'"), 0) << Errors();
  EXPECT_NE(Log().find("quit after 5 frames"), std::string::npos) << Log();
}

// Two builds of one game folder, or a build and a game on it, would remove
// and overwrite each other's files: the tool takes the folder's lock as a
// game does and, while another holds it, says so and waits, touching
// nothing.
TEST_F(HeadlessRun, TheDemoDataToolWaitsWhileAnotherHoldsTheGameFolder) {
  const std::string game = home_ + "/held";
  const std::string recording = game + "/Data/replays/Attract_ThePole_Long.Joy.60";
  std::filesystem::create_directories(game + "/Data/replays");
  std::ofstream(recording) << "another build's recording";
  platform::InstanceLock other;
  ASSERT_TRUE(other.AcquireFolder(game));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t tool = fork();
  if (tool == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    freopen("/dev/null", "w", stderr);
    execl(TYROVAST_DEMO_DATA_EXE, TYROVAST_DEMO_DATA_EXE, game.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string said;
  char c;
  while (said.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) said += c;
  close(out[0]);
  EXPECT_EQ(said, "tyrovast-demo-data: waiting for " + game + ": another build or a game is using it\n");
  EXPECT_EQ(Read(recording), "another build's recording");
  EXPECT_FALSE(std::filesystem::exists(game + "/Data/qz.db"));
  kill(tool, SIGKILL);
  waitpid(tool, nullptr, 0);
}

TEST_F(HeadlessRun, TheFontToolRefusesASizeThatIsNoNumberAndNoCharacters) {
  struct Case {
    const char* size;
    const char* characters;
    const char* said;
  } cases[] = {{"abc", "ascii", "not a number"}, {"0", "ascii", "not a number"}, {"20", "", "no characters"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const std::string command = "'" TYROVAST_FONT_EXE "' '" TYROVAST_FONT_SOURCE_DIR "/DejaVuSans.ttf' '" +
                                std::string(c.size) + "' '" + c.characters + "' '" + home_ +
                                "' f 2>'" + home_ + "/err.txt'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    EXPECT_NE(Read(home_ + "/err.txt").find(c.said), std::string::npos) << Read(home_ + "/err.txt");
    EXPECT_FALSE(std::filesystem::exists(home_ + "/f.txt"));
  }
}

TEST_F(HeadlessRun, UnknownOptionIsAUsageError) {
  EXPECT_EQ(Run("--no-such-option"), 2);
  EXPECT_EQ(Run("--frames many"), 2);
}

// An X server without a window manager: full screen must size the window to
// the screen itself, since nobody else will (the picture was scaled to the
// screen inside a window that stayed 640 x 480). Needs Xvfb and xwininfo.
TEST_F(HeadlessRun, FullScreenCoversTheScreenWithoutAWindowManager) {
  if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs Xvfb and xwininfo";
  const std::string script = home_ + "/full_screen.sh";
  {
    std::ofstream out(script);
    // The system's X and D-Bus libraries keep buffers to the end; the leak
    // check of the game's own memory is every other run's.
    out << "H='" << home_ << "'\n"
        << "export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1\n"
        << "Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>\"$H/display\" 2>/dev/null &\n"
           "xvfb=$!\n"
           "for i in $(seq 200); do [ -s \"$H/display\" ] && break; sleep 0.05; done\n"
           "export DISPLAY=:$(cat \"$H/display\")\n"
           "SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy TYROVAST_CD_DRIVE=none TYROVAST_MIXER_CARD=none '" TYROVAST_EXE
           "' --fast --frames 60 --data '" + game_ + "' "
           "--home \"$H\" >/dev/null 2>\"$H/stderr.txt\" &\n"
           "game=$!\n"
           "geometry=none\n"
           "while kill -0 $game 2>/dev/null; do\n"
           "  found=$(xwininfo -root -children 2>/dev/null | grep '(\"tyrovast\"' | awk '{print $(NF-1)}')\n"
           "  [ -n \"$found\" ] && geometry=$found\n"
           "  [ \"$geometry\" = 1024x768+0+0 ] && break\n"
           "  sleep 0.05\n"
           "done\n"
           "wait $game; echo $? >\"$H/exit\"\n"
           "echo \"$geometry\" >\"$H/geometry\"\n"
           "kill $xvfb; wait $xvfb 2>/dev/null\n";
  }
  ASSERT_EQ(std::system(("sh '" + script + "'").c_str()), 0);
  EXPECT_EQ(Read(home_ + "/geometry"), "1024x768+0+0\n") << Errors();
  EXPECT_EQ(Read(home_ + "/exit"), "0\n") << Errors() << Log();
}

// An X server without a window manager: another client unmaps the game's
// window (the game becomes inactive and waits) and maps it again. Nobody
// gives the window its focus back there, so the game must take up its
// frames again itself, and end at its frame count. Needs Xvfb.
TEST_F(HeadlessRun, AWindowUnmappedAndMappedAgainWithoutAWindowManagerGoesOn) {
  if (!XServer::Available()) GTEST_SKIP() << "needs Xvfb";
  XServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const std::string display = server.display();
  std::ofstream(home_ + "/script.txt") << "50 hold 600 " << home_ << "/go\n";
  std::vector<std::string> environment = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                          "TYROVAST_CD_DRIVE=none", "TYROVAST_MIXER_CARD=none",
                                          // The system's X libraries keep buffers to the end.
                                          "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
  AddInheritedEnvironment(&environment);
  RunningGame game({TYROVAST_EXE, "--fast", "--frames", "100", "--home", home_, "--data", game_, "--input",
                    home_ + "/script.txt"},
                   environment, home_ + "/tyrovast.log");
  ASSERT_TRUE(game.WaitForLog("The input script holds at frame 50 ")) << game.Log();
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr);
  const Window window = FindGameWindow(x, DefaultRootWindow(x));
  ASSERT_NE(window, 0u);
  XUnmapWindow(x, window);
  XSync(x, False);
  ASSERT_TRUE(game.WaitForLog("The game window is inactive")) << game.Log();
  const size_t inactive = game.Log().size();
  XMapWindow(x, window);
  XSync(x, False);
  XCloseDisplay(x);
  EXPECT_TRUE(game.WaitForLog("The game window is active again\n", inactive)) << game.Log();
  std::ofstream(home_ + "/go") << "";
  ASSERT_TRUE(game.WaitForLog("tyrovast: exit ")) << game.Log();
  const int status = game.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << game.Log();
  EXPECT_NE(game.Log().find("GameMain: quit after 100 frames\n"), std::string::npos) << game.Log();
}

// A run's own game folder keeps what the run saves: its database, a race's
// recording, an attract copy and a ghost lap, written as the game writes
// them, land in that folder and the built folder's files, which other tests
// read meanwhile, stay as they were.
TEST_F(HeadlessRun, WhatARunSavesInItsGameFolderLeavesTheBuiltFolderAsItWas) {
  namespace fs = std::filesystem;
  const fs::path built = TYROVAST_GAME_DIR;
  const char* const kSaved[] = {"Data/qz.db", "Data/replays/Attract_ThePole_Medium.Joy.60",
                                "Data/replays/Attract_ThePole_Medium.Joy.db.60", "Data/ghosts/saved.ghost"};
  for (const char* name : kSaved) {
    const std::string before = Read((built / name).string());
    const std::string saved = std::string("saved by a run: ") + name;
    ASSERT_TRUE(platform::WriteFileDurablyOrKeep((fs::path(game_) / name).string(), saved.data(), saved.size()))
        << name;
    EXPECT_EQ(Read((fs::path(game_) / name).string()), saved) << name;
    EXPECT_EQ(Read((built / name).string()), before) << name << " was written through into the built folder";
    EXPECT_EQ(fs::exists(built / name), !before.empty()) << name;
  }
}

}  // namespace
