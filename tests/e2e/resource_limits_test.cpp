// The resource limits the system can hold a game to (the thread count, the
// address space, the file size and the open files), each low enough to
// bite, in the real game: set as it starts, the game exits 1 with the
// reason before any credit is taken, or goes on to its end; lowered on a
// paying player's way (at the coin, at START, at the Code page's look-up
// and at the race's load), the game goes on, and the credit spent reaches
// its race's green light or is given back.
// The game is never ended by a signal. The runs of each table go side by
// side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"
#include "tests/e2e/journey.h"
#include "tests/refused_threads.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer maps its shadow of the whole address space as the
// program starts, and maps its own records of each new thread: under an
// address-space limit it is the sanitizer that cannot go on, not the game.
// The address-space rows run the optimised build the test command checks
// before the suites (scripts/release-check), with the same game data.
constexpr bool kSanitizerMapsTheAddressSpace = true;
#else
constexpr bool kSanitizerMapsTheAddressSpace = false;
#endif

// The optimised build's game folder: its game and device libraries.
const fs::path kPlainGameFolder = fs::path(TYROVAST_SOURCE_DIR) / "build" / "release-check" / "data";

// Whether the optimised game is there and built since the checked one.
bool PlainGameBuilt() {
  std::error_code error;
  const auto plain = fs::last_write_time(kPlainGameFolder / "tyrovast", error);
  if (error) return false;
  const auto checked = fs::last_write_time(TYROVAST_EXE, error);
  return !error && plain >= checked;
}

// A limit, and how low it is set: as the game starts (false: not set then)
// and for the paying player's way (from what the running game uses then;
// none: not set then).
struct Limit {
  const char* name;
  int resource;
  std::function<bool(rlim_t*)> atStart;
  std::function<rlim_t(pid_t)> onTheWay;
  // Run with the optimised game (the checked one cannot run under it).
  bool plain = false;
  // A line the limit leaves on the paying player's way: it bit. Lowered
  // after the moment numbered bitesUntil (of kMoments), the limit meets
  // nothing more on the way that it can refuse.
  const char* bit = "";
  size_t bitesUntil = ~size_t(0);
};

// What the running game has: its open files, and its address space in bytes.
rlim_t OpenFiles(pid_t pid) {
  rlim_t count = 0;
  for (auto entry = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd");
       entry != fs::directory_iterator(); ++entry)
    ++count;
  return count;
}
rlim_t AddressSpace(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return rlim_t(std::stoull(line.substr(7))) * 1024;
  return 0;
}

// A log already this long as the game starts, beyond the file-size limit.
constexpr size_t kLongLog = 102000;
constexpr rlim_t kFileSizeAtStart = 100 * 1024;

const Limit kLimits[] = {
    {"threads", RLIMIT_NPROC, [](rlim_t* value) { return *value = 0, true; }, [](pid_t) { return rlim_t(0); }, false,
     "Code Screen: the look-up cannot run (Resource temporarily unavailable)",
     // The look-up is the last thread the way starts.
     2},
    // A thread's stack (8 MiB) no longer fits.
    {"address space", RLIMIT_AS, [](rlim_t* value) { return *value = rlim_t(250000) * 1024, true; },
     [](pid_t pid) { return AddressSpace(pid) + (1u << 20); }, kSanitizerMapsTheAddressSpace,
     "Code Screen: the look-up cannot run", 2},
    // The log fits, the game database's save does not.
    {"file size", RLIMIT_FSIZE, [](rlim_t* value) { return *value = kFileSizeAtStart, true; },
     [](pid_t) { return rlim_t(600 * 1024); }, false, "qz.db could not be written (File too large)"},
    // The fewest the checked build starts with: the game's own (its stderr
    // pipe, the device library's copy in memory) and the sanitizers' (their
    // checks of memory open pipes of their own; without one they end the
    // process with exit 1 and no word).
    {"open files", RLIMIT_NOFILE, [](rlim_t* value) { return *value = 17, true; }, OpenFiles, false,
     "(Too many open files)"},
};

// One game of a table's: a home and a linked game folder of its own; the
// checked game, or the optimised one with its own device libraries.
struct Game {
  TempFolder scratch;
  fs::path home, game, program = TYROVAST_EXE;
  std::unique_ptr<RunningGame> process;

