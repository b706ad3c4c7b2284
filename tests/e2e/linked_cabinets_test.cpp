// Linked cabinets on one machine: game processes, each in its own copy of
// the game folder with its own home folder and cabinet number, the
// operator's network game switched on, meet over loopback UDP, the others'
// datagrams to and from the first one going through a relay that loses,
// duplicates, delays and so reorders them. Each player pays and goes through
// the pages to the race start; the first cabinet there hosts, the others
// find its game and join it, the host's player starts the linked race from
// the lobby, and every cabinet races it in lockstep: each checks its world
// on every racing frame and logs, every 60 frames, that frame's check and
// the fold of all checks so far, which must be the same on all.
// The cabinets run as fast as they can, each at its own speed, and the
// lobbies' countdowns are counted in frames: no step waits for the speed of
// a machine, each for the events it needs. The others hold their journey on
// the gearbox page, just before their race start looks for a game, until
// the first one hosts. The host's frames stand still in its lobby (its
// linked game served) until it has heard every other player say it is
// ready, and each other's stand still in its lobby from when it shows until
// the host has started the race: no lobby's countdown runs while a cabinet
// waits for another. From their start until each has reached its first
// race's green light, a busy loop runs beside them on every core the test may
// run on, so that every run proves this on a machine whose cores are busy.
// The operator's time tables are short, so every car runs out of time and
// the race ends in a short run (but where a cabinet has the shipped ones).
// - Two cabinets race to the end, both players pay again on the results and
//   the two race a second linked race; the host is switched off in it and
//   the other ends its race, shows its results (the record entry first when
//   the race set one), leaves the linked game and races on alone, or, its
//   game over, goes back to the attract loop.
// - Four cabinets race; one is switched off mid-race, the others race on to
//   the end and each goes through its results back to the attract loop.
// - Two cabinets race while a third player sends the host a record naming
//   a car that does not exist: the host refuses the record and both race
//   to their results.
// - Two cabinets race while strangers flood the host at every stage of the
//   way in, past each table's size, two busy loops beside them: the other
//   cabinet still joins and both race to their results, the host naming
//   each refusal once.
// - Two cabinets whose time tables differ: the host refuses the other's
//   join by the build stamp, and the other races alone.
// - A cabinet alone in its lobby: Esc leaves the linked game and goes back
//   to the gearbox page with the paid game; the player's next start hosts
//   again and, still alone, races a single-cabinet race.
// - Cabinets whose own settings differ (the registry values and database
//   fields the race reads, and the bonus a won race leaves, a row each)
//   race one race, frame for frame, several linked games side by side.
// - A stop while the host's race start waits for a cabinet gone silent ends
//   the host, whose lobby is drawn frame by frame while it waits.
// - The host, and in other runs the clients, lost by KILL and by TERM at
//   each moment of the linked journey: every credit the others spent
//   reaches its green light or is given back, and a gone cabinet is lost
//   within seconds. These tables run on the cores alone, without the busy
//   loops.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/gamedb.h"
#include "net/net_game.h"
#include "platform/home.h"
#include "platform/netplay.h"
#include "platform/paths.h"
#include "tests/e2e/game_folder.h"
#include "tests/engine/frame_png.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The session port of a linked game of this run (up to kGamesAtOnce of them
// side by side), and the relay's the one above it: below the system's range
// of ephemeral ports, so that no socket the system hands out takes them
// meanwhile, and by the test process, so that runs side by side use
// different ones.
constexpr int kGamesAtOnce = 4;
uint16_t SessionPort(int game = 0) {
  return static_cast<uint16_t>(20000 + getpid() % 1500 * (2 * kGamesAtOnce) + game % kGamesAtOnce * 2);
}

// Between the cabinets and the host, on loopback: each cabinet's datagrams
// reach the host from a socket of their own and the host's answers go back
// to the cabinet, some lost, some twice, each held back for a random time
// of up to a few milliseconds, which reorders them. Bounded in cabinets and
// in datagrams under way; it runs until it is destroyed.
class LossyRelay {
 public:
  struct Faults {
    int lossPercent = 0;
    int duplicatePercent = 0;
    int mostDelayMs = 0;
  };
  LossyRelay(uint16_t port, uint16_t hostPort, Faults faults) : faults_(faults) {
    host_ = Loopback(hostPort);
    listen_ = Socket(port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LossyRelay() {
    stop_ = true;
    thread_.join();
    for (const Link& link : links_) close(link.socket);
    if (listen_ >= 0) close(listen_);
  }
  bool Listening() const { return listen_ >= 0; }
  uint32_t Forwarded() const { return forwarded_; }

 private:
  struct Link {
    sockaddr_in cabinet;
    int socket;
  };
  struct Under {
    std::chrono::steady_clock::time_point due;
    int socket;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
  };
  static constexpr size_t kMostLinks = 8;
  static constexpr size_t kMostUnder = 20000;

  static sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
  }
  static int Socket(uint16_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port);
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
      return s;
    }
    if (s >= 0) close(s);
    return -1;
  }
  // A datagram on its way: lost, or sent once or twice after a while.
  void Pass(int socket, const sockaddr_in& to, const uint8_t* data, size_t size) {
    forwarded_ += 1;
    if (int(random_() % 100) < faults_.lossPercent) return;
    const int copies = int(random_() % 100) < faults_.duplicatePercent ? 2 : 1;
    for (int i = 0; i < copies && under_.size() < kMostUnder; ++i) {
      const auto delay = std::chrono::milliseconds(faults_.mostDelayMs ? random_() % (faults_.mostDelayMs + 1) : 0);
      under_.push_back({std::chrono::steady_clock::now() + delay, socket, to, {data, data + size}});
    }
  }
  void Run() {
    std::vector<uint8_t> buffer(65536);
    while (!stop_ && listen_ >= 0) {
      std::vector<pollfd> waiting{{listen_, POLLIN, 0}};
      for (const Link& link : links_) waiting.push_back({link.socket, POLLIN, 0});
      poll(waiting.data(), waiting.size(), 1);
      sockaddr_in from{};
      socklen_t length = sizeof from;
      for (ssize_t got; (got = recvfrom(listen_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                        &length)) >= 0;
           length = sizeof from) {
        auto link = std::find_if(links_.begin(), links_.end(), [&](const Link& l) {
          return l.cabinet.sin_port == from.sin_port && l.cabinet.sin_addr.s_addr == from.sin_addr.s_addr;
        });
        if (link == links_.end()) {
          const int upstream = links_.size() < kMostLinks ? Socket(0) : -1;
          if (upstream < 0) continue;
          links_.push_back({from, upstream});
          link = links_.end() - 1;
        }
        Pass(link->socket, host_, buffer.data(), size_t(got));
      }
      for (const Link& link : links_) {
        length = sizeof from;
        for (ssize_t got; (got = recvfrom(link.socket, buffer.data(), buffer.size(), 0,
                                          reinterpret_cast<sockaddr*>(&from), &length)) >= 0;
             length = sizeof from)
          if (from.sin_port == host_.sin_port) Pass(listen_, link.cabinet, buffer.data(), size_t(got));
      }
      const auto now = std::chrono::steady_clock::now();
      for (auto it = under_.begin(); it != under_.end();) {
        if (it->due > now) {
          ++it;
          continue;
        }
        sendto(it->socket, it->bytes.data(), it->bytes.size(), 0, reinterpret_cast<const sockaddr*>(&it->to),
               sizeof it->to);
        it = under_.erase(it);
      }
    }
  }

  Faults faults_;
  sockaddr_in host_{};
  int listen_ = -1;
  std::vector<Link> links_;
  std::vector<Under> under_;
  std::mt19937 random_{20261216};
  std::atomic<bool> stop_{false};
  std::atomic<uint32_t> forwarded_{0};
  std::thread thread_;
};

// The player's way to the race start: a coin,
// START, START again on the code page (no code: straight to the track
// page), then the wheel's pedal pressed every 20 frames, which confirms the
// track and the car pages once each has passed its wait; from the
// gearbox page on the pedal stays down: the race is driven with it. Held
// as the lobby opens, it asks the lobby nothing (a start wants a press after
// the page has been free of one for a while).
std::string PlayerScript() {
  std::ostringstream s;
  s << "device wheel \"Cabinet Wheel\" buttons 4\n";
  s << "1 key C press\n40 key S press\n80 key S press\n";
  for (int f = 150; f <= 310; f += 20)
    s << f << " axis 0 y 0\n" << f + 6 << " axis 0 y 32768\n";
  s << "330 axis 0 y 0\n";
  return s.str();
}

// The host's lobby opens at about frame 330, and the others, held at frame
// 329 until it hosts, join it meanwhile. Its player lets the pedal go; its
// frames stand still at frame 401 until the others are ready, and it
// presses the pedal 40 frames later: the linked race starts after the
// loading, and ends at about racing frame 720, when the cars have run out
// of time; the results follow.
constexpr int kHostWaitFrame = 401;
std::string HostStartScript(const fs::path& othersReady) {
  return "340 axis 0 y 32768\n" + std::to_string(kHostWaitFrame) + " wait 300 " + othersReady.string() + "\n" +
         std::to_string(kHostWaitFrame + 40) + " axis 0 y 0\n";
}
// Another cabinet: held on the gearbox page until the host has made its
// game, then on until its lobby shows; there its frames stand still until
// the host has started the race.
std::string OtherStartScript(const fs::path& go, const fs::path& inLobby, const fs::path& started) {
  return "329 wait 900 " + go.string() + "\n331 hold 300 " + inLobby.string() + "\n332 wait 300 " +
         started.string() + "\n";
}
// A run ends after this many frames if its stop has not come by then.
constexpr int kMostFrames = 5500;
// The two players pay during the race and press START on and off until the
// run ends: the results' continue offer takes the first press after it
// shows, at whatever frame a cabinet's lobby and loading brought it. START
// does nothing in a race, nor, without a credit, on the other pages.
std::string PayAgainScript() {
  std::ostringstream s;
  s << "1700 key C press\n";
  for (int f = 1900; f < kMostFrames; f += 100) s << f << " key S press\n";
  return s.str();
}
// The three of four who race on hold the wheel's button 4 from late in the
// race, which hurries the continue offer (in the race it fires).
constexpr char kHurry[] = "1900 button 0 3 down\n3600 button 0 3 up\n";
// A racing frame by which a cabinet is switched off.
constexpr unsigned kSwitchOffFrame = 300;
// Esc in a lone host's lobby, a frame of the gearbox page it goes back to
// and one of the lobby shown again.
constexpr int kEscFrame = 500;
constexpr int kBackFrame = 700;
constexpr int kLobbyAgainFrame = 1500;
constexpr int kEvery = 100;

