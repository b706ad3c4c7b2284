// Linked cabinets on one machine: game processes (two here), each in its
// own copy of the game folder with its own home folder and cabinet number,
// the operator's network game switched on, meet over loopback UDP. Each
// player pays and goes through the pages to the race start; the first
// cabinet there hosts, the others find its game and join it, the lobby's
// countdown starts the linked race, and every cabinet races it in lockstep:
// the world check each logs every 60 racing frames is the same on all.
// Then the host is switched off mid-race and the others end their race and
// go back to the attract loop.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/game_folder.h"
#include "tests/engine/frame_png.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The session port of this run: below the system's range of ephemeral
// ports, so that no socket the system hands out takes it meanwhile, and by
// the test process, so that runs side by side use different ones.
uint16_t SessionPort() { return static_cast<uint16_t>(20000 + getpid() % 12000); }

// The player's way to the race start, shifted by `delay` frames: a coin,
// START, START again on the code page (no code: straight to the track
// page), then the wheel's pedal pressed every 20 frames, which confirms the
// track and the car pages once each has passed its wait; from the
// gearbox page on the pedal stays down. Held as the lobby opens, it never
// asks the lobby to start: the lobby's countdown does, and the race is
// driven with it.
std::string PlayerScript(int delay) {
  std::ostringstream s;
  s << "device wheel \"Cabinet Wheel\" buttons 4\n";
  s << 1 + delay << " key C press\n" << 40 + delay << " key S press\n" << 80 + delay << " key S press\n";
  for (int f = 150; f <= 310; f += 20)
    s << f + delay << " axis 0 y 0\n" << f + 6 + delay << " axis 0 y 32768\n";
  s << 330 + delay << " axis 0 y 0\n";
  return s.str();
}

// Cabinets after the first come this many frames later to the race start,
// into the host's lobby (its countdown runs 900 frames): the first one is
// there first even when it runs at half the speed of the others.
constexpr int kJoinDelay = 300;
// The host is switched off this many frames into its run, some 250 frames
// into the linked race; the others run on into the attract loop, however
// much longer or shorter their own way to the race was.
constexpr int kHostFrames = 1620;
constexpr int kClientFrames = 2100;
// A frame while the host's lobby shows.
constexpr int kLobbyFrame = 600;
constexpr int kEvery = 100;

struct Cabinet {
  TempFolder scratch;
  fs::path game, home, shots, script;
  std::string command;
  int exitCode = -1;
  std::string log;

  Cabinet(int number, uint16_t port, int frames) {
    game = fs::path(scratch.path()) / "game";
    home = fs::path(scratch.path()) / "home";
    shots = fs::path(scratch.path()) / "shots";
    script = fs::path(scratch.path()) / "player.txt";
    CopyGameFolder(TYROVAST_GAME_DIR, game);
    fs::create_directories(home);
    fs::create_directories(shots);
    // The operator's settings: the network game on, this cabinet's number.
    std::ofstream(home / "HKEY_CURRENT_USER.reg")
        << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\r\n"
        << "\"MultiPlayer\"=dword:00000001\r\n\"DefaultNumber\"=dword:0000000" << number << "\r\n";
    std::ofstream(script) << PlayerScript(number * kJoinDelay);
    command = "cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TYROVAST_NETWORK_HOST=127.0.0.1 "
              "TYROVAST_NETWORK_PORT=" + std::to_string(port) + " '" + (game / "tyrovast").string() +
              "' --headless --fast --frames " + std::to_string(frames) + " --home '" + home.string() +
              "' --input '" + script.string() + "' --screenshot-every " + std::to_string(kEvery) + " '" +
              shots.string() + "' >/dev/null 2>&1";
  }
  void Run() {
    const int status = std::system(command.c_str());
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    log = ReadWholeFile(home / "tyrovast.log");
  }
  size_t Find(const std::string& text, size_t from = 0) const { return log.find(text, from); }
  // The world checks the cabinet logged, by racing frame.
  std::map<unsigned, std::string> Checks() const {
    std::map<unsigned, std::string> checks;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      unsigned frame = 0;
      char check[16] = {};
      if (std::sscanf(line.c_str(), "Network: frame %u check %15s", &frame, check) == 2) checks[frame] = check;
    }
    return checks;
  }
};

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

