// The attract loop on a game folder whose demo files are damaged, as the
// cabinet runs it: attract copies of the database that name a track the game
// does not have skip their demo race, recordings whose steering and pedal
// are not numbers drive the demo car as centred and released controls, and
// speeds, ratings and levels far past what a race takes (in the attract
// copies, the saved database or the track descriptions) are held to it.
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

void PutF32(std::string& bytes, size_t at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutLe32(bytes, at, bits);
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

// Removes every attract file of the folder whose name ends with the ending.
void RemoveAttractFiles(const fs::path& game, const std::string& ending) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(game / "Data" / "replays")) {
    const std::string name = entry.path().filename().string();
    const size_t dot = name.rfind('.');
    if (name.rfind("Attract_", 0) == 0 && dot != std::string::npos && name.substr(0, dot).ends_with(ending))
      found.push_back(entry.path());
  }
  for (const fs::path& file : found) fs::remove(file);
}

// A database's every track a computer-car speed factor of 1e12, every car
// ratings, strength and firepower of 2^31 - 1, and a computer-car speed
// level of 2^32 - 1: where its cars and tracks lie in the image.
void SpoilSpeedsAndRatings(std::string& bytes, size_t cars, size_t tracks) {
  constexpr size_t kCarBytes = 1128, kTrackBytes = 40412, kAiSpeed = 304, kAiSpeedLevel = 72;
  for (size_t t = 0; t < 12; ++t) PutF32(bytes, tracks + t * kTrackBytes + kAiSpeed, 1e12f);
  for (size_t c = 0; c < 13; ++c)
    for (size_t rating = 84; rating <= 108; rating += 4) PutLe32(bytes, cars + c * kCarBytes + rating, 0x7FFFFFFF);
  PutLe32(bytes, kAiSpeedLevel, 0xFFFFFFFF);
}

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

// The run went from the attract pages into the demo race, on past its green
// light, and back to the attract pages.
void ExpectDemoRacePastItsGreenLight(const GameRun& run) {
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
  ExpectPagesInOrder(run.log, {"License Screen", "Demosplash Screen", "Loading Screen", "Loading Empty Screen",
                               "Best Lap Time Screen", "License Screen"});
  const size_t race = run.log.find("Page: Loading Empty Screen\n");
  const size_t green = run.log.find("Race: green light\n", race);
  ASSERT_NE(green, std::string::npos) << run.log;
  EXPECT_LT(green, run.log.find("Page: Best Lap Time Screen\n", race)) << run.log;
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
  ExpectDemoRacePastItsGreenLight(RunWithScript("2900 key V press\n3000 key Esc press\n", 3150));
}

// Where the speeds and ratings are too large for any race: in the attract
// copies (the demo race's database), in the saved database (with no copies)
// or in the track descriptions (with neither, the database's defaults read
// them).
enum class Spoilt { kAttractCopies, kSavedDatabase, kTrackDescriptions };

class DamagedDemoSpeeds : public DamagedDemo, public ::testing::WithParamInterface<Spoilt> {};

TEST_P(DamagedDemoSpeeds, FarTooLargeSpeedsAndRatingsAreHeldAndTheDemoRaceRunsBackToTheAttractPages) {
  const fs::path data = game_ / "Data";
  switch (GetParam()) {
    case Spoilt::kAttractCopies:
      ASSERT_GT(DamageAttractFiles(game_, ".Joy.db", [](std::string& b) { SpoilSpeedsAndRatings(b, 46056, 60720); }),
                0);
      break;
    case Spoilt::kSavedDatabase:
      RemoveAttractFiles(game_, ".Joy.db");
      Rewrite(data / "qz.db", [](std::string& b) {
        SpoilSpeedsAndRatings(b, 240, 240 + 13 * 1128 + 20 * 60);
        for (size_t c = 0; c < 13; ++c) PutLe32(b, 240 + c * 1128 + 1124, 0xFFFFFFFF);  // behaviour classes
      });
      break;
    case Spoilt::kTrackDescriptions: {
      RemoveAttractFiles(game_, ".Joy.db");
      fs::remove(data / "qz.db");
      int spoilt = 0;
      for (const auto& entry : fs::recursive_directory_iterator(data / "models" / "tracks")) {
        if (entry.path().extension() != ".track") continue;
        std::string text = ReadWholeFile(entry.path());
        // The number on the line after the header (lines end in CR LF).
        const size_t at = text.find("#ai_speed");
        ASSERT_NE(at, std::string::npos) << entry.path();
        const size_t line = text.find('\n', at) + 1;
        text.replace(line, text.find_first_of("\r\n", line) - line, "1e12");
        std::ofstream(entry.path(), std::ios::binary) << text;
        ++spoilt;
      }
      ASSERT_EQ(spoilt, 12);
      break;
    }
  }
  // The demo race runs from about frame 2000 past its green light; VIEW ends
  // it, Esc leaves the record tables.
  const GameRun run = RunWithScript("2900 key V press\n3000 key Esc press\n", 3150);
  ExpectDemoRacePastItsGreenLight(run);
  if (HasFatalFailure()) return;
  EXPECT_NE(run.log.find("ai_speed 1e+12 is held to 2\n"), std::string::npos) << run.log;
  if (GetParam() != Spoilt::kTrackDescriptions) {
    EXPECT_NE(run.log.find("computer-car speed level 4294967295 is held to 10\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("strength 2147483647, firepower 2147483647 are held to 250 and 1000\n"), std::string::npos)
        << run.log;
  }
  if (GetParam() == Spoilt::kSavedDatabase) {
    EXPECT_NE(run.log.find("gives car 2 the behaviour class 4294967295: 3 is used\n"), std::string::npos) << run.log;
  }
}

std::string SpoiltName(const ::testing::TestParamInfo<Spoilt>& info) {
  const char* const names[] = {"InTheAttractCopies", "InTheSavedDatabase", "InTheTrackDescriptions"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Spoilt, DamagedDemoSpeeds,
                         ::testing::Values(Spoilt::kAttractCopies, Spoilt::kSavedDatabase, Spoilt::kTrackDescriptions),
                         SpoiltName);

}  // namespace