// The host's network heard a player say it is ready; its lobby shows one.
constexpr char kSaysReady[] = " says it is ready\n";
constexpr char kLobbyReady[] = "Lobby: player slot ";
constexpr char kGreenLight[] = "Race: green light\n";

// The world checks one race of a cabinet logged: racing frame, then the
// frame's check and the fold of all checks so far.
using RaceChecks = std::map<unsigned, std::string>;

constexpr char kHosting[] = "Lobby: no linked game found: this cabinet hosts one\n";

// How often the log holds text.
int CountLines(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// The cores the test may run on: its affinity mask, which the cabinets'
// processes inherit.
int TestCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  return sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
}

// Busy loops at normal priority, one for each core the test may run on, or
// at most `most`: the cabinets run beside them as on a machine whose cores
// are all busy.
class CpuHog {
 public:
  explicit CpuHog(int most = std::numeric_limits<int>::max()) {
    for (int i = 0; i < std::min(TestCores(), most); ++i)
      loops_.emplace_back([this] {
        volatile uint64_t n = 0;
        while (!stop_) n = n + 1;
      });
  }
  ~CpuHog() {
    stop_ = true;
    for (std::thread& loop : loops_) loop.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> loops_;
};

// A cabinet's run ends after its frames, or when what it logged so far
// shows its journey is done: it is then stopped as an operator would stop
// it (the game's own quit on SIGTERM), or switched off (SIGKILL: no
// goodbye to the others, who notice only the silence).
// Linked games run side by side take their turns to lay out their game
// folders and to start their cabinets: the database edits go through the
// test process's own game folder, and a cabinet started while another's
// game is copied would hold the copy's executable open for writing, which
// then cannot be started.
std::mutex gSetUpTurn;

// Changes the database of a game folder as its operator's settings would
// have left it.
void EditDatabase(const fs::path& game, const std::function<void(GameDb&)>& edit) {
  const std::string before = platform::GameFolder();
  ASSERT_TRUE(platform::SetGameFolder(game.string()));
  platform::PathsFlushCache();
  auto db = std::make_unique<GameDb>();
  EXPECT_TRUE(db->Load(kGameDbPath));
  edit(*db);
  EXPECT_TRUE(db->Save(kGameDbPath));
  platform::SetGameFolder(before);
  platform::PathsFlushCache();
}

struct Cabinet;
struct Stop {
  std::function<bool(const Cabinet&)> when;
  int signal = SIGTERM;
  // Run once the signal has been sent.
  std::function<void()> then = nullptr;
};

struct Cabinet {
  TempFolder scratch;
  fs::path game, home, shots, script;
  std::vector<std::string> arguments, environment;
  Stop stop;
  bool stopped = false;
  // Set once the cabinet has made its linked game (or its run has ended).
  std::atomic<bool> hostingOrDone{false};
  // A host with others to wait for writes othersReady once it has heard
  // that many players say they are ready, and started once its race
  // starts (or its run ends); another cabinet writes inLobby once its lobby
  // shows.
  fs::path othersReady, started, inLobby;
  int others = 0;
  bool othersReadyWritten = false, startedWritten = false, inLobbyWritten = false;
  // The host: the other cabinets, each of whose players it must hear say it
  // is ready (besides others players in all).
  std::vector<const Cabinet*> waitFor;
  // The slot its join took (-1 until then); set once its run has ended.
  std::atomic<int> joinedSlot{-1};
  std::atomic<bool> done{false};
  // Set once its first race has reached the green light (or its run has
  // ended).
  std::atomic<bool> greenOrDone{false};
  int exitCode = -1;
  // How long the cabinet took to end once its stop came (-1: not stopped).
  std::chrono::steady_clock::time_point stoppedAt;
  double stopSeconds = -1;
  std::string log;
  // The frames written while the cabinet ran, each with how much of the log
  // was written before it surely (logBefore) and after it surely (logAfter).
  struct Shot {
    int frame;
    size_t logBefore, logAfter;
  };
  std::vector<Shot> shotsTaken;

  // Each cabinet other than the first looks for the game at searchHost and
  // holds its journey on the gearbox page until the file go is there; the
  // first, with others to wait for, starts the race once they are ready.
  Cabinet(int number, int othersToWaitFor, uint16_t port, const std::string& searchHost, const fs::path& go,
          int frames, const std::string& more, Stop stopWhen, bool shortTimes, const std::string& registry = "",
          const std::function<void(GameDb&)>& database = nullptr, int shotEvery = kEvery)
      : stop(std::move(stopWhen)), others(othersToWaitFor), every_(shotEvery), nextShot_(shotEvery) {
    game = fs::path(scratch.path()) / "game";
    home = fs::path(scratch.path()) / "home";
    shots = fs::path(scratch.path()) / "shots";
    script = fs::path(scratch.path()) / "player.txt";
    CopyGameFolder(TYROVAST_GAME_DIR, game);
    if (shortTimes) ShortTimeTables(game);
    fs::create_directories(home);
    fs::create_directories(shots);
    // The operator's settings: the network game on, this cabinet's number.
    std::ofstream(home / "HKEY_CURRENT_USER.reg")
        << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\r\n"
        << "\"MultiPlayer\"=dword:00000001\r\n\"DefaultNumber\"=dword:0000000" << number << "\r\n"
        << registry;
    if (database) EditDatabase(game, database);
    // The coin thread counts the coin within its 100 ms, which can be many
    // frames of a fast run: frame 2 is held until the coin has been counted
    // (the count writes the home's export file, which a new home lacks).
    othersReady = go.parent_path() / "others_ready";
    started = go.parent_path() / "started";
    inLobby = go.parent_path() / ("in_lobby_" + std::to_string(number));
    std::ofstream(script) << PlayerScript() << "2 wait 60 " << (home / "Blazecore.reg").string() << "\n" << more
                          << (number != 0  ? OtherStartScript(go, inLobby, started)
                              : others > 0 ? HostStartScript(othersReady)
                                           : std::string());
    arguments = {(game / "tyrovast").string(), "--headless", "--fast", "--frames", std::to_string(frames),
                 "--home", home.string(), "--input", script.string(), "--screenshot-every",
                 std::to_string(every_), shots.string()};
    // The cabinets share the machine's cores, so each draws on one thread.
    environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "TYROVAST_NETWORK_HOST=" + searchHost,
                   "TYROVAST_NETWORK_PORT=" + std::to_string(port), "SPINDLE_THREADS=1"};
    AddInheritedEnvironment(&environment);
  }
  void Run() {
    std::unique_lock<std::mutex> turn(gSetUpTurn);
    const pid_t child = StartQuietly(arguments, environment);
    turn.unlock();
    if (child <= 0) hostingOrDone = greenOrDone = done = true;
    ASSERT_GT(child, 0);
    int status = 0;
    for (;;) {
      const pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const size_t logged = log.size();
      ReadLog();
      // A frame not there at the last look came after what was logged
      // before it.
      for (; fs::exists(ShotFile(nextShot_)); nextShot_ += every_)
        shotsTaken.push_back({nextShot_, logged, std::string::npos});
      if (Find(kHosting) != std::string::npos) hostingOrDone = true;
      if (Find(kGreenLight) != std::string::npos) greenOrDone = true;
      if (joinedSlot < 0) {
        const std::string joined = "Lobby: joined the linked game as player slot ";
        const size_t at = Find(joined);
        if (at != std::string::npos && log.find('\n', at) != std::string::npos)
          joinedSlot = std::atoi(log.c_str() + at + joined.size());
      }
      if (others > 0 && !othersReadyWritten && OthersReady()) {
        std::ofstream(othersReady) << "";
        othersReadyWritten = true;
      }
      if (others > 0 && !startedWritten && Find("Lobby: the linked race starts") != std::string::npos) {
        std::ofstream(started) << "";
        startedWritten = true;
      }
      if (others == 0 && !inLobbyWritten && Find("Page: Network Lobby Screen\n") != std::string::npos) {
        std::ofstream(inLobby) << "";
        inLobbyWritten = true;
      }
      if (!stopped && stop.when && stop.when(*this)) {
        stopped = true;
        stoppedAt = std::chrono::steady_clock::now();
        kill(child, stop.signal);
        if (stop.then) stop.then();
      }
    }
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (stopped) stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stoppedAt).count();
    ReadLog();
    // A host gone holds no other any longer.
    if (others > 0 && !startedWritten) std::ofstream(started) << "";
    hostingOrDone = true;
    greenOrDone = true;
    done = true;
  }
  // The host has heard each other cabinet's player, and as many players in
  // all as it waits for, say they are ready.
  bool OthersReady() const {
    for (const Cabinet* other : waitFor) {
      const int slot = other->joinedSlot;
      if (slot < 0 || Find("Network: the player of slot " + std::to_string(slot) + kSaysReady) == std::string::npos)
        return false;
    }
    return Count(kSaysReady) >= others;
  }
  // The log so far; a frame seen at the last look came before all of it
  // that was not yet written then.
  void ReadLog() {
    log = ReadWholeFile(home / "tyrovast.log");
    for (Shot& shot : shotsTaken)
      if (shot.logAfter == std::string::npos) shot.logAfter = log.size();
  }
  size_t Find(const std::string& text, size_t from = 0) const { return log.find(text, from); }
  int Count(const std::string& text) const { return CountLines(log, text); }
  // The world checks the cabinet logged, race by race.
  std::vector<RaceChecks> Races() const {
    std::vector<RaceChecks> races;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      unsigned frame = 0;
      int at = 0;
      if (std::sscanf(line.c_str(), "Network: frame %u check %n", &frame, &at) != 1 || at == 0) continue;
      if (frame == 0 || races.empty()) races.emplace_back();
      races.back()[frame] = line.substr(at);
    }
    return races;
  }
  // Where the cabinet logged the check of a racing frame of its n-th race.
  size_t FindCheck(size_t race, unsigned frame) const {
    size_t at = 0;
    for (size_t n = 0;; ++n) {
      at = Find("Network: frame 0 check ", n == 0 ? 0 : at + 1);
      if (at == std::string::npos || n == race) break;
    }
    return at == std::string::npos ? at : Find("Network: frame " + std::to_string(frame) + " check ", at);
  }
  fs::path ShotFile(int frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", frame);
    return shots / name;
  }
  bool FrameShows(int frame) const {
    FramePng png;
    return ReadFramePng(ShotFile(frame).string(), &png) && !FrameIsBlank(png);
  }
  // The frames taken surely after the line at `at` in the log and before
  // the next page's line.
  std::vector<int> FramesOfPage(size_t at) const {
    std::vector<int> frames;
    if (at == std::string::npos) return frames;
    const size_t from = log.find('\n', at) + 1;
    const size_t next = log.find("\nPage: ", from - 1);
    for (const Shot& shot : shotsTaken)
      if (shot.logBefore >= from && (next == std::string::npos || shot.logAfter <= next + 1))
        frames.push_back(shot.frame);
    return frames;
  }
  // The page whose line is at `at` in the log (or what a line of it
  // began) is drawn: a frame taken while it showed shows something. The
  // frame's number, 0 when none.
  int PageShownInFrame(size_t at) const {
    for (int frame : FramesOfPage(at))
      if (FrameShows(frame)) return frame;
    return 0;
  }

 private:
  int every_, nextShot_;
};