class LinkedCabinetsRun : public ::testing::TestWithParam<int> {};

TEST_P(LinkedCabinetsRun, FindEachOtherRaceInStepAndGoBackWhenTheHostLeaves) {
  const int count = GetParam();
  const uint16_t port = SessionPort();
  std::vector<std::unique_ptr<Cabinet>> cabinets;
  for (int i = 0; i < count; ++i)
    cabinets.push_back(std::make_unique<Cabinet>(i, port, i == 0 ? kHostFrames : kClientFrames));
  std::vector<std::thread> runs;
  for (auto& cabinet : cabinets) runs.emplace_back([&cabinet] { cabinet->Run(); });
  for (std::thread& run : runs) run.join();

  const Cabinet& host = *cabinets[0];
  ASSERT_EQ(host.exitCode, 0) << host.log;
  // Every cabinet's log, for the messages of what the host did.
  std::string logs;
  for (int i = 0; i < count; ++i) logs += "--- cabinet " + std::to_string(i) + "\n" + cabinets[i]->log;
  // The host found no game and made one; the lobby shows it with its
  // pictures, and its countdown starts the race for every cabinet.
  EXPECT_NE(host.Find("Lobby: no linked game found: this cabinet hosts one\n"), std::string::npos) << logs;
  EXPECT_NE(host.Find("Lobby: the linked race starts with " + std::to_string(count) + " cabinets\n"),
            std::string::npos)
      << logs;
  FramePng lobby;
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06d.png", kLobbyFrame);
  ASSERT_TRUE(ReadFramePng((host.shots / name).string(), &lobby));
  EXPECT_FALSE(FrameIsBlank(lobby));
  // The host's row has the green tick of a ready player; an empty row the
  // red cross, faint over the row's blue band.
  EXPECT_TRUE(BoxShows(lobby, 105, 92, 149, 136, [](int r, int g, int b) { return g > 180 && r < 100 && b < 110; }));
  EXPECT_TRUE(BoxShows(lobby, 105, 236, 149, 280, [](int r, int g, int b) { return r > 90 && g < 70 && r >= b; }));

  const std::map<unsigned, std::string> hostChecks = host.Checks();
  ASSERT_GE(hostChecks.size(), 3u) << logs;
  for (int i = 1; i < count; ++i) {
    const Cabinet& client = *cabinets[i];
    SCOPED_TRACE("cabinet " + std::to_string(i));
    ASSERT_EQ(client.exitCode, 0) << client.log;
    const size_t joined = client.Find("Lobby: joined the linked game as player slot ");
    ASSERT_NE(joined, std::string::npos) << client.log;
    EXPECT_LT(client.Find("Page: Network Lobby Screen\n"), client.Find("Page: Loading Screen\n", joined));
    EXPECT_EQ(client.Find("single-cabinet race"), std::string::npos) << client.log;
    // The same world on every frame the host checked while it raced.
    const std::map<unsigned, std::string> checks = client.Checks();
    for (const auto& [frame, check] : hostChecks) {
      auto it = checks.find(frame);
      ASSERT_NE(it, checks.end()) << "no check of racing frame " << frame << "\n" << client.log;
      EXPECT_EQ(it->second, check) << "racing frame " << frame;
    }
    // The host gone, the race ends and the attract loop comes back.
    const size_t lastCheck = client.Find("Network: frame " + std::to_string(hostChecks.rbegin()->first) + " ");
    EXPECT_NE(client.Find("Page: License Screen\n", lastCheck), std::string::npos) << client.log;
  }
}

// With 4 in the list the same run links four cabinets (three join); on the
// two cores of the test machines that run takes several minutes, so the
// list holds two.
INSTANTIATE_TEST_SUITE_P(Cabinets, LinkedCabinetsRun, ::testing::Values(2),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