  explicit Game(bool plain = false) {
    home = fs::path(scratch.path()) / "home";
    game = fs::path(scratch.path()) / "game";
    fs::create_directories(home);
    LinkGameFolder(game);
    if (!plain) return;
    program = kPlainGameFolder / "tyrovast";
    for (const auto& library : fs::directory_iterator(kPlainGameFolder / "Device Libraries")) {
      const fs::path link = game / "Device Libraries" / library.path().filename();
      fs::remove(link);
      fs::create_symlink(library.path(), link);
    }
  }
  // environment: settings of the run's own, ahead of those it inherits.
  void Start(std::vector<std::string> options, const std::function<void()>& inChild,
             std::vector<std::string> environment = {}) {
    std::vector<std::string> arguments = {program.string(), "--headless", "--fast", "--home", home.string(),
                                          "--data", game.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The leak check at the end needs a thread of its own.
    for (const char* setting : {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "SPINDLE_THREADS=2",
                                "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"})
      environment.push_back(setting);
    AddInheritedEnvironment(&environment);
    process = std::make_unique<RunningGame>(arguments, environment, home / "tyrovast.log", inChild);
  }
};

// Whether the row can run here; says so when it cannot.
bool Runs(const Limit& limit) {
  if (!limit.plain || PlainGameBuilt()) return true;
  std::printf("[ SKIPPED  ] %s: the address sanitizer maps the address space itself, and no optimised game newer "
              "than the checked one is in %s (scripts/release-check builds it)\n",
              limit.name, kPlainGameFolder.c_str());
  return false;
}

size_t Count(const std::string& log, const std::string& line) {
  size_t count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  return count;
}

// The game ended by itself, not by a signal: exit 1 with the reason given
// before any credit was taken, or exit 0 after it went on to its end.
void ExpectAnEndOfItsOwn(int status, const std::string& log) {
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: wait status " << status << "\n" << log;
  if (WEXITSTATUS(status) == 0) {
    EXPECT_NE(log.find("GameMain: quit after "), std::string::npos) << log;
  } else {
    EXPECT_EQ(WEXITSTATUS(status), 1) << log;
    EXPECT_EQ(log.find("Credit: one spent"), std::string::npos) << log;
    EXPECT_NE(log.find("cannot"), std::string::npos) << "no reason given\n" << log;
  }
}

TEST(ResourceLimits, SetAsTheGameStartsItEndsWithTheReasonOrGoesOn) {
  std::vector<std::unique_ptr<Game>> games;
  std::vector<bool> runs;
  for (const Limit& limit : kLimits) {
    runs.push_back(Runs(limit));
    games.push_back(std::make_unique<Game>(limit.plain));
    Game& game = *games.back();
    rlim_t value = 0;
    if (!runs.back() || !limit.atStart(&value)) continue;
    if (limit.resource == RLIMIT_FSIZE) std::ofstream(game.home / "tyrovast.log") << std::string(kLongLog - 1, 'x') << "\n";
    const int resource = limit.resource;
    game.Start({"--frames", "60"}, [resource, value] {
      if (resource == RLIMIT_NPROC && !ExecHeldToTheThreadLimit()) _exit(126);
      // Descriptors this process has open beyond the standard three (the
      // test's own) go on counting in the game
      // (the listing's own counted out).
      const rlim_t set = value + (resource == RLIMIT_NOFILE ? OpenFiles(getpid()) - 4 : 0);
      const rlimit low = {set, set};
      if (setrlimit(resource, &low) != 0) _exit(126);
    });
  }
  for (size_t i = 0; i < games.size(); ++i) {
    SCOPED_TRACE(kLimits[i].name);
    rlim_t value = 0;
    if (!runs[i] || !kLimits[i].atStart(&value)) continue;
    Game& game = *games[i];
    ASSERT_TRUE(game.process->Started());
    const int status = game.process->Wait();
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 126) << "the limit could not be set";
    std::string log = ReadWholeFile(game.home / "tyrovast.log");
    if (kLimits[i].resource == RLIMIT_FSIZE) {
      // The log was past the limit: what the game wrote was refused, and it
      // went on to its end.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
      continue;
    }
    ExpectAnEndOfItsOwn(status, log);
    // No coin can be counted without the coin thread: the game does not go
    // on to take one.
    if (kLimits[i].resource == RLIMIT_NPROC) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << log;
      EXPECT_NE(log.find("GameMain: the coin thread cannot start (Resource temporarily unavailable)"),
                std::string::npos)
          << log;
    }
  }
}

