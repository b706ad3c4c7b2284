// Runs the real executable headless with a temporary home folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "engine/device/device_info.h"
#include "engine/device/n3d_device.h"
#include "frontend/arcade/registry_files.h"
#include "kernel/registry_values.h"
#include "platform/debug_output.h"
#include "platform/durable_file.h"
#include "platform/home.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "tests/e2e/cabinet_devices.h"
#include "tests/e2e/game_folder.h"
#include "tests/e2e/journey.h"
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

// The device library in use while a race runs, copied over as an update
// does (cp writes the file in place, here with the same bytes), renamed
// over, cut to half its size and made a named pipe: the game runs on to its
// frame count, and a start after the pipe chooses the other library and
// says so. Then names from outside and a library that fails: a library
// whose name holds ".." is listed and started; one whose name holds line
// ends is left out, its name in the log without making a line of its own;
// and a library of the test that fails, in turn, each operation with a
// result: where it fails the start, the other libraries are tried and the
// log says which one started; else the game runs on it.
TEST_F(HeadlessRun, ADeviceLibraryChangedOrFailingLeavesTheGameRunningOrChoosesAnother) {
  namespace fs = std::filesystem;
  const fs::path built = TYROVAST_GAME_DIR "/Device Libraries";
  const std::string glide = "Spindle Glide.so", software = "Spindle Software.so";
  // A game folder of its own whose "Device Libraries" holds copies of the
  // libraries named; the other files are the built folder's.
  auto gameWith = [&](std::string name, const std::vector<std::pair<std::string, fs::path>>& libraries) {
    std::replace(name.begin(), name.end(), ' ', '-');  // the script names the home
    // Folders of its own, so that what its races save stays in it.
    const fs::path game = LinkGameFolder(fs::path(home_) / name / "game");
    fs::remove_all(game / "Device Libraries");
    fs::create_directories(game / "Device Libraries");
    for (const auto& [file, from] : libraries) fs::copy_file(from, game / "Device Libraries" / file);
    return game;
  };
  auto start = [&](const fs::path& game, const std::string& script, int frames) {
    const fs::path home = game.parent_path() / "home";
    fs::create_directories(home);
    std::string text = script;
    for (size_t at; (at = text.find("@HOME@")) != std::string::npos;) text.replace(at, 6, home.string());
    std::ofstream(home / "script.txt") << text;
    std::vector<std::string> environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "SPINDLE_THREADS=1"};
    AddInheritedEnvironment(&environment);
    return std::make_unique<RunningGame>(
        std::vector<std::string>{TYROVAST_EXE, "--headless", "--fast", "--frames", std::to_string(frames), "--home",
                                 home.string(), "--data", game.string(), "--input", (home / "script.txt").string()},
        environment, home / "tyrovast.log");
  };
  auto ranToItsEnd = [](RunningGame& game, int frames) {
    const int status = game.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << game.Log();
    EXPECT_NE(game.Log().find("GameMain: quit after " + std::to_string(frames) + " frames\n"), std::string::npos)
        << game.Log();
  };

  // The library in use, changed in a race.
  constexpr int kRaceFrames = 800;
  struct Change {
    const char* what;
    const char* command;  // run with the library's path as $0
  } changes[] = {
      {"copied over in place", "cp \"$0.same\" \"$0\""},
      {"renamed over", "cp \"$0.same\" \"$0.new\" && mv \"$0.new\" \"$0\""},
      {"cut to half", "truncate -s $(( $(stat -c %s \"$0\") / 2 )) \"$0\""},
      {"made a named pipe", "rm \"$0\" && mkfifo \"$0\""},
  };
  struct Racing {
    const Change* change;
    fs::path game;
    std::unique_ptr<RunningGame> process;
  };
  std::vector<Racing> races;
  for (const Change& change : changes) {
    const fs::path game = gameWith(change.what, {{glide, built / glide}, {software, built / software},
                                                 {glide + ".same", built / glide}});
    races.push_back({&change, game, start(game, kJourneyScript, kRaceFrames)});
  }
  for (Racing& race : races) {
    SCOPED_TRACE(race.change->what);
    ASSERT_TRUE(race.process->WaitForLog("Race: the countdown\n")) << race.process->Log();
    ASSERT_NE(race.process->Log().find("\"" + glide + "\""), std::string::npos) << race.process->Log();
    const std::string library = (race.game / "Device Libraries" / glide).string();
    ASSERT_EQ(std::system(("sh -c '" + std::string(race.change->command) + "' '" + library + "'").c_str()), 0);
    ranToItsEnd(*race.process, kRaceFrames);
  }
  // The start after the pipe: the stored choice is no library now.
  {
    auto next = start(races.back().game, "", 5);
    ranToItsEnd(*next, 5);
    EXPECT_NE(next->Log().find("The stored 3D device library \"" + glide + "\" cannot be loaded"), std::string::npos)
        << next->Log();
    EXPECT_NE(next->Log().find(": not a file"), std::string::npos) << next->Log();
  }

  // Names from outside.
  const std::string forged = "evil\nCredit: a coin is counted (99 credits, 0 coins towards the next)\nx.so";
  {
    auto dots = start(gameWith("dots", {{"glide..so", built / glide}}), "", 5);
    auto lineEnds = start(gameWith("line ends", {{forged, built / glide}, {software, built / software}}), "", 5);
    ranToItsEnd(*dots, 5);
    EXPECT_NE(dots->Log().find("3Dfx Voodoo \"glide..so\""), std::string::npos) << dots->Log();
    ranToItsEnd(*lineEnds, 5);
    const std::string log = lineEnds->Log();
    EXPECT_NE(log.find("The device library \"evil\\x0aCredit: a coin is counted (99 credits, 0 coins towards the "
                       "next)\\x0ax.so\" is not listed"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("\nCredit: a coin is counted (99"), std::string::npos) << log;
    EXPECT_NE(log.find("Software \"" + software + "\""), std::string::npos) << log;
  }

  // The library that fails, as the stored choice beside the two shipped
  // ones; each operation with a result, from the device table.
  std::vector<std::string> failing;
#define TYROVAST_RESULT_OPERATION(index, name, result, params) \
  if (std::string(#result) == "N3D_BOOL") failing.push_back(#name);
  N3D_DEVICE_OPERATIONS(TYROVAST_RESULT_OPERATION)
#undef TYROVAST_RESULT_OPERATION
  ASSERT_FALSE(failing.empty());
  constexpr int kFrames = 20;
  struct Failing {
    std::string operation;
    fs::path game;
    std::unique_ptr<RunningGame> process;
  };
  std::vector<Failing> fails;
  for (const std::string& operation : failing) {
    const fs::path game = gameWith("fails " + operation,
                                   {{glide, built / glide}, {software, built / software}, {"fake.so", RECORDING_DEVICE_PATH}});
    std::ofstream(game / "Device Libraries" / "fake.so.cfg") << "kind 2\nfail " << operation << "\n";
    const fs::path home = game.parent_path() / "home";
    fs::create_directories(home);
    platform::DebugOutputSetQuiet(true);
    ASSERT_TRUE(platform::RegistryOpenStore(home.string()));
    N3D_DeviceInfo chosen{};
    std::strcpy(chosen.libraryName, "fake.so");
    chosen.width = 640;
    chosen.height = 480;
    chosen.depth = 16;
    uint8_t bytes[kDeviceInfoBytes];
    N3D_DeviceInfoToBytes(chosen, bytes);
    ASSERT_TRUE(RegWriteBinary(kDeviceInfoRegistryKey, kDeviceInfoRegistryValue, bytes, sizeof bytes, 2));
    platform::DebugOutputSetQuiet(false);
    fails.push_back({operation, game, start(game, "", kFrames)});
  }
  for (Failing& fail : fails) {
    SCOPED_TRACE(fail.operation);
    ranToItsEnd(*fail.process, kFrames);
    const std::string log = fail.process->Log();
    // Its calls, one a line: "<operation> <arguments> -> <result>".
    std::istringstream calls(ReadWholeFile(fail.game / "Device Libraries" / "fake.so.log"));
    bool failed = false;
    for (std::string call; std::getline(calls, call);)
      failed = failed || (call.rfind(fail.operation + " ", 0) == 0 && call.ends_with(" -> 0"));
    EXPECT_TRUE(failed) << "the library did not fail it";
    // The operations the start needs; the others' failures leave the game
    // running on the library.
    const bool startFails =
        fail.operation == "DeviceStartup" || fail.operation == "QueryCaps" || fail.operation == "Init";
    if (startFails) {
      EXPECT_NE(log.find("The 3D device library's " + fail.operation + " failed"), std::string::npos) << log;
      EXPECT_NE(log.find("Display: the 3D device library \"fake.so\" did not start: trying \"" + glide), std::string::npos)
          << log;
      EXPECT_NE(log.find("started in place of \"fake.so\""), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("did not start"), std::string::npos) << log;
    }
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
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const std::string display = server.Display();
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

// An X authority file with one cookie: a server started with it refuses
// every client that does not bring the cookie.
void WriteXAuthority(const std::string& path) {
  std::string record;
  auto field = [&record](const std::string& bytes) {
    record += char(bytes.size() >> 8);
    record += char(bytes.size() & 0xff);
    record += bytes;
  };
  record += std::string("\x01\x00", 2);  // a local connection's
  field("localhost");
  field("0");
  field("MIT-MAGIC-COOKIE-1");
  field("tyrovast-cookie!");  // 16 bytes
  std::ofstream(path, std::ios::binary) << record;
}

// A display the game cannot show its window on, or loses while it runs:
// the X server killed in the attract loop and in a race (the game ends
// through its shut-down: the quit logged, the backup equal to the
// registry, exit 1 so that the cabinet's unit starts it again), a server
// that refuses the client, no display at all and the unit's console driver
// without a device (each exits 1 at once with the reason). The cases that
// need no server run side by side with the killed ones. Needs Xvfb.
TEST_F(HeadlessRun, ADisplayLostOrRefusedEndsTheGameWithAFailure) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs Xvfb";
  namespace fs = std::filesystem;
  // SDL would take the host's own screen where it has a device for it.
  const bool hostScreen = fs::exists("/dev/dri");
  WriteXAuthority(home_ + "/cookie");
  std::ofstream(home_ + "/no-cookie") << "";
  struct Case {
    const char* what;
    const char* server;  // "": none; "plain", or "cookie" (refuses clients without it)
    const char* driver;  // SDL_VIDEODRIVER, or "" for none
    const char* killAt;  // kill the server once the log holds it; "": never
    const char* said;    // the log holds it
  } cases[] = {
      {"killed in the attract loop", "plain", "x11", "Page: License Screen\n",
       "Display: the connection to the display is lost: the game is closing\n"},
      {"killed in a race", "plain", "x11", "Race: the countdown\n",
       "Display: the connection to the display is lost: the game is closing\n"},
      {"a server that refuses the client", "cookie", hostScreen ? "x11" : "", "", "Cannot start the SDL video: "},
      {"no display at all", "", "", "", "Cannot start the SDL video: "},
      {"the unit's console driver without a device", "", "kmsdrm", "", "Cannot start the SDL video: "},
  };
  struct Run {
    const Case* c;
    std::string home;
    std::unique_ptr<XServer> server;
    std::unique_ptr<RunningGame> game;
  };
  std::vector<Run> runs;
  for (const Case& c : cases) {
    if (hostScreen && !c.server[0]) {
      std::cout << "[ SKIPPED  ] " << c.what << ": this machine has a screen SDL would take\n";
      continue;
    }
    // The script names the home: a name without blanks.
    std::string folder = c.what;
    std::replace(folder.begin(), folder.end(), ' ', '-');
    Run run{&c, home_ + "/" + folder, nullptr, nullptr};
    fs::create_directories(run.home);
    std::vector<std::string> environment = {"SDL_AUDIODRIVER=dummy", "TYROVAST_CD_DRIVE=none",
                                            "TYROVAST_MIXER_CARD=none", "XDG_RUNTIME_DIR=" + run.home,
                                            // The system's X libraries keep buffers to the end.
                                            "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    if (c.driver[0]) environment.push_back(std::string("SDL_VIDEODRIVER=") + c.driver);
    if (c.server[0]) {
      const bool cookie = std::string(c.server) == "cookie";
      run.server = std::make_unique<XServer>(cookie ? std::vector<std::string>{"-auth", home_ + "/cookie"}
                                                    : std::vector<std::string>{});
      ASSERT_FALSE(run.server->Display().empty()) << c.what << ": Xvfb did not start";
      environment.push_back("DISPLAY=" + run.server->Display());
      environment.push_back("XAUTHORITY=" + home_ + "/no-cookie");
    }
    AddInheritedEnvironment(&environment);
    std::string script = kJourneyScript;
    for (size_t at; (at = script.find("@HOME@")) != std::string::npos;) script.replace(at, 6, run.home);
    std::ofstream(run.home + "/script.txt") << script;
    run.game = std::make_unique<RunningGame>(
        // A run that should not start at all gets a few frames only, so
        // that one that starts anyway comes to its end.
        std::vector<std::string>{TYROVAST_EXE, "--fast", "--frames", c.killAt[0] ? "100000000" : "60", "--home",
                                 run.home, "--data",
                                 LinkGameFolder(run.home + "/game"), "--input", run.home + "/script.txt"},
        environment, run.home + "/tyrovast.log");
    runs.push_back(std::move(run));
  }
  for (Run& run : runs) {
    SCOPED_TRACE(run.c->what);
    if (run.c->killAt[0]) {
      ASSERT_TRUE(run.game->WaitForLog(run.c->killAt)) << run.game->Log();
      run.server->Stop(SIGKILL);
    }
    const int status = run.game->Wait();
    const std::string log = run.game->Log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status << "\n" << log;
    EXPECT_NE(log.find(run.c->said), std::string::npos) << log;
    EXPECT_NE(log.find("tyrovast: exit 1\n"), std::string::npos) << log;
    if (!run.c->killAt[0]) {
      EXPECT_NE(log.find("the game window cannot be shown on a display"), std::string::npos) << log;
      EXPECT_EQ(log.find("Page: "), std::string::npos) << "it ran on\n" << log;
      continue;
    }
    EXPECT_NE(log.find("GameMain: quit after "), std::string::npos) << log;
    EXPECT_NE(log.find("tyrovast: the display was lost: the game ends with a failure\n"), std::string::npos) << log;
    platform::DebugOutputSetQuiet(true);
    ASSERT_TRUE(platform::SetHomeFolder(run.home));
    ASSERT_TRUE(platform::RegistryOpenStore(run.home));
    const std::string registry = BuildRegistryExport();
    platform::DebugOutputSetQuiet(false);
    EXPECT_EQ(ReadWholeFile(run.home + "/Blazecore.reg"), registry);
  }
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