// A cabinet's script lines after the way to the race start, its stop, and
// whether its game folder has the short time tables (or the shipped ones).
struct Journey {
  std::string script;
  Stop stop;
  bool shortTimes = true;
  // The operator's settings beyond the network game and the cabinet's
  // number (lines of the .reg file), and a change to the game folder's
  // database.
  std::string registry = {};
  std::function<void(GameDb&)> database = nullptr;
  // Every how many drawn frames the cabinet writes one.
  int shotEvery = kEvery;
};

// The cabinets run side by side, each its own journey, the others' through
// the relay. The others go on to the race start once the first hosts its
// linked game, so that they find it however fast each runs on a busy
// machine.
// Something of the test's own beside the cabinets, in the test's process:
// started once the host has made its game, given the session port and the
// host's game folder. The other cabinets go on to their race start once it
// calls othersGo (or has ended); over is set once the host's run has ended.
// It ends by itself. One that plays is another of the host's players, whose
// ready the host's player waits for.
struct Companion {
  std::function<void(uint16_t port, const fs::path& hostGame, const std::function<void()>& othersGo,
                     const std::atomic<bool>& over)>
      run;
  bool plays = true;
};

// From their start until each has reached its first race's green light (or
// its run has ended), the cabinets run beside a busy loop on every core the
// test may run on: they find, join and start their linked game as on a
// machine whose cores are all busy, and must get there by the events they
// wait for, whatever their speed. The race after it runs on the cores alone.
// A table of many runs (busy false) runs them on the cores alone; linked
// games side by side each have a session port of their own.
std::vector<std::unique_ptr<Cabinet>> RunCabinets(const std::vector<Journey>& journeys,
                                                  LossyRelay::Faults faults = {}, const Companion& companion = {},
                                                  bool busy = true, uint16_t port = SessionPort()) {
  LossyRelay relay(port + 1, port, faults);
  EXPECT_TRUE(relay.Listening());
  TempFolder meeting;
  const fs::path go = fs::path(meeting.path()) / "go";
  const std::string searchHost = "127.0.0.1:" + std::to_string(port + 1);
  const int others = int(journeys.size()) - 1 + (companion.run && companion.plays ? 1 : 0);
  std::vector<std::unique_ptr<Cabinet>> cabinets;
  std::unique_lock<std::mutex> turn(gSetUpTurn);
  for (size_t i = 0; i < journeys.size(); ++i)
    cabinets.push_back(std::make_unique<Cabinet>(int(i), i == 0 ? others : 0, port,
                                                 i == 0 ? "127.0.0.1" : searchHost, go, kMostFrames,
                                                 journeys[i].script, journeys[i].stop, journeys[i].shortTimes,
                                                 journeys[i].registry, journeys[i].database,
                                                 journeys[i].shotEvery));
  turn.unlock();
  for (size_t i = 1; i < cabinets.size(); ++i) cabinets[0]->waitFor.push_back(cabinets[i].get());
  auto hog = busy ? std::make_unique<CpuHog>() : nullptr;
  std::vector<std::thread> threads;
  for (auto& cabinet : cabinets) threads.emplace_back([&cabinet] { cabinet->Run(); });
  while (!cabinets[0]->hostingOrDone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::atomic<bool> othersMayGo{!companion.run};
  if (companion.run)
    threads.emplace_back([&] {
      companion.run(port, cabinets[0]->game, [&othersMayGo] { othersMayGo = true; }, cabinets[0]->done);
      othersMayGo = true;
    });
  while (!othersMayGo) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ofstream(go) << "";
  while (!std::all_of(cabinets.begin(), cabinets.end(), [](const auto& c) { return c->greenOrDone.load(); }))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  hog.reset();
  for (std::thread& thread : threads) thread.join();
  // A lone cabinet only hosts: nothing goes through the relay.
  if (journeys.size() > 1) {
    EXPECT_GT(relay.Forwarded(), 0u);
  }
  return cabinets;
}

// Switched off once the cabinet has checked the racing frame of its n-th race.
Stop SwitchOffInRace(size_t race) {
  return {[race](const Cabinet& c) { return c.FindCheck(race, kSwitchOffFrame) != std::string::npos; }, SIGKILL};
}

// Where the journey goes on after the game-over page: back to the attract
// loop, or, when the roulette stops on the bonus Destroyer race, into its
// loading page (the cabinet leaves the linked game for it).
size_t AfterGameOver(const Cabinet& c, size_t over) {
  return std::min(c.Find("Page: License Screen\n", over), c.Find("Page: Loading Screen\n", over));
}

// Stopped once the results after the n-th race have gone on to the next
// race or back to the attract loop.
Stop StopAfterResultsOfRace(size_t race) {
  return {[race](const Cabinet& c) {
            const size_t at = c.FindCheck(race, 0);
            const size_t results = at == std::string::npos ? at : c.Find("Page: Ranking\n", at);
            return results != std::string::npos && AfterGameOver(c, results) != std::string::npos;
          },
          SIGTERM};
}

// Stopped once the game is over and the journey goes on.
Stop StopAfterGameOver() {
  return {[](const Cabinet& c) {
            const size_t over = c.Find("Page: GameOver\n");
            return over != std::string::npos && AfterGameOver(c, over) != std::string::npos;
          },
          SIGTERM};
}

std::string AllLogs(const std::vector<std::unique_ptr<Cabinet>>& cabinets) {
  std::string logs;
  for (size_t i = 0; i < cabinets.size(); ++i) logs += "--- cabinet " + std::to_string(i) + "\n" + cabinets[i]->log;
  return logs;
}

// The cabinet's checks of a race are the host's, frame for frame, for every
// frame the host checked while both raced (`all`: every one the host did).
void ExpectSameRace(const RaceChecks& host, const RaceChecks& other, bool all) {
  ASSERT_GE(other.size(), 3u);
  for (const auto& [frame, check] : host) {
    auto it = other.find(frame);
    if (it == other.end()) {
      EXPECT_FALSE(all) << "no check of racing frame " << frame;
      if (all) return;
      continue;
    }
    EXPECT_EQ(it->second, check) << "racing frame " << frame;
  }
  for (const auto& [frame, check] : other) {
    if (frame <= host.rbegin()->first) {
      EXPECT_TRUE(host.count(frame)) << "the host did not check frame " << frame;
    }
  }
}

// The host found no game and made one, the others joined it from their
// lobby, and no cabinet fell back to racing alone.
void ExpectLobbyFormed(const std::vector<std::unique_ptr<Cabinet>>& cabinets) {
  const std::string logs = AllLogs(cabinets);
  const Cabinet& host = *cabinets[0];
  EXPECT_NE(host.Find(kHosting), std::string::npos) << logs;
  // The host's player started the race once the others were ready, its
  // lobby shown before its frames stood still.
  const std::string lobby = host.log.substr(0, host.Find("Lobby: the linked race starts"));
  EXPECT_EQ(CountLines(lobby, kSaysReady), int(cabinets.size()) - 1) << logs;
  EXPECT_EQ(CountLines(lobby, kLobbyReady), int(cabinets.size()) - 1) << logs;
  const std::string hostWait = "The input script waits at frame " + std::to_string(kHostWaitFrame);
  EXPECT_LT(host.Find("Page: Network Lobby Screen\n"), host.Find(hostWait)) << logs;
  EXPECT_LT(host.Find(hostWait), host.Find("Lobby: the linked race starts")) << logs;
  EXPECT_NE(host.Find("Lobby: the linked race starts with " + std::to_string(cabinets.size()) + " cabinets\n"),
            std::string::npos)
      << logs;
  for (size_t i = 0; i < cabinets.size(); ++i) {
    const Cabinet& cabinet = *cabinets[i];
    SCOPED_TRACE("cabinet " + std::to_string(i));
    if (!(cabinet.stopped && cabinet.stop.signal == SIGKILL)) {
      EXPECT_EQ(cabinet.exitCode, 0) << cabinet.log;
    }
    EXPECT_EQ(cabinet.Find("single-cabinet race"), std::string::npos) << cabinet.log;
    if (i == 0) continue;
    // Held on the gearbox page, then the search found the host's game.
    const size_t held = cabinet.Find("The input script waits at frame 329 ");
    EXPECT_LT(cabinet.Find("Page: Trans Select Screen\n"), held) << cabinet.log;
    EXPECT_LT(held, cabinet.Find("Lobby: the search found 1 linked game\n")) << cabinet.log;
    const size_t joined = cabinet.Find("Lobby: joined the linked game as player slot ");
    ASSERT_NE(joined, std::string::npos) << cabinet.log;
    EXPECT_LT(cabinet.Find("Page: Network Lobby Screen\n"), cabinet.Find("Page: Loading Screen\n", joined));
    EXPECT_LT(joined, cabinet.Find("The input script waits at frame 332 ")) << cabinet.log;
  }
}

// Whether some pixel of the box (screen pixels, top left origin) has the
// colour the test asks for.
template <class Colour>
bool BoxShows(const FramePng& frame, int x0, int y0, int x1, int y1, Colour colour) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const size_t i = (size_t(y) * frame.width + x) * 3;
      if (i + 2 < frame.rgb.size() && colour(frame.rgb[i], frame.rgb[i + 1], frame.rgb[i + 2])) return true;
    }
  return false;
}