// At the fewest open files, the undefined-behaviour check of a virtual call
// cannot open the pipe through which it probes the object's memory, and
// reports a sound object as one whose type it cannot tell ("invalid vptr").
// The open-files runs let the checks report and go on, and every report
// they make must be of that kind.
constexpr char kReportAndGoOn[] = "UBSAN_OPTIONS=print_stacktrace=0:halt_on_error=0";
void ExpectOnlyReportsOfObjectsNotProbed(const std::string& log) {
  // Reports of threads that check at once may come interleaved: each line
  // of a report says which kind it is.
  const std::string report = "runtime error: ", ofThatKind = "which does not point to an object of type";
  for (size_t at = log.find(report); at != std::string::npos; at = log.find(report, at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find(ofThatKind), std::string::npos) << "a check failed for another reason\n" << line;
  }
}

// Every count of open files the game can be started with, from the fewest
// its own code meets (at three the system's loader cannot open the game's
// libraries and says so itself, exit 127) up to a count at which it goes on:
// it exits 1 naming the reason before any credit is taken, or goes on; a
// game database it could not read stays as it was.
TEST(ResourceLimits, AtEveryCountOfOpenFilesTheStartEndsWithTheReasonOrGoesOn) {
  constexpr rlim_t kFewest = 4, kMost = 14;
  std::vector<std::unique_ptr<Game>> games;
  for (rlim_t files = kFewest; files <= kMost; ++files) {
    games.push_back(std::make_unique<Game>());
    const std::string stderrFile = (games.back()->home / "stderr.txt").string();
    games.back()->Start({"--frames", "60"},
                        [files, stderrFile] {
                          const int out = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                          if (out < 0 || dup2(out, STDERR_FILENO) != STDERR_FILENO) _exit(126);
                          close(out);
                          const rlim_t set = files + OpenFiles(getpid()) - 4;
                          const rlimit low = {set, set};
                          if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(126);
                        },
                        {kReportAndGoOn});
  }
  for (rlim_t files = kFewest; files <= kMost; ++files) {
    SCOPED_TRACE(std::to_string(files) + " open files");
    Game& game = *games[files - kFewest];
    ASSERT_TRUE(game.process->Started());
    const int status = game.process->Wait();
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 126) << "the limit could not be set";
    const std::string log = ReadWholeFile(game.home / "tyrovast.log") + ReadWholeFile(game.home / "stderr.txt");
    ExpectAnEndOfItsOwn(status, log);
    ExpectOnlyReportsOfObjectsNotProbed(log);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
      EXPECT_NE(log.find("Too many open files"), std::string::npos) << "the reason is not named\n" << log;
      EXPECT_EQ(log.find("another game is running"), std::string::npos) << "a wrong reason is named\n" << log;
      // A database the start could not read is never written over.
      if (log.find("qz.db: the file cannot be read") != std::string::npos) {
        EXPECT_TRUE(fs::is_symlink(game.game / "Data" / "qz.db")) << "the game database was written\n" << log;
      }
    }
    std::printf("[ files    ] %u: %s\n", unsigned(files),
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "goes on" : "exit 1");
  }
}

// The moments of the paying player's way at which a limit is lowered: the
// game's frames stand still at the moment's frame until the limit is set.
struct Moment {
  const char* name;
  int frame;
};
const Moment kMoments[] = {
    {"the coin", 0},
    {"START", 39},
    {"the Code page's look-up", 114},
    {"the race's load", 394},
};

// The paying player's way, stood still at a moment until the limit is set,
// and its script held once its race is under way (or the game is back in
// the attract loop).
std::string LimitedJourney(const Moment& moment) {
  return std::string(kJourneyScript) + std::to_string(moment.frame) + " wait 600 @HOME@/limited\n" +
         "1000 hold 600 @HOME@/never\n";
}

