// The cabinet against the outside calls that can wait, all held at once in
// one run of the real game: its score table locked by another program (an
// exclusive SQLite lock on the data source's file) from before the start to
// after the end, the name server of its linked-game host silent (where a
// private mount namespace lets the run have a name server of its own),
// its stderr a pipe nobody reads, and its LED display's line a
// pseudo-terminal nobody reads, both full from the start (the device library
// writes to that stderr itself, at the start). The game walks
// the operator's codes reset, a paid game with a personal code, the search
// for a linked game and a race to game over, and is stopped with SIGTERM,
// which must end it within 5 s.
//
// Each hold starts at an event of the run and must see the game get past
// the call and draw frames while it still holds: the table stays locked
// for the whole run, and the name server's hold ends when the resolver asks
// it again (after 30 s). A window thread that waited for the call would
// come past it only once the hold was over (or the case's limit of 30 s
// was). After the stop the backup equals the registry and the log says
// what the locked table did not take; the table's row is untouched.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frontend/arcade/registry_files.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/registry.h"
#include "tests/e2e/game_folder.h"
#include "tests/e2e/journey.h"
#include "tests/pty_pair.h"
#include "tests/sqlite_lock.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEvery = 10;  // a screenshot every 10 drawn frames
// How long a case waits for the game to get past a held call, and how long
// the operator's stop may take with every call still held. The held parties
// hold for far longer (the table's lock, the stopped stderr reader and the
// full LED line for the whole run, the silent name server's resolver
// 150 s), while the game's own waits for them are a few seconds each: a
// game that waited for a held call misses these bounds however slow the
// machine, and a loaded machine's slow frames stay well within them.
constexpr auto kHold = std::chrono::seconds(120);
constexpr auto kStopBound = std::chrono::seconds(30);
constexpr char kSearchHost[] = "linked-cabinet.test";
constexpr char kResetWaits[] =
    "Score table: the table does not answer, so for now the operator's reset of the codes database was not carried "
    "out";

// The run's input: the technical menu's codes reset (game page, fifth row),
// then the credit the day before left: the code 00111, the name AB, track,
// car and gearbox, the lonely host's start of a single race, the race with
// the pedal down. The script stands at two places until the case has seen
// the page come (files the case creates).
std::string StallScript(const fs::path& home) {
  std::string script = R"(device wheel "Cabinet Wheel" buttons 4
0 axis 0 x 32768
0 axis 0 y 32768
90 key T press
184 key V press
187 button 0 2 down
188 button 0 2 up
287 key V press
290 key V press
293 key V press
296 key V press
299 key V press
302 button 0 2 down
303 button 0 2 up
)";
  // From the row the reset leaves the focus on to "ok".
  for (int f = 331; f < 358; f += 3) script += std::to_string(f) + " key V press\n";
  script += "358 button 0 2 down\n359 button 0 2 up\n";
  // "Exit technical menu".
  script += "458 button 0 2 down\n459 button 0 2 up\n";
  // The paid game: the journey's lines from its START on, 560 frames on.
  std::string journey = kJourneyScript;
  journey.erase(0, journey.find("40 key S press"));
  journey.erase(journey.find("# The race"));
  for (size_t at = 0; at < journey.size();) {
    const size_t end = journey.find('\n', at);
    const std::string line = journey.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.find(' ');
    script += std::to_string(std::stoi(line.substr(0, blank)) + 560) + line.substr(blank) + "\n";
  }
  script += "676 hold 120 " + (home / "name-page").string() + "\n";
  script += "962 hold 120 " + (home / "lobby-page").string() + "\n";
  script += "1010 axis 0 y 0\n";
  return script;
}

