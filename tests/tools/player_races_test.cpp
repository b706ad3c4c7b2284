// Every track and direction of the demo data can be finished by a player: on
// each of the twelve, a player's race is started as the gearbox page starts
// one (the local profile as the game folder holds it, the default car), and
// the demo driver drives the player's car through the cabinet's wheel, a
// scripted joystick the game's own poll reads into the player's controls.
// Its first lap must be counted by the race control before the race runs out
// of time. What is proven is the track, not how long a slow car lasts under
// the computer cars' fire: the field races with the player, and its cars
// still block and ram him, but they hold their fire (nothing the game offers
// sets that: the test's watch of every frame keeps their weapon timers from
// running). Their fire is the race as a paid race has it, and the default
// car lasts a lap of it only just: 240 of energy (three times its strength
// of 80) against some twenty hits on the 66 s first lap of TheMoon Titanium.
// With the fire on, half the driver's styles ended that lap with a twelfth
// to a quarter of the energy left; since the moon's road follows its crests
// in curved patches, none of the eight does: the slightly different line
// meets other shots and the car is wrecked about 37 s in, with the same car,
// energy and controls. A proof of the track would hang on that chance. A
// track is driven in the driver's styles in turn until one finishes the lap
// (a drive may still end in a wall or a wreck). The races run two at a time,
// each in a child process of the checked build, undrawn and without waits;
// the twelve tracks are driven in three batches, so that the batches run
// side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "physics/collider.h"
#include "platform/home.h"
#include "race/ai_car.h"
#include "race/car.h"
#include "race/player_controls.h"
#include "race/race_control.h"
#include "tests/fs/temp_folder.h"
#include "tools/attract_recordings.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTracks = 12;
constexpr int kBatches = 3;
constexpr int kTracksPerBatch = kTracks / kBatches;
constexpr int kRate = 30;
constexpr uint32_t kPlayerCar = 1;
// The player's driving record and the joystick control code.
constexpr int kPlayerRecord = 1;
constexpr int32_t kWheelControl = 3;
// Room enough for a lap of the longest track at a walking pace; a race that
// never starts or never ends stops there.
constexpr int64_t kFrameLimit = 40000;
constexpr char kReport[] = "player_race.txt";

// What the child saw, written to the report when it changes: whether the
// player's car took the wheel's controls, the most colliders in use, and the
// most of them shots. Every frame the computer cars' weapon timers start
// again, so that none of them fires a shot or uses a power-up.
struct Watch {
  bool wheel = false;
  int mostColliders = 0;
  int mostShots = 0;
};
Watch gWatch;

void Report() {
  std::ofstream(platform::HomePath(kReport)) << (gWatch.wheel ? 1 : 0) << ' ' << gWatch.mostColliders << ' '
                                            << gWatch.mostShots << '\n';
}

bool WatchTheRace() {
  for (AiCar& car : gAiCars) car.weaponTimer = 0.0f;
  const bool wheel = gPlayerControls[kPlayerRecord].type == kWheelControl;
  int shots = 0;
  for (int i = 0; i < kMaxColliders; ++i) {
    const Collider* c = ColliderAt(i);
    shots += c && (c->flags & 1) && c->category == kColliderShot;
  }
  const int used = LiveColliderCount();
  if (wheel != gWatch.wheel || used > gWatch.mostColliders || shots > gWatch.mostShots) {
    gWatch.wheel = wheel;
    gWatch.mostColliders = std::max(gWatch.mostColliders, used);
    gWatch.mostShots = std::max(gWatch.mostShots, shots);
    Report();
  }
  return false;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string LogTail(const fs::path& home) {
  const std::string log = ReadBytes(home / "tyrovast.log");
  size_t at = log.size();
  for (int lines = 0; lines < 20 && at > 0; ++lines) at = log.rfind('\n', at - 1);
  return at == std::string::npos ? log : log.substr(at);
}

class PlayerRaces : public ::testing::TestWithParam<int> {};

TEST_P(PlayerRaces, ThePlayerDrivesTheFirstLapOfEveryTrackAndDirectionInTime) {
  const int first = GetParam() * kTracksPerBatch;
  TempFolder scratch;
  const fs::path game = fs::path(scratch.path()) / "game";
  fs::copy(TYROVAST_GAME_DIR, game, fs::copy_options::recursive);
  // A track that no style finishes fails, with the last drive's end.
  struct Job {
    int track;
    int style;
  };
  std::vector<Job> jobs;
  for (int track = first; track < first + kTracksPerBatch; ++track) jobs.push_back({track, 0});
  std::vector<std::string> failures(kTracks);
  std::vector<bool> finished(kTracks, false);
  std::vector<std::pair<Job, tools::DemoRaceRun>> running;
  int attempt = 0;
  const auto check = [&](const Job& job, tools::DemoRaceRun& run) {
    tools::DemoRaceEnd end;
    std::string problem;
    const bool ended = tools::FinishDemoRace(run, &end, &problem);
    int wheel = 0, colliders = 0, shots = 0;
    std::istringstream(ReadBytes(run.home / kReport)) >> wheel >> colliders >> shots;
    std::ostringstream what;
    if (!ended)
      what << "the race did not end: " << problem;
    else if (wheel != 1)
      what << "the player's car was not on the wheel";
    else if (end.laps < 1 || end.lapState == kLapStateOutOfTime || end.firstLap <= 0.0f)
      what << "no lap in time: " << end.laps << " laps, lap state " << end.lapState << ", race distance "
           << end.raceDistance << ", at (" << end.x << ", " << end.y << ", " << end.z << "), put back "
           << end.putBack;
    std::printf("track %d, style %d: first lap %.1f s, put back %d, most colliders %d (shots %d)%s\n", job.track,
                job.style, double(end.firstLap), end.putBack, colliders, shots,
                what.str().empty() ? "" : " (not finished)");
    if (what.str().empty()) {
      finished[job.track] = true;
      return;
    }
    failures[job.track] = "track " + std::to_string(job.track) + ", style " + std::to_string(job.style) + ": " +
                          what.str() + "\n" + LogTail(run.home);
    if (job.style + 1 < tools::DemoDrivingStyles()) jobs.push_back({job.track, job.style + 1});
  };
  while (!jobs.empty() || !running.empty()) {
    while (!jobs.empty() && running.size() < 2) {
      const Job job = jobs.front();
      jobs.erase(jobs.begin());
      const fs::path home = fs::path(scratch.path()) / ("home" + std::to_string(attempt++));
      running.push_back({job, tools::StartPlayerRace(game, home, job.track, kRate, kPlayerCar, job.style,
                                                     {WatchTheRace, kFrameLimit})});
    }
    check(running.front().first, running.front().second);
    running.erase(running.begin());
  }
  for (int track = first; track < first + kTracksPerBatch; ++track)
    EXPECT_TRUE(finished[track]) << failures[track];
}

// Tracks 0..3, 4..7 and 8..11.
INSTANTIATE_TEST_SUITE_P(FourTracksEach, PlayerRaces, ::testing::Range(0, kBatches));

}  // namespace