// A linked player of the test's own: it joins the host's game with this
// build's stamp (made from the host's game folder, as a cabinet of the same
// data would make it), says it is ready with its real record, then sends a
// record naming car 2147483647 with a paint that is not a number and gun
// type 200. It acknowledges the host's race set-up and leaves the game.
// What it saw, for the test.
struct HostilePeerRun {
  bool joined = false, recordSent = false, setUpAcknowledged = false;
};

// A machine of the test's own beside the cabinets: the host's game folder
// and data (the build stamp is made from them, as a cabinet of the same data
// makes it), the session port, a network with no pages. The test's folder
// and network services come back when it goes.
class BesideTheHost {
 public:
  BesideTheHost(uint16_t port, const fs::path& hostGame, const char* name) : gameBefore_(platform::GameFolder()) {
    ready_ = platform::SetGameFolder(hostGame.string());
    if (!ready_) return;
    LoadGameConfig();  // the time tables, as the cabinets load them
    db->Load(kGameDbPath);
    db->BuildAllCarRecords();
    db->SetLocalPlayerName(name);
    db->ActivateLocalPlayer();
    platform::NetplaySetSessionPort(port);
    platform::NetplaySetSearchHost("127.0.0.1:" + std::to_string(port));
    NetServices services;
    services.takeLobbyShown = [] { return false; };
    services.setStartPending = [] {};
    NetSetServices(services);
  }
  ~BesideTheHost() {
    NetSetServices(NetServices{});
    platform::SetGameFolder(gameBefore_);
  }
  bool Ready() const { return ready_; }
  std::unique_ptr<GameDb> db = std::make_unique<GameDb>();

 private:
  std::string gameBefore_;
  bool ready_ = false;
};