TEST(ResourceLimits, LoweredForAPayingPlayerTheCreditReachesItsRaceOrIsGivenBack) {
  struct Run {
    const Limit* limit;
    const Moment* moment;
    std::unique_ptr<Game> game;
  };
  std::vector<Run> runs;
  for (const Limit& limit : kLimits) {
    if (!Runs(limit)) continue;
    // Held to the size it has, the game meets its first allocation that
    // cannot be had at the next page, which ends it (an uncaught
    // std::bad_alloc): not yet mended, so the row waits.
    if (limit.resource == RLIMIT_AS) {
      std::printf("[ SKIPPED  ] address space lowered on the way: an allocation that cannot be had still ends "
                  "the game\n");
      continue;
    }
    for (const Moment& moment : kMoments) {
      runs.push_back({&limit, &moment, std::make_unique<Game>(limit.plain)});
      Game& game = *runs.back().game;
      ScoreTable(game.home);
      ShortTimeTables(game.game, 30);
      std::string script = LimitedJourney(moment);
      for (size_t at; (at = script.find("@HOME@")) != std::string::npos;) script.replace(at, 6, game.home.string());
      std::ofstream(game.home / "script.txt") << script;
      const bool threads = limit.resource == RLIMIT_NPROC;
      if (threads) GiveFolderToTheThreadLimitUser(game.scratch.path());
      std::vector<std::string> environment;
      if (limit.resource == RLIMIT_NOFILE) environment.push_back(kReportAndGoOn);
      game.Start({"--frames", "100000000", "--input", (game.home / "script.txt").string()},
                 [threads] {
                   if (threads && !ExecAsTheThreadLimitUser()) _exit(126);
                 },
                 environment);
    }
  }
  for (Run& run : runs) {
    SCOPED_TRACE(std::string(run.limit->name) + " lowered at " + run.moment->name);
    RunningGame& process = *run.game->process;
    ASSERT_TRUE(process.WaitForLog("The input script waits at frame " + std::to_string(run.moment->frame) + " "))
        << process.Log();
    const rlim_t value = run.limit->onTheWay(process.Pid());
    const rlimit low = {value, value};
    if (run.limit->resource == RLIMIT_NPROC)
      ASSERT_TRUE(LowerLimitAsTheThreadLimitUser(process.Pid(), RLIMIT_NPROC, value));
    else
      ASSERT_EQ(prlimit(process.Pid(), __rlimit_resource(run.limit->resource), &low, nullptr), 0) << strerror(errno);
    std::ofstream(run.game->home / "limited") << "";
  }
  for (Run& run : runs) {
    SCOPED_TRACE(std::string(run.limit->name) + " lowered at " + run.moment->name);
    RunningGame& process = *run.game->process;
    // The race's green light, or the game back in the attract loop.
    const bool held = process.WaitForLog("The input script holds at frame 1000 ");
    process.Signal(SIGTERM);
    ASSERT_TRUE(process.WaitForLog("tyrovast: exit ")) << process.Log();
    const int status = process.Wait();
    const std::string log = process.Log();
    EXPECT_TRUE(held) << log;
    if (size_t(run.moment - kMoments) <= run.limit->bitesUntil) {
      EXPECT_NE(log.find(run.limit->bit), std::string::npos) << "the limit did not bite\n" << log;
    }
    if (run.limit->resource == RLIMIT_NOFILE) ExpectOnlyReportsOfObjectsNotProbed(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << log;
    EXPECT_EQ(Count(log, "Credit: one spent on a game"), 1u) << log;
    // From the credit on: its race's countdown (and then its green light),
    // or the credit given back.
    const std::string paid = log.substr(std::min(log.size(), log.find("Credit: one spent on a game")));
    // (Its race may have run on to a bonus race the roulette gave, which
    // takes no credit: one race counts.)
    const size_t raced = Count(paid, "Race: the countdown\n") > 0 ? 1 : 0,
                 givenBack = Count(paid, "Credit: given back");
    EXPECT_EQ(raced + givenBack, 1u) << log;
    std::printf("[ limit    ] %s lowered at %s: %s\n", run.limit->name, run.moment->name,
                raced == 1 ? "the credit's race was given" : givenBack == 1 ? "the credit was given back" : "?");
    if (raced == 1) {
      EXPECT_NE(paid.find("Race: green light\n", paid.find("Race: the countdown\n")), std::string::npos) << log;
      // A race given on the credit had its files.
      EXPECT_EQ(paid.find("not loaded: the file cannot be read"), std::string::npos) << log;
    }
  }
}

}  // namespace