// A name server that never answers: a UDP socket on port 53 of a loopback
// address of its own, named by a resolv.conf that the game sees in a private
// mount namespace. Counts the questions it gets.
class SilentNameServer {
 public:
  explicit SilentNameServer(const fs::path& folder) {
    std::random_device random;
    const uint32_t host = 0x7f000000u | (random() % 0xfffffeu + 1);
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(host);
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      problem_ = std::string("no UDP port 53 for a name server: ") + std::strerror(errno);
      return;
    }
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    resolvConf_ = folder / "resolv.conf";
    std::ofstream(resolvConf_) << "nameserver " << text << "\n";
    // The mount namespace is tried in a child, as the game's start does.
    const pid_t child = fork();
    if (child == 0) _exit(EnterPrivateResolvConf(resolvConf_.c_str()) ? 0 : 1);
    int status = -1;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      problem_ = "no private mount namespace with a resolv.conf of its own (needs root)";
  }
  ~SilentNameServer() {
    if (socket_ >= 0) close(socket_);
  }
  bool Ok() const { return problem_.empty(); }
  const std::string& Problem() const { return problem_; }
  const fs::path& ResolvConf() const { return resolvConf_; }
  // The questions that came; never answered.
  int Questions() {
    char buffer[512];
    while (recv(socket_, buffer, sizeof buffer, 0) > 0) ++questions_;
    return questions_;
  }

  // In the child about to run the game: its own /etc/resolv.conf.
  static bool EnterPrivateResolvConf(const char* file) {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(file, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
  }

 private:
  int socket_ = -1;
  int questions_ = 0;
  fs::path resolvConf_;
  std::string problem_;
};

// A pipe standing in for stderr whose reader has stopped, full from the
// start.
class StoppedReader {
 public:
  StoppedReader() {
    if (pipe2(ends_, O_CLOEXEC) != 0) return;
    fcntl(ends_[1], F_SETPIPE_SZ, 4096);
    fcntl(ends_[1], F_SETFL, O_NONBLOCK);
    const std::string fill(4096, '.');
    while (write(ends_[1], fill.data(), fill.size()) > 0) {
    }
    fcntl(ends_[1], F_SETFL, 0);
  }
  ~StoppedReader() {
    for (int fd : ends_)
      if (fd >= 0) close(fd);
  }
  int WriteEnd() const { return ends_[1]; }

 private:
  int ends_[2] = {-1, -1};
};

// The LED display's line, full from the start: its slave side is written
// until it takes no more, then left to the game; nobody reads the master.
void FillLine(const std::string& slave) {
  const int fd = open(slave.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  const std::string fill(256, 'x');
  for (int i = 0; i < 4096 && write(fd, fill.data(), fill.size()) > 0; ++i) {
  }
  close(fd);
}

// The game's log and drawn frames as the run goes. Each piece of the log
// read is kept with the frames drawn before it was read and after.
class Watch {
 public:
  Watch(fs::path log, fs::path shots) : log_(std::move(log)), shots_(std::move(shots)) {}
  void Look() {
    const int before = ScanFrames();
    std::ifstream in(log_, std::ios::binary);
    in.seekg(std::streamoff(text_.size()));
    text_.append(std::istreambuf_iterator<char>(in), {});
    pieces_.push_back({text_.size(), before, ScanFrames()});
  }
  // Where text begins in the log after from; npos when it has not come.
  size_t Find(const std::string& text, size_t from = 0) const { return text_.find(text, from); }
  int Frames() const { return frames_; }
  const std::string& Text() const { return text_; }
  // The frames drawn, at the least, between the lines at two places of the
  // log (-1 when a line has not come).
  int FramesBetween(size_t first, size_t second) const {
    if (first == std::string::npos || second == std::string::npos) return -1;
    return Piece(second).before - Piece(first).after;
  }

 private:
  struct LogPiece {
    size_t end;
    int before, after;
  };
  int ScanFrames() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(shots_, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("frame_", 0) == 0) {
        frames_ = std::max(frames_, std::atoi(name.c_str() + 6));
        fs::remove(entry.path(), error);
      }
    }
    return frames_;
  }
  const LogPiece& Piece(size_t at) const {
    for (const LogPiece& piece : pieces_)
      if (at < piece.end) return piece;
    return pieces_.back();
  }

  fs::path log_, shots_;
  std::string text_;
  std::vector<LogPiece> pieces_;
  int frames_ = 0;
};

