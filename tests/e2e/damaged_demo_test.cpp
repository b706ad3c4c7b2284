// The attract loop on a game folder whose demo files are damaged, as the
// cabinet runs it: attract copies of the database that name a track the game
// does not have skip their demo race, and recordings whose steering and
// pedal are not numbers drive the demo car as centred and released controls.
// Either way the cabinet comes back to its attract pages and ends cleanly.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Where the race values lie in an attract copy, and the frames in a
// recording (after the database area and the player's and grid's header).
constexpr size_t kCopyCurrentTrack = 2272 + 64;
constexpr size_t kRecordingFrames = 46162;
constexpr size_t kRecordingFrameBytes = 16;

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}

void Rewrite(const fs::path& file, void (*damage)(std::string&)) {
  std::string bytes = ReadWholeFile(file);
  damage(bytes);
  std::ofstream(file, std::ios::binary) << bytes;
}

// Damages every attract file of the folder whose name ends with the ending.
int DamageAttractFiles(const fs::path& game, const std::string& ending, void (*damage)(std::string&)) {
  int damaged = 0;
  for (const auto& entry : fs::directory_iterator(game / "Data" / "replays")) {
    const std::string name = entry.path().filename().string();
    const size_t dot = name.rfind('.');
    if (name.rfind("Attract_", 0) != 0 || dot == std::string::npos) continue;
    const std::string before = name.substr(0, dot);
    if (before.size() < ending.size() || before.compare(before.size() - ending.size(), ending.size(), ending)) continue;
    Rewrite(entry.path(), damage);
    ++damaged;
  }
  return damaged;
}

struct GameRun {
  int status = -1;
  std::string log;
};

GameRun RunGame(const fs::path& game, const fs::path& home, const fs::path& script, int frames) {
  const std::string command = "cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + (game / "tyrovast").string() +
                              "' --headless --fast --frames " + std::to_string(frames) + " --home '" +
                              home.string() + "' --input '" + script.string() + "' >/dev/null 2>&1";
  GameRun run;
  run.status = std::system(command.c_str());
  run.log = ReadWholeFile(home / "tyrovast.log");
  return run;
}

void ExpectPagesInOrder(const std::string& log, const std::vector<const char*>& pages) {
  size_t at = 0;
  for (const char* page : pages) {
    const size_t found = log.find(std::string("Page: ") + page + "\n", at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << page << "\n" << log;
    at = found + 1;
  }
}

// A copy of the built game folder for each run, and a home folder.
class DamagedDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_);
    CopyGameFolder(TYROVAST_GAME_DIR, game_);
  }
  GameRun RunWithScript(const char* script, int frames) {
    const fs::path file = fs::path(scratch_.path()) / "input.txt";
    std::ofstream(file) << script;
    return RunGame(game_, home_, file, frames);
  }
  TempFolder scratch_;
  const fs::path game_ = fs::path(scratch_.path()) / "game";
  const fs::path home_ = fs::path(scratch_.path()) / "home";
};

TEST_F(DamagedDemo, AttractCopiesNamingTrackOneMillionSkipTheirDemoRaceBackToTheAttractPages) {
  ASSERT_GT(DamageAttractFiles(game_, ".Joy.db", [](std::string& b) { PutLe32(b, kCopyCurrentTrack, 1000000); }), 0);
  // The demo race would start at about frame 2000; Esc leaves the record
  // tables that come in its place.
  const GameRun run = RunWithScript("2300 key Esc press\n", 2500);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
  ExpectPagesInOrder(run.log, {"License Screen", "Demosplash Screen", "Best Lap Time Screen", "License Screen"});
  EXPECT_NE(run.log.find("names track 1000000 where the race is on track 4"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("Demo race on track 4 skipped\n"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("Page: Loading Screen"), std::string::npos) << run.log;
}

TEST_F(DamagedDemo, RecordingsWhoseAxesAreNotNumbersDriveTheDemoRaceBackToTheAttractPages) {
  ASSERT_GT(DamageAttractFiles(game_, ".Joy",
                               [](std::string& b) {
                                 const float nan = std::nanf("");
                                 uint32_t bits;
                                 std::memcpy(&bits, &nan, 4);
                                 for (size_t at = kRecordingFrames; at + kRecordingFrameBytes <= b.size();
                                      at += kRecordingFrameBytes) {
                                   PutLe32(b, at + 4, bits);
                                   PutLe32(b, at + 8, bits);
                                 }
                               }),
            0);
  // The demo race runs from about frame 2000 past its green light; VIEW ends
  // it, Esc leaves the record tables.
  const GameRun run = RunWithScript("2900 key V press\n3000 key Esc press\n", 3150);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
  ExpectPagesInOrder(run.log, {"License Screen", "Demosplash Screen", "Loading Screen", "Loading Empty Screen",
                               "Best Lap Time Screen", "License Screen"});
  // The race ran on past its green light before VIEW ended it.
  const size_t race = run.log.find("Page: Loading Empty Screen\n");
  const size_t green = run.log.find("Race: green light\n", race);
  ASSERT_NE(green, std::string::npos) << run.log;
  EXPECT_LT(green, run.log.find("Page: Best Lap Time Screen\n", race)) << run.log;
}

}  // namespace