void RunHostilePeer(uint16_t port, const fs::path& hostGame, HostilePeerRun* run) {
  BesideTheHost beside(port, hostGame, "9PEER");
  if (!beside.Ready()) return;
  GameDb* db = beside.db.get();
  auto net = std::make_unique<NetGame>();
  net->UseGameDb(db);
  auto pollFor = [&](int seconds, const std::function<bool()>& done) {
    for (int i = 0; i < seconds * 50 && !done(); ++i) {
      if (net->IsConnected()) net->Poll(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  };
  if (net->Init() && (net->SetTransport(1), net->InitTransport()) && net->EnumGameSessions() == 0 &&
      net->JoinGame(0) && net->CreateLocalPlayer() && net->SendJoinRequest() &&
      pollFor(30, [&] { return net->JoinState() == kJoinAccepted; })) {
    run->joined = true;
    db->SetLocalReady(true);
    net->StoreLocalRecord();
    net->SendPlayerInfo();
    // Right behind it, while the host's lobby still takes records.
    PlayerSlot hostile;
    db->GetLocalProfileCopy(&hostile);
    hostile.carIndex = 2147483647u;
    hostile.paint.r = std::numeric_limits<float>::quiet_NaN();
    hostile.gunType = 200;
    uint8_t record[1 + 176] = {uint8_t(net->LocalSlot())};
    GameDb::WritePlayerRecord(hostile, record + 1);
    run->recordSent = net->SendGame(NET_MSG_PLAYER_INFO, net->HostPlayerId(), record, sizeof record, true);
    run->setUpAcknowledged = pollFor(120, [&] { return net->State() == NET_STATE_STARTING || net->HostQuit(); }) &&
                             !net->HostQuit();
    net->Leave(kLeaveQuit);
  }
}

// Strangers at the host's door, from the test's process, each its own
// machine (its own port) unless said: machines that ask the host's search
// and join its session with the game's own password, more than the session
// keeps, acknowledging what comes and never making a player; some that join
// with a wrong password, and one that tries again and again from one port;
// one that joins and makes more players than the session holds; one that
// asks, again and again, to join the game with another build's stamp; one
// that takes a slot and sends nothing more; one that takes a slot, says it
// is ready and then answers nothing. Then the cabinets go on to their race
// start, and the knocking goes on until the host's run ends. What they were,
// for the test.
struct StrangerFloodRun {
  int members = 0, playersMade = 0;
  std::vector<uint16_t> wrongPasswords;
  uint16_t knocker = 0;
  int knocks = 0;
  DPID stamp = 0;
  int slotStranger = -1, readyStranger = -1;
};

void RunStrangerFlood(uint16_t port, const fs::path& hostGame, const std::function<void()>& othersGo,
                      const std::atomic<bool>& over, StrangerFloodRun* run) {
  BesideTheHost beside(port, hostGame, "9STRANGER");
  if (!beside.Ready()) {
    othersGo();
    return;
  }
  GameDb* db = beside.db.get();
  std::vector<std::unique_ptr<NetGame>> strangers;
  // The transports of all, so that each acknowledges what comes.
  auto serve = [&] {
    for (auto& stranger : strangers)
      if (stranger->Transport()) stranger->Transport()->Poll();
  };
  // A new machine that has asked the host's search and found its game.
  auto newStranger = [&]() -> NetGame* {
    auto net = std::make_unique<NetGame>();
    net->UseGameDb(db);
    if (!net->Init()) return nullptr;
    net->SetTransport(1);
    if (!net->InitTransport()) return nullptr;
    net->sessionEnumTimeout = 300;
    strangers.push_back(std::move(net));
    NetGame* made = strangers.back().get();
    // Asked until the answer comes, however busy the machine.
    for (int tries = 0; tries < 50; ++tries) {
      serve();
      if (made->EnumGameSessions() == 0) return made;
    }
    return nullptr;
  };
  // A join of the session with the game's password, tried until answered.
  auto joinSession = [&](NetGame* net) {
    for (int tries = 0; net && tries < 10; ++tries)
      if (net->JoinSession(0, "") >= 0) return true;
    return false;
  };
  for (size_t i = 0; i < platform::kNetplayMaxPeers + 8; ++i)
    if (joinSession(newStranger())) ++run->members;
  for (int i = 0; i < 8; ++i)
    if (NetGame* wrong = newStranger(); wrong && wrong->JoinSession(0, "guess") < 0)
      run->wrongPasswords.push_back(wrong->Transport()->LocalEndpoint().port);
  // The knocker keeps the game its search found, and asks it again and
  // again; the searcher asks the search again and again.
  NetGame* knocker = newStranger();
  NetGame* searcher = newStranger();
  if (knocker) run->knocker = knocker->Transport()->LocalEndpoint().port;
  auto knock = [&] {
    for (int i = 0; knocker && i < 5; ++i, ++run->knocks) knocker->JoinSession(0, "guess");
    if (searcher) searcher->EnumGameSessions();
  };
  knock();
  if (NetGame* maker = newStranger(); joinSession(maker))
    for (int i = 0; i < 5; ++i)
      if (maker->CreatePlayer("TYROVAST", "9MAKER", 0) != kLmNoPlayer) ++run->playersMade;
  NetGame* stamp = newStranger();
  uint8_t otherBuild[kJoinRequestBytes] = {};
  auto askWithTheWrongStamp = [&] {
    if (run->stamp) stamp->SendGame(NET_MSG_JOIN_REQUEST, stamp->HostPlayerId(), otherBuild, sizeof otherBuild, true);
  };
  if (joinSession(stamp) && stamp->CreateLocalPlayer()) {
    run->stamp = stamp->LocalPlayerId();
    for (int i = 0; i < 20; ++i) askWithTheWrongStamp();
  }
  // Joins of the game, answered through the game's own network layer.
  auto joinTheGame = [&](NetGame* net) {
    if (!joinSession(net) || !net->CreateLocalPlayer() || !net->SendJoinRequest()) return false;
    for (int i = 0; i < 3000 && net->JoinState() == kJoinRequested; ++i) {
      serve();
      net->Poll(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return net->JoinState() == kJoinAccepted;
  };
  if (NetGame* slot = newStranger(); joinTheGame(slot)) run->slotStranger = slot->LocalSlot();
  if (NetGame* ready = newStranger(); joinTheGame(ready)) {
    run->readyStranger = ready->LocalSlot();
    db->SetLocalReady(true);
    ready->StoreLocalRecord();
    ready->SendPlayerInfo();
    db->SetLocalReady(false);
  }
  othersGo();
  for (int turn = 0; !over; ++turn) {
    serve();
    if (turn % 50 == 0) {
      knock();
      askWithTheWrongStamp();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  strangers.clear();
}

TEST(LinkedCabinetsRun, TwoRaceToTheEndRaceAgainAndOneShowsItsResultsWhenTheHostIsSwitchedOff) {
  // A quarter of the datagrams lost.
  const auto cabinets =
      RunCabinets({{PayAgainScript(), SwitchOffInRace(1)}, {PayAgainScript(), StopAfterResultsOfRace(1)}}, {25, 5, 8});
  ASSERT_NO_FATAL_FAILURE(ExpectLobbyFormed(cabinets));
  const std::string logs = AllLogs(cabinets);
  const Cabinet& host = *cabinets[0];
  const Cabinet& client = *cabinets[1];
  // The lobby shows the game with its pictures, in some frame taken while
  // it showed (one during a fade may not): the host's row has the green
  // tick of a ready player; an empty row the red cross, faint over the
  // row's blue band.
  const std::vector<int> lobbyFrames = host.FramesOfPage(host.Find("Page: Network Lobby Screen\n"));
  ASSERT_FALSE(lobbyFrames.empty()) << host.log;
  EXPECT_TRUE(std::any_of(lobbyFrames.begin(), lobbyFrames.end(), [&](int frame) {
    FramePng lobby;
    return ReadFramePng(host.ShotFile(frame).string(), &lobby) && !FrameIsBlank(lobby) &&
           BoxShows(lobby, 105, 92, 149, 136, [](int r, int g, int b) { return g > 180 && r < 100 && b < 110; }) &&
           BoxShows(lobby, 105, 236, 149, 280, [](int r, int g, int b) { return r > 90 && g < 70 && r >= b; });
  })) << "lobby frames " << lobbyFrames.size();
  // The race is drawn: a frame between its green light and its results.
  EXPECT_NE(host.PageShownInFrame(host.Find(kGreenLight)), 0) << host.log;
  EXPECT_NE(client.PageShownInFrame(client.Find(kGreenLight)), 0) << client.log;

  // Both raced the first race in step to its end, when the results show.
  const std::vector<RaceChecks> hostRaces = host.Races(), clientRaces = client.Races();
  ASSERT_EQ(hostRaces.size(), 2u) << logs;
  ASSERT_EQ(clientRaces.size(), 2u) << logs;
  ExpectSameRace(hostRaces[0], clientRaces[0], true);
  EXPECT_EQ(hostRaces[0].rbegin()->first, clientRaces[0].rbegin()->first);
  EXPECT_GE(hostRaces[0].rbegin()->first, 600u);
  for (const Cabinet* cabinet : {&host, &client}) {
    const size_t end = cabinet->FindCheck(0, hostRaces[0].rbegin()->first);
    const size_t results = cabinet->Find("Page: Ranking\n", end);
    EXPECT_LT(results, cabinet->FindCheck(1, 0)) << cabinet->log;
    // Paid again, the next race follows at once: no game over between.
    EXPECT_GT(cabinet->Find("Page: GameOver\n"), cabinet->FindCheck(1, 0)) << cabinet->log;
  }
  // The second race in step until the host is switched off; then the other
  // cabinet ends its race, shows its results and the attract loop comes
  // back.
  ASSERT_GE(hostRaces[1].size(), 3u) << logs;
  ExpectSameRace(hostRaces[1], clientRaces[1], false);
  // The host may run ahead of the client by up to its ring of 80 frames
  // and is switched off soon after its check: the client checked the
  // host's last frame, or one of the two before it.
  const unsigned clientLast = clientRaces[1].rbegin()->first;
  EXPECT_GE(clientLast + 120, hostRaces[1].rbegin()->first) << logs;
  const size_t lastCheck = client.FindCheck(1, clientLast);
  ASSERT_NE(lastCheck, std::string::npos) << client.log;
  const size_t ended = client.Find("Network: the host has left the race: this cabinet's race ends\n", lastCheck);
  ASSERT_NE(ended, std::string::npos) << client.log;
  // Its results pages follow and are drawn, nothing of the attract loop
  // between: the record check's name entry and the records when the race
  // set one, then the results.
  const size_t results = client.Find("Page: Ranking\n", ended);
  ASSERT_NE(results, std::string::npos) << client.log;
  EXPECT_GT(client.Find("Page: License Screen\n", ended), results) << client.log;
  EXPECT_NE(client.PageShownInFrame(results), 0) << client.log;
  const size_t entry = client.Find("Page: Name Screen\n", ended);
  const size_t records = client.Find("Page: Score\n", ended);
  if (entry < results) {
    // The name entry leads to the records.
    EXPECT_LT(entry, records) << client.log;
    EXPECT_LT(records, results) << client.log;
    EXPECT_NE(client.PageShownInFrame(entry), 0) << client.log;
  }
  if (records < results) {
    EXPECT_NE(client.PageShownInFrame(records), 0) << client.log;
  }
  // Then the cabinet leaves the linked game: the next race is its own, or,
  // its game over, the attract loop comes back.
  const size_t left = client.Find("Ranking: the host has quit the linked game\n", results);
  const size_t over = client.Find("Page: GameOver\n", results);
  const size_t next = AfterGameOver(client, results);
  ASSERT_NE(next, std::string::npos) << client.log;
  if (over < next) {
    EXPECT_NE(client.PageShownInFrame(over), 0) << client.log;
  } else {
    EXPECT_LT(left, next) << client.log;
    EXPECT_EQ(client.Find("Page: Loading Screen\n", results), next) << client.log;
  }
}

TEST(LinkedCabinetsRun, FourRaceAndThreeRaceOnToTheEndWhenOneLeaves) {
  const Stop over = StopAfterGameOver();
  // One in ten datagrams lost.
  const auto cabinets =
      RunCabinets({{kHurry, over}, {kHurry, over}, {kHurry, over}, {"", SwitchOffInRace(0)}}, {10, 5, 8});
  ASSERT_NO_FATAL_FAILURE(ExpectLobbyFormed(cabinets));
  const std::string logs = AllLogs(cabinets);
  const Cabinet& host = *cabinets[0];
  const Cabinet& leaver = *cabinets[3];
  const std::vector<RaceChecks> hostRaces = host.Races();
  ASSERT_EQ(hostRaces.size(), 1u) << logs;
  const RaceChecks& race = hostRaces[0];
  EXPECT_GE(race.rbegin()->first, 600u);
  // The one switched off raced in step while it ran, and was dropped.
  const std::vector<RaceChecks> leaverRaces = leaver.Races();
  ASSERT_EQ(leaverRaces.size(), 1u) << leaver.log;
  ExpectSameRace(race, leaverRaces[0], false);
  ASSERT_LT(leaverRaces[0].rbegin()->first, race.rbegin()->first) << logs;
  const std::string joined = "Lobby: joined the linked game as player slot ";
  const size_t slotAt = leaver.Find(joined) + joined.size();
  const std::string slot = leaver.log.substr(slotAt, leaver.log.find('\n', slotAt) - slotAt);
  const size_t dropped =
      host.Find("Network: player slot " + slot + " leaves (code 7)\n", host.FindCheck(0, leaverRaces[0].rbegin()->first));
  EXPECT_NE(dropped, std::string::npos) << host.log;
  for (int i = 0; i < 3; ++i) {
    const Cabinet& cabinet = *cabinets[i];
    SCOPED_TRACE("cabinet " + std::to_string(i));
    EXPECT_NE(cabinet.PageShownInFrame(cabinet.Find(kGreenLight)), 0) << cabinet.log;
    // The others raced on in step to the end of the race, every frame of it.
    const std::vector<RaceChecks> races = cabinet.Races();
    ASSERT_EQ(races.size(), 1u) << cabinet.log;
    ExpectSameRace(race, races[0], true);
    EXPECT_EQ(races[0].rbegin()->first, race.rbegin()->first);
    // Then each shows its results, the game is over and the attract loop
    // comes back (or the roulette's bonus race follows).
    const size_t results = cabinet.Find("Page: Ranking\n", cabinet.FindCheck(0, race.rbegin()->first));
    ASSERT_NE(results, std::string::npos) << cabinet.log;
    const size_t over = cabinet.Find("Page: GameOver\n", results);
    ASSERT_NE(over, std::string::npos) << cabinet.log;
    EXPECT_NE(AfterGameOver(cabinet, over), std::string::npos) << cabinet.log;
  }
}

// A third player sends the host a record the race cannot take: the host
// refuses it and keeps the slot's record, so its race set-up stays one its
// real client takes; that player leaves at the race start, and the two
// cabinets race the linked race in step to its end and their results.
TEST(LinkedCabinetsRun, AHostilePlayerRecordShutsNoCabinetOutOfTheRace) {
  HostilePeerRun peer;
  const Stop results = StopAfterResultsOfRace(0);
  const auto cabinets =
      RunCabinets({{kHurry, results}, {kHurry, results}}, {},
                  {[&peer](uint16_t port, const fs::path& game, const std::function<void()>& othersGo,
                           const std::atomic<bool>&) {
                     othersGo();
                     RunHostilePeer(port, game, &peer);
                   }});
  const std::string logs = AllLogs(cabinets);
  const Cabinet& host = *cabinets[0];
  const Cabinet& client = *cabinets[1];
  ASSERT_TRUE(peer.joined) << logs;
  EXPECT_TRUE(peer.recordSent);
  EXPECT_TRUE(peer.setUpAcknowledged) << logs;
  const size_t refused = host.Find(" refused: player car 2147483647; the slot keeps its record\n");
  ASSERT_NE(refused, std::string::npos) << host.log;
  EXPECT_LT(refused, host.Find("Lobby: the linked race starts with 3 cabinets\n")) << host.log;
  EXPECT_EQ(client.Find("Host session area refused"), std::string::npos) << client.log;
  EXPECT_EQ(client.Find("single-cabinet race"), std::string::npos) << client.log;
  // The two race the linked race in step, every frame of it, to its end.
  const std::vector<RaceChecks> hostRaces = host.Races(), clientRaces = client.Races();
  ASSERT_EQ(hostRaces.size(), 1u) << logs;
  ASSERT_EQ(clientRaces.size(), 1u) << logs;
  ExpectSameRace(hostRaces[0], clientRaces[0], true);
  EXPECT_EQ(hostRaces[0].rbegin()->first, clientRaces[0].rbegin()->first);
  for (const Cabinet* cabinet : {&host, &client}) {
    EXPECT_EQ(cabinet->exitCode, 0) << cabinet->log;
    EXPECT_NE(cabinet->Find("Page: Ranking\n", cabinet->FindCheck(0, hostRaces[0].rbegin()->first)), std::string::npos)
        << cabinet->log;
  }
}

// Strangers flood the host's door at every stage of the way in (its
// search, its session's join with the game's password and a wrong one, its
// players, its slots, the ready), past each table's size, and knock on while
// two cabinets race, two busy loops beside them on the test's cores. The
// other cabinet still finds the host's game, joins it and races it in step
// to the end, both show their results, and the host names each refusal
// once, without a line a datagram.
TEST(LinkedCabinetsRun, StrangersAtTheHostsDoorShutNoCabinetOutOfTheRaceBesideABusyMachine) {
  // Busy loops through the race too, not only until its green light.
  CpuHog hog(2);
  StrangerFloodRun flood;
  const Stop results = StopAfterResultsOfRace(0);
  const auto cabinets =
      RunCabinets({{kHurry, results}, {kHurry, results}}, {},
                  {[&flood](uint16_t port, const fs::path& game, const std::function<void()>& othersGo,
                            const std::atomic<bool>& over) { RunStrangerFlood(port, game, othersGo, over, &flood); },
                   false});
  const std::string logs = AllLogs(cabinets);
  const Cabinet& host = *cabinets[0];
  const Cabinet& client = *cabinets[1];
  // The strangers were what they were meant to be.
  EXPECT_GT(flood.members, int(platform::kNetplayMaxPeers)) << host.log;
  EXPECT_EQ(flood.wrongPasswords.size(), 8u) << host.log;
  EXPECT_GE(flood.playersMade, 3);
  EXPECT_NE(flood.stamp, 0u);
  EXPECT_GE(flood.slotStranger, 1) << host.log;
  EXPECT_GE(flood.readyStranger, 1) << host.log;
  EXPECT_GT(flood.knocks, 5);
  // The cabinet found the host's game, joined it and raced in step.
  EXPECT_NE(host.Find(kHosting), std::string::npos) << logs;
  EXPECT_NE(client.Find("Lobby: joined the linked game as player slot "), std::string::npos) << logs;
  for (const Cabinet* cabinet : {&host, &client})
    EXPECT_EQ(cabinet->Find("single-cabinet race"), std::string::npos) << cabinet->log;
  const std::vector<RaceChecks> hostRaces = host.Races(), clientRaces = client.Races();
  ASSERT_EQ(hostRaces.size(), 1u) << logs;
  ASSERT_EQ(clientRaces.size(), 1u) << logs;
  ExpectSameRace(hostRaces[0], clientRaces[0], true);
  EXPECT_EQ(hostRaces[0].rbegin()->first, clientRaces[0].rbegin()->first);
  EXPECT_GE(hostRaces[0].rbegin()->first, 600u);
  for (const Cabinet* cabinet : {&host, &client}) {
    EXPECT_EQ(cabinet->exitCode, 0) << cabinet->log;
    EXPECT_NE(cabinet->Find("Page: Ranking\n", cabinet->FindCheck(0, hostRaces[0].rbegin()->first)), std::string::npos)
        << cabinet->log;
  }
  // Each refusal named once, by its source and reason.
  for (uint16_t port : flood.wrongPasswords)
    EXPECT_EQ(CountLines(host.log, "Netplay: the join of 127.0.0.1:" + std::to_string(port) +
                                       " is refused: its password is wrong\n"),
              1)
        << host.log;
  EXPECT_EQ(CountLines(host.log, "Netplay: the join of 127.0.0.1:" + std::to_string(flood.knocker) +
                                     " is refused: its password is wrong\n"),
            1)
      << host.log;
  EXPECT_EQ(CountLines(host.log, "Network: join of player " + std::to_string(flood.stamp) + " refused (reason 1)\n"), 1)
      << host.log;
  EXPECT_GE(CountLines(host.log, " joined and made no player: it gives way to "), 1) << host.log;
  EXPECT_GE(CountLines(host.log, " takes no part: it gives way to a player of "), 1) << host.log;
  // The strangers in the slots took no part.
  for (int slot : {flood.slotStranger, flood.readyStranger}) {
    const std::string of = "Network: player slot " + std::to_string(slot) + " ";
    EXPECT_EQ(CountLines(host.log, of + "has sent no record since it joined: ") +
                  CountLines(host.log, of + "answers nothing: ") +
                  CountLines(host.log, of + "is not ready as the race") +
                  CountLines(host.log, of + "did not acknowledge the race set-up") +
                  CountLines(host.log, of + "is lost by the keep-alive") +
                  CountLines(host.log, of + "has left the session"),
              1)
        << host.log;
  }
  // No line is repeated datagram after datagram.
  std::map<std::string, int> netplayLines;
  std::istringstream in(host.log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Netplay: ", 0) == 0) ++netplayLines[line];
  for (const auto& [line, count] : netplayLines) EXPECT_EQ(count, 1) << line;
}

// A cabinet whose race data differ from the host's would time its cars by
// other rules: here the host has the shipped time tables and the other
// cabinet 6 seconds for every course. The host refuses its join by the
// build stamp, the other cabinet logs why and races alone, and no linked
// race starts.
TEST(LinkedCabinetsRun, CabinetsWhoseTimeTablesDifferRefuseEachOthersJoin) {
  constexpr char kRefused[] = "Network: join of player ";
  constexpr char kWhy[] =
      "Lobby: the host refused the join: its build or race data differ from this cabinet's (reason 1)\n";
  const Stop refused = {[&](const Cabinet& c) { return c.Find(kRefused) != std::string::npos; }, SIGTERM};
  const Stop alone = {[&](const Cabinet& c) {
                        const size_t why = c.Find(kWhy);
                        return why != std::string::npos && c.Find("Page: Loading Screen\n", why) != std::string::npos;
                      },
                      SIGTERM};
  const auto cabinets = RunCabinets({{"", refused, false}, {"", alone, true}});
  const std::string logs = AllLogs(cabinets);
  const Cabinet& host = *cabinets[0];
  const Cabinet& other = *cabinets[1];
  EXPECT_NE(host.Find(kHosting), std::string::npos) << logs;
  const size_t refusal = host.Find(kRefused);
  ASSERT_NE(refusal, std::string::npos) << logs;
  EXPECT_EQ(host.log.substr(host.log.find(" refused", refusal), 20), " refused (reason 1)\n") << host.log;
  const size_t found = other.Find("Lobby: the search found 1 linked game\n");
  ASSERT_NE(found, std::string::npos) << other.log;
  const size_t why = other.Find(kWhy, found);
  ASSERT_NE(why, std::string::npos) << other.log;
  EXPECT_LT(why, other.Find("single-cabinet race", why)) << other.log;
  EXPECT_NE(other.Find("Page: Loading Screen\n", why), std::string::npos) << other.log;
  for (const Cabinet* cabinet : {&host, &other}) {
    EXPECT_EQ(cabinet->exitCode, 0) << cabinet->log;
    EXPECT_EQ(cabinet->Find("Lobby: joined the linked game"), std::string::npos) << cabinet->log;
    EXPECT_TRUE(cabinet->Races().empty()) << cabinet->log;
  }
}

// What the race reads that can differ between cabinets, one row a value,
// each giving one cabinet a value other than the host's: every operator's
// registry value that the race reads (race/ reads gRaceSelection's fields
// and their names g...; the loading page chooses the computer cars' level
// and difficulty from CarAI, Difficulty and RecordDemo), every field of the
// database that race/, the engine and physics read through the database's
// getters (the settings, the local profile's bindings, the tracks' lap
// records), and what a player's earlier races of his credit leave for the
// next (the computer cars' bonus).
struct SettingRow {
  const char* what;
  std::string registry = {};
  std::function<void(GameDb&)> database = nullptr;
  // Script lines of the cabinet's journey, and the end of a line its log
  // shows before its lobby once the row's value has taken effect.
  std::string script = {};
  std::string logged = {};
};
std::string Dword(const char* name, uint32_t value) {
  char line[96];
  std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\r\n", name, value);
  return line;
}
// The host's own: RecordDemo off, as the factory defaults leave it; a
// newer cabinet's registry may lack it, and a missing RecordDemo is on.
const std::string kHostRegistry = Dword("RecordDemo", 0);
SettingRow RegistryRow(const char* name, uint32_t value) { return {name, kHostRegistry + Dword(name, value)}; }
SettingRow DatabaseRow(const char* what, std::function<void(GameDb&)> edit) {
  return {what, kHostRegistry, std::move(edit)};
}
const std::vector<SettingRow>& SettingRows() {
  static const std::vector<SettingRow> rows = {
      {"RecordDemo missing (on)"},
      RegistryRow("CarAI", 10),
      RegistryRow("Difficulty", 0),
      RegistryRow("DemoSound", 0),
      RegistryRow("FreePlay", 1),
      RegistryRow("DisplayGauges", 1),
      RegistryRow("Units", 1),
      RegistryRow("EngineVolume", 2),
      DatabaseRow("aiSpeedLevel", [](GameDb& db) { db.settings.aiSpeedLevel = 3; }),
      DatabaseRow("strongAi", [](GameDb& db) { db.settings.strongAi = !db.settings.strongAi; }),
      DatabaseRow("carLod", [](GameDb& db) { db.settings.detail.carLod = 2; }),
      DatabaseRow("catchUp", [](GameDb& db) { db.settings.catchUp = !db.settings.catchUp; }),
      DatabaseRow("pickups", [](GameDb& db) { db.settings.pickups = !db.settings.pickups; }),
      DatabaseRow("raceOptionWord", [](GameDb& db) { db.settings.raceOptionWord += 1; }),
      DatabaseRow("ghostMode", [](GameDb& db) { db.settings.ghostMode = 1; }),
      DatabaseRow("frameRateMode", [](GameDb& db) { db.settings.frameRateMode = 1; }),
      DatabaseRow("slowDownMode", [](GameDb& db) { db.settings.slowDownMode = 2; }),
      DatabaseRow("the detail block (effects, sky, view distance)", [](GameDb& db) { db.SetDetailLevel(0); }),
      DatabaseRow("nearClip", [](GameDb& db) { db.settings.nearClip = 2.0f; }),
      DatabaseRow("fieldOfView", [](GameDb& db) { db.settings.fieldOfView = 60; }),
      DatabaseRow("effectsVolume", [](GameDb& db) { db.settings.effectsVolume = 2; }),
      DatabaseRow("videoSync", [](GameDb& db) { db.settings.videoSync = !db.settings.videoSync; }),
      // The game sets its one mode into the database as it starts.
      {"the screen mode", kHostRegistry, [](GameDb& db) { db.SetScreenMode(800, 600, 16); }, "", " 640 x 480 x 16\n"},
      DatabaseRow("the local profile's key and button bindings",
                  [](GameDb& db) {
                    std::reverse(std::begin(db.localProfile.keyBindings), std::end(db.localProfile.keyBindings));
                    std::reverse(std::begin(db.localProfile.joyBindings), std::end(db.localProfile.joyBindings));
                  }),
      DatabaseRow("the tracks' lap records",
                  [](GameDb& db) {
                    for (auto& track : db.tracks) track.lapRecord.time = 1.0f;
                  }),
      // The bonus that a player's won race leaves for the next race of his
      // credit, set as the results page sets it.
      {"a player who won an earlier race of his credit", kHostRegistry, nullptr, "150 hook aibonus 1\n",
       "Front end: the test hook sets the computer cars' bonus to 1\n"},
  };
  return rows;
}

// Linked cabinets whose own settings differ race one race: each row's
// cabinet races the host's race frame for frame, every check of it, or the
// two refuse each other before a credit is spent. A linked game holds
// kNetSlots cabinets: each of its others is one row beside the same host,
// and kGamesAtOnce games race side by side, each on its own session port.
// Every cabinet is stopped once its race's results show.
void RaceSettingRows(int game, size_t first) {
  const Stop results = {[](const Cabinet& c) {
                          const size_t at = c.FindCheck(0, 0);
                          return at != std::string::npos && c.Find("Page: Ranking\n", at) != std::string::npos;
                        },
                        SIGTERM};
  std::vector<Journey> journeys = {{kHurry, results, true, kHostRegistry, nullptr}};
  const std::vector<SettingRow>& rows = SettingRows();
  for (size_t r = first; r < std::min(first + kNetSlots - 1, rows.size()); ++r)
    journeys.push_back({kHurry + rows[r].script, results, true, rows[r].registry, rows[r].database});
  const auto cabinets = RunCabinets(journeys, {5, 5, 8}, {}, false, SessionPort(game));
  SCOPED_TRACE("the linked game of the rows from " + std::string(rows[first].what));
  ASSERT_NO_FATAL_FAILURE(ExpectLobbyFormed(cabinets));
  const std::vector<RaceChecks> hostRaces = cabinets[0]->Races();
  ASSERT_EQ(hostRaces.size(), 1u) << AllLogs(cabinets);
  EXPECT_GE(hostRaces[0].rbegin()->first, 600u);
  for (size_t i = 1; i < cabinets.size(); ++i) {
    const Cabinet& cabinet = *cabinets[i];
    const SettingRow& row = rows[first + i - 1];
    SCOPED_TRACE(row.what);
    if (!row.logged.empty()) {
      EXPECT_LT(cabinet.Find(row.logged), cabinet.Find("Page: Network Lobby Screen\n")) << cabinet.log;
    }
    const std::vector<RaceChecks> races = cabinet.Races();
    ASSERT_EQ(races.size(), 1u) << cabinet.log;
    ExpectSameRace(hostRaces[0], races[0], true);
    EXPECT_EQ(races[0].rbegin()->first, hostRaces[0].rbegin()->first);
  }
}

TEST(LinkedCabinetsRun, CabinetsWhoseOwnSettingsDifferRaceOneRace) {
  const size_t perGame = kNetSlots - 1;
  const size_t games = (SettingRows().size() + perGame - 1) / perGame;
  // Games side by side: one for every kNetSlots cores the test may run on
  // (at least one, at most as many as have ports), in as few waves as that
  // allows, as many games in each. On a machine of few cores the games take
  // their turns, and no cabinet meets more contention than one game alone
  // brings it.
  const size_t most = std::clamp<size_t>(size_t(TestCores()) / kNetSlots, 1, kGamesAtOnce);
  const size_t waves = (games + most - 1) / most;
  const size_t atOnce = (games + waves - 1) / waves;
  for (size_t wave = 0; wave < games; wave += atOnce) {
    std::vector<std::thread> side;
    for (size_t game = wave; game < std::min(wave + atOnce, games); ++game)
      side.emplace_back([game, perGame] { RaceSettingRows(int(game), game * perGame); });
    for (std::thread& t : side) t.join();
  }
}

// The moments of the linked journey at which a cabinet can be lost, each
// as its log shows it has come: its lobby (once the host has heard every
// player say it is ready), both loading pages, the race's countdown (it
// runs in lockstep), the race, the finish display, the results.
struct Moment {
  const char* name;
  std::function<bool(const Cabinet&)> reached;
};
size_t AfterLobby(const Cabinet& c, const std::string& line) {
  const size_t lobby = c.Find("Page: Network Lobby Screen\n");
  return lobby == std::string::npos ? lobby : c.Find(line, lobby);
}
const std::vector<Moment>& Moments() {
  static const std::vector<Moment> moments = {
      {"the lobby",
       [](const Cabinet& c) {
         return fs::exists(c.othersReady) && AfterLobby(c, "Page: Loading Screen\n") == std::string::npos;
       }},
      {"the loading page", [](const Cabinet& c) { return AfterLobby(c, "Page: Loading Screen\n") != std::string::npos; }},
      {"the track's loading",
       [](const Cabinet& c) { return AfterLobby(c, "Page: Loading Empty Screen\n") != std::string::npos; }},
      {"the countdown",
       [](const Cabinet& c) { return c.FindCheck(0, 0) != std::string::npos && c.Find(kGreenLight) == std::string::npos; }},
      {"the race", [](const Cabinet& c) { return c.FindCheck(0, kSwitchOffFrame) != std::string::npos; }},
      {"the finish display",
       [](const Cabinet& c) { return AfterLobby(c, "Race: the player's car is out of time") != std::string::npos; }},
      {"the results", [](const Cabinet& c) { return AfterLobby(c, "Page: Ranking\n") != std::string::npos; }},
  };
  return moments;
}

// Every credit the cabinet spent reached its race's green light, or was
// given back, before the next was spent: the ledger of its log.
void ExpectEveryCreditRaced(const Cabinet& c) {
  const std::string spent = "Credit: one spent", free = "Credit: free play:";
  for (size_t at = c.Find("Credit: "); at != std::string::npos; at = c.Find("Credit: ", at + 1)) {
    if (c.log.compare(at, spent.size(), spent) != 0 && c.log.compare(at, free.size(), free) != 0) continue;
    size_t next = std::min(c.Find(spent, at + 1), c.Find(free, at + 1));
    const size_t raced = std::min(c.Find(kGreenLight, at), c.Find("Credit: given back", at));
    EXPECT_LT(raced, next == std::string::npos ? c.log.size() : next)
        << "the credit spent at " << at << " had no race and was not given back\n"
        << c.log;
  }
}

// One cabinet lost at a moment of the linked journey, by a signal; the
// cabinets that stay go on until they have shown what follows (a race's
// green light, its results or the attract loop) and are then stopped.
struct LostPeer {
  size_t moment;
  int signal;
};

// The host (loser 0) or the clients (loser 1..3, one a row) are lost;
// every cabinet that stays keeps its ledger and waits no longer for the
// gone one than the race start's keep-alive, and every stop ends a cabinet.
void RunLostPeers(bool hostLost, const std::vector<LostPeer>& rows) {
  struct Gone {
    std::atomic<bool> gone{false};
  };
  std::vector<std::shared_ptr<Gone>> gone;
  std::vector<Journey> journeys;
  const size_t losers = hostLost ? 1 : rows.size();
  for (size_t i = 0; i < losers; ++i) gone.push_back(std::make_shared<Gone>());
  auto lostAll = [gone] {
    return std::all_of(gone.begin(), gone.end(), [](const auto& g) { return g->gone.load(); });
  };
  auto lose = [&](size_t row, std::shared_ptr<Gone> g) {
    const Moment& moment = Moments()[rows[row].moment];
    return Stop{[g, moment](const Cabinet& c) {
                  if (!moment.reached(c)) return false;
                  g->gone = true;
                  return true;
                },
                rows[row].signal};
  };
  // A cabinet that stays: once every loser is gone, what its journey shows
  // next.
  auto stay = [lostAll] {
    auto mark = std::make_shared<std::atomic<size_t>>(std::string::npos);
    return Stop{[lostAll, mark](const Cabinet& c) {
                  if (!lostAll()) return false;
                  if (*mark == std::string::npos) *mark = c.log.size();
                  const size_t from = *mark;
                  for (const char* next : {kGreenLight, "Page: Ranking\n", "Page: License Screen\n", "Page: GameOver\n"})
                    if (c.Find(next, from) != std::string::npos) return true;
                  return false;
                },
                SIGTERM};
  };
  const size_t cabinets = hostLost ? 2 : rows.size() + 1;
  for (size_t i = 0; i < cabinets; ++i) {
    const bool loser = hostLost ? i == 0 : i > 0;
    journeys.push_back({kHurry, loser ? lose(hostLost ? 0 : i - 1, gone[hostLost ? 0 : i - 1]) : stay()});
  }
  const auto run = RunCabinets(journeys, {5, 5, 8}, {}, false);
  const std::string logs = AllLogs(run);
  for (size_t i = 0; i < run.size(); ++i) {
    const Cabinet& c = *run[i];
    const bool loser = hostLost ? i == 0 : i > 0;
    const LostPeer& row = rows[hostLost ? 0 : (loser ? i - 1 : 0)];
    SCOPED_TRACE(std::string(hostLost ? "the host" : "a client") + " lost by " + (row.signal == SIGKILL ? "KILL" : "TERM") +
                 " in " + Moments()[row.moment].name + ", cabinet " + std::to_string(i));
    EXPECT_TRUE(c.stopped) << logs;
    std::printf("[ stop     ] cabinet %zu ended %.2f s after its %s\n", i, c.stopSeconds,
                c.stop.signal == SIGKILL ? "KILL" : "TERM");
    if (c.stop.signal == SIGTERM) {
      EXPECT_EQ(c.exitCode, 0) << c.log;
    }
    if (loser) continue;
    ExpectEveryCreditRaced(c);
    // A gone cabinet is lost by the race start's keep-alive, the racing
    // time-out or its goodbye; never after the keep-alive of the lobby.
    const std::string byKeepAlive = " lost by the keep-alive after ";
    for (size_t at = c.Find(byKeepAlive); at != std::string::npos; at = c.Find(byKeepAlive, at + 1)) {
      EXPECT_LT(std::atoi(c.log.c_str() + at + byKeepAlive.size()), 10000) << c.log;
    }
  }
}

// The frames a cabinet wrote surely after the line at `from` in its log and
// surely before the one at `to`.
std::vector<int> FramesBetween(const Cabinet& c, size_t from, size_t to) {
  std::vector<int> frames;
  if (from == std::string::npos || to == std::string::npos) return frames;
  const size_t after = c.log.find('\n', from) + 1;
  for (const Cabinet::Shot& shot : c.shotsTaken)
    if (shot.logBefore >= after && shot.logAfter <= to) frames.push_back(shot.frame);
  return frames;
}

// A stop while the host's race start waits for a cabinet that has stopped
// answering ends that wait and the game, and the host's lobby is drawn
// frame by frame while it waits: the host writes every few frames, and is
// stopped once it has written some during the wait (or once the wait is
// over without them).
TEST(LinkedCabinetsRun, AStopDuringTheRaceStartsWaitEndsTheHost) {
  constexpr char kWaits[] = "Network: the race start waits for every player to take the set-up\n";
  constexpr char kStops[] = "Network: the game stops during the race start: no linked race starts\n";
  constexpr int kHostEvery = 10;
  constexpr size_t kFramesInTheWait = 2;
  // The client is killed in the lobby once it is ready, and the host's
  // player presses the pedal that starts the race only after that: the
  // set-up is never taken, whatever the machine's load.
  TempFolder scratch;
  const fs::path killed = fs::path(scratch.path()) / "client_killed";
  const Stop inTheWait = {[&](const Cabinet& c) {
                            const size_t waits = c.Find(kWaits);
                            if (waits == std::string::npos) return false;
                            const size_t after = c.log.find('\n', waits) + 1;
                            size_t drawn = 0;
                            for (const Cabinet::Shot& shot : c.shotsTaken)
                              if (shot.logBefore >= after) ++drawn;
                            return drawn >= kFramesInTheWait || c.Find("Page: ", after) != std::string::npos ||
                                   c.Find(" lost by the keep-alive", after) != std::string::npos;
                          },
                          SIGTERM};
  Journey host = {kHurry + std::to_string(kHostWaitFrame + 20) + " wait 300 " + killed.string() + "\n", inTheWait};
  host.shotEvery = kHostEvery;
  const auto run = RunCabinets(
      {host, {kHurry, {Moments()[0].reached, SIGKILL, [killed] { std::ofstream(killed) << ""; }}}}, {}, {}, false);
  const Cabinet& c = *run[0];
  std::printf("[ stop     ] the host ended %.2f s after its TERM\n", c.stopSeconds);
  EXPECT_EQ(c.exitCode, 0) << c.log;
  const size_t waits = c.Find(kWaits);
  ASSERT_NE(waits, std::string::npos) << c.log;
  const size_t stops = c.Find(kStops, waits);
  EXPECT_NE(stops, std::string::npos) << c.log;
  EXPECT_EQ(c.Find(kGreenLight, waits), std::string::npos) << c.log;
  // Every frame of the wait shows the lobby: the title's see-through cyan
  // bar beside its rows.
  const std::vector<int> frames = FramesBetween(c, waits, stops);
  EXPECT_GE(frames.size(), kFramesInTheWait) << c.log;
  for (int frame : frames) {
    FramePng shown;
    ASSERT_TRUE(ReadFramePng(c.ShotFile(frame).string(), &shown)) << frame;
    EXPECT_TRUE(BoxShows(shown, 36, 100, 58, 420, [](int r, int g, int b) { return r < 30 && g > 45 && b > 50; }))
        << "frame " << frame;
  }
}

// The host lost at each moment: before its race's green light the client
// races the race of its credit alone, after it the client has its results.
TEST(LinkedCabinetsRun, AHostLostAtEachMomentOfTheJourneyCostsNoPlayerHisCredit) {
  for (size_t moment = 0; moment < Moments().size(); ++moment)
    for (int signal : {SIGKILL, SIGTERM}) {
      RunLostPeers(true, {{moment, signal}});
      if (HasFailure()) return;
    }
}

// Clients lost at each moment: the host and the others race on.
TEST(LinkedCabinetsRun, ClientsLostAtEachMomentOfTheJourneyCostTheOthersNothing) {
  std::vector<LostPeer> rows;
  for (size_t moment = 0; moment < Moments().size(); ++moment)
    for (int signal : {SIGKILL, SIGTERM}) rows.push_back({moment, signal});
  for (size_t first = 0; first < rows.size(); first += 3) {
    RunLostPeers(false, std::vector<LostPeer>(rows.begin() + first, rows.begin() + std::min(first + 3, rows.size())));
    if (HasFailure()) return;
  }
}

TEST(LinkedCabinetsRun, EscInTheLobbyGoesBackToTheGearboxPageWithThePaidGame) {
  constexpr char kAlone[] = "Lobby: no linked race could start: a single-cabinet race follows\n";
  const Stop raced = {[&](const Cabinet& c) {
                        const size_t alone = c.Find(kAlone);
                        return alone != std::string::npos && c.Find("Page: Loading Screen\n", alone) != std::string::npos;
                      },
                      SIGTERM};
  const auto cabinets = RunCabinets({{std::to_string(kEscFrame) + " key Esc press\n", raced}});
  const Cabinet& c = *cabinets[0];
  EXPECT_EQ(c.exitCode, 0) << c.log;
  const size_t lobby = c.Find("Page: Network Lobby Screen\n");
  ASSERT_NE(lobby, std::string::npos) << c.log;
  const size_t left = c.Find("Lobby: Esc: this cabinet leaves the linked game\n", lobby);
  ASSERT_NE(left, std::string::npos) << c.log;
  const size_t back = c.Find("Page: Trans Select Screen\n", left);
  ASSERT_NE(back, std::string::npos) << c.log;
  // The gearbox page confirms itself, the race start hosts again and the
  // lobby's countdown starts the race alone: the paid game goes on, no
  // attract page comes between and no coin was needed.
  const size_t again = c.Find("Page: Network Lobby Screen\n", back);
  ASSERT_NE(again, std::string::npos) << c.log;
  EXPECT_NE(c.Find(kHosting, back), std::string::npos) << c.log;
  const size_t alone = c.Find(kAlone, again);
  ASSERT_NE(alone, std::string::npos) << c.log;
  EXPECT_NE(c.Find("Page: Loading Screen\n", alone), std::string::npos) << c.log;
  EXPECT_EQ(c.Find("Page: License Screen\n", lobby), std::string::npos) << c.log;
  // The gearbox page shows after the lobby; the lobby shows the shared page
  // furniture: the title's see-through cyan bar beside its rows, and the
  // ready tick.
  EXPECT_TRUE(c.FrameShows(kBackFrame));
  FramePng shown;
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06d.png", kLobbyAgainFrame);
  ASSERT_TRUE(ReadFramePng((c.shots / name).string(), &shown));
  EXPECT_TRUE(BoxShows(shown, 36, 100, 58, 420, [](int r, int g, int b) { return r < 30 && g > 45 && b > 50; }));
  EXPECT_TRUE(BoxShows(shown, 105, 92, 149, 136, [](int r, int g, int b) { return g > 180 && r < 100 && b < 110; }));
}

}  // namespace