TEST(Stall, TheGameGoesOnWhileEveryOutsideCallIsHeldAndStopsInTime) {
  ASSERT_TRUE(fs::exists(SqliteLock::kDriver)) << "the SQLite ODBC driver is needed";
  const auto started = Clock::now();
  TempFolder scratch;
  const fs::path game = fs::path(scratch.path()) / "game", home = fs::path(scratch.path()) / "home",
                 shots = fs::path(scratch.path()) / "shots", script = fs::path(scratch.path()) / "script.txt";
  CopyGameFolder(TYROVAST_GAME_DIR, game);
  ShortTimeTables(game);
  fs::create_directories(home);
  fs::create_directories(shots);
  ScoreTable(home);
  RunSql(home, "INSERT INTO PLAYERS (CODE, SCORE, NAME) VALUES (111, 500, 'ANN')");
  // The day before left a credit; linked games on; paid races are no demos.
  std::ofstream(home / "HKEY_CURRENT_USER.reg")
      << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n\"Credits\"=dword:00000001\n"
      << "\"RecordDemo\"=dword:00000000\n\"MultiPlayer\"=dword:00000001\n";
  std::ofstream(script) << StallScript(home);

  SilentNameServer names(scratch.path());
  if (!names.Ok()) std::printf("[ SKIPPED  ] the name look-up is not held in this run: %s\n", names.Problem().c_str());
  StoppedReader stderrPipe;
  ASSERT_GE(stderrPipe.WriteEnd(), 0);
  PtyPair led;
  ASSERT_TRUE(led.Ok());
  FillLine(led.Slave());
  SqliteLock table((home / "players.db").string());
  ASSERT_TRUE(table.Held());

  std::vector<std::string> arguments = {(game / "tyrovast").string(), "--headless", "--frames", "100000000", "--home",
                                        home.string(), "--input", script.string(), "--screenshot-every",
                                        std::to_string(kEvery), shots.string()};
  std::vector<std::string> environment = {
      // The device library complains on stderr itself of a thread count
      // with a blank after it, at the start.
      "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "SPINDLE_THREADS=1 ", "TYROVAST_LED_PORT=" + led.Slave(),
      "TYROVAST_NETWORK_PORT=" + std::to_string(20000 + getpid() % 20000)};
  // The linked game's host by name; the resolver waits 30 s for each answer
  // and asks five times, so its look-up is still waiting at the stop.
  if (names.Ok()) {
    environment.push_back("TYROVAST_NETWORK_HOST=" + std::string(kSearchHost));
    environment.push_back("RES_OPTIONS=timeout:30 attempts:5");
  }
  AddInheritedEnvironment(&environment);  // the LED line above comes first, so it is the one taken
  const std::string resolvConf = names.Ok() ? names.ResolvConf().string() : "";
  const int stderrEnd = stderrPipe.WriteEnd();
  const pid_t child = StartQuietly(arguments, environment, [&] {
    dup2(stderrEnd, 2);
    if (!resolvConf.empty() && !SilentNameServer::EnterPrivateResolvConf(resolvConf.c_str())) _exit(126);
  });
  ASSERT_GT(child, 0);

  Watch watch(home / "tyrovast.log", shots);
  int status = -1;
  bool ended = false;
  // Polls the run until done says so, the game ends, or the hold is over.
  auto until = [&](const std::function<bool()>& done, Clock::duration hold) {
    const auto limit = Clock::now() + hold;
    while (Clock::now() < limit) {
      watch.Look();
      if (done()) return true;
      if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
      if (ended) {
        watch.Look();
        return done();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  // The game got past a held call: the line came after from, and frames
  // were drawn after it.
  auto past = [&](const std::string& line, size_t from, size_t* at, int* framesAt) {
    return [&, line, from, at, framesAt] {
      if (*at == std::string::npos) {
        *at = watch.Find(line, from);
        *framesAt = watch.Frames();
        return false;
      }
      return watch.Frames() >= *framesAt + 2 * kEvery;
    };
  };
  auto stopGame = [&] {
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ended = true;
    }
  };

  // stderr and the LED line are full before the first line and frame.
  size_t menu = std::string::npos;
  ASSERT_TRUE(until([&] { return (menu = watch.Find("Page: Options - Game Screen")) != std::string::npos; }, kHold))
      << "the game did not come to the technical menu with stderr and the LED line full\n" << watch.Text();

  // The codes reset on the locked table: frames are drawn while the table
  // keeps it waiting, and the menu is left.
  size_t atMenuEnd = std::string::npos;
  int framesAtMenuEnd = 0;
  EXPECT_TRUE(until(past("Page: License Screen", menu, &atMenuEnd, &framesAtMenuEnd), kHold))
      << "the technical menu waited for the locked table's reset\n" << watch.Text();
  const size_t reset = watch.Find("operator menu: the codes database is to be emptied", menu);
  size_t resetAnswer = std::string::npos;
  EXPECT_TRUE(until([&] { return (resetAnswer = watch.Find(kResetWaits, menu)) != std::string::npos; }, kHold))
      << watch.Text();
  EXPECT_GE(watch.FramesBetween(reset, resetAnswer), 2 * kEvery) << "no frame while the reset waited\n"
                                                                 << watch.Text();

  // The Code page's look-up on the locked table.
  size_t lookup = std::string::npos;
  ASSERT_TRUE(until([&] { return (lookup = watch.Find("Code Screen: code 111 is looked up")) != std::string::npos; },
                    kHold))
      << watch.Text();
  size_t atName = std::string::npos;
  int framesAtName = 0;
  EXPECT_TRUE(until(past("Page: Name Screen", lookup, &atName, &framesAtName), kHold))
      << "the Code page waited for the locked table\n" << watch.Text();
  EXPECT_GE(watch.FramesBetween(lookup, watch.Find("Code Screen: the score table did not answer for code 111", lookup)),
            2 * kEvery)
      << "no frame while the look-up waited\n" << watch.Text();
  std::ofstream(home / "name-page");

  // The search for the linked game's host, whose name server is silent.
  size_t trans = std::string::npos;
  ASSERT_TRUE(until([&] { return (trans = watch.Find("Page: Trans Select Screen")) != std::string::npos; }, kHold))
      << watch.Text();
  if (names.Ok()) {
    ASSERT_TRUE(until([&] { return names.Questions() > 0; }, kHold)) << "no name was asked for\n" << watch.Text();
    size_t atSearch = std::string::npos;
    int framesAtSearch = 0;
    auto searched = past("Lobby: the search found", trans, &atSearch, &framesAtSearch);
    EXPECT_TRUE(until([&] { return names.Questions() < 2 && searched(); }, kHold))
        << "the search waited for the name server (it was asked " << names.Questions() << " times)\n"
        << watch.Text();
    EXPECT_NE(watch.Find("Netplay: the name server has not answered for \"linked-cabinet.test\" yet", trans),
              std::string::npos)
        << watch.Text();
  }
  size_t lobby = std::string::npos;
  ASSERT_TRUE(until([&] { return (lobby = watch.Find("Page: Network Lobby Screen", trans)) != std::string::npos; },
                    kHold))
      << watch.Text();
  std::ofstream(home / "lobby-page");

  // The race to game over, whose write the locked table does not take.
  size_t gameOver = std::string::npos;
  ASSERT_TRUE(until([&] { return (gameOver = watch.Find("Page: GameOver", lobby)) != std::string::npos; },
                    std::chrono::minutes(3)))
      << watch.Text();
  size_t atAttract = std::string::npos;
  int framesAtAttract = 0;
  EXPECT_TRUE(until(past("Page: License Screen", gameOver, &atAttract, &framesAtAttract), kHold))
      << "game over waited for the locked table\n" << watch.Text();

  // The operator's stop, with every call still held.
  const auto stop = Clock::now();
  ASSERT_FALSE(ended) << watch.Text();
  kill(child, SIGTERM);
  const bool stoppedInTime = until([] { return false; }, kStopBound) || ended;
  const double stopSeconds = std::chrono::duration<double>(Clock::now() - stop).count();
  stopGame();
  EXPECT_TRUE(stoppedInTime) << "the stop took more than 30 s: it waited for a held call\n" << watch.Text();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << watch.Text();
  std::printf("the stop took %.1f s; the whole run %.0f s\n", stopSeconds,
              std::chrono::duration<double>(Clock::now() - started).count());

  // What the game said of the held calls.
  const std::string& log = watch.Text();
  EXPECT_NE(log.find("the operator's reset of the codes database was not carried out"), std::string::npos) << log;
  EXPECT_NE(log.find("Code Screen: the score table did not answer for code 111: a new player"), std::string::npos)
      << log;
  EXPECT_NE(log.find("of code 111 (AB, the points of this game only) was not written to the table"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Log: stderr did not take "), std::string::npos) << log;
  EXPECT_NE(log.find("Spindle: SPINDLE_THREADS=1  is not a thread count"), std::string::npos) << log;

  // The backup equals the registry the game left.
  platform::DebugOutputSetQuiet(true);
  ASSERT_TRUE(platform::SetHomeFolder(home.string()));
  ASSERT_TRUE(platform::RegistryOpenStore(home.string()));
  EXPECT_EQ(ReadWholeFile(home / "Blazecore.reg"), BuildRegistryExport());
  platform::DebugOutputSetQuiet(false);

  // The known player's row is as it was: neither overwritten nor doubled.
  table.Release();
  const std::string rows = RunSql(home, "SELECT CODE, SCORE, NAME FROM PLAYERS");
  EXPECT_NE(rows.find("111|500|ANN"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("111|", rows.find("111|500|ANN") + 1), std::string::npos) << rows;
}

}  // namespace
