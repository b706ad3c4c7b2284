// The demo races of the attract loop's eight tracks at both frame rates,
// run as the cabinet runs them with nobody at it (each played back in a
// child process, undrawn): no computer car on the road is put back because
// it lost its racing line, and no wreck strikes a car with its power-up.
// Each race's log counts both.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fs/temp_folder.h"
#include "tools/attract_recordings.h"

namespace {

// The attract loop's demo tracks in its order (circuit + 4 x length).
constexpr int32_t kDemoTracks[] = {4, 5, 6, 3, 8, 9, 10, 7};
constexpr char kCounts[] = "Race: %d computer cars put back for a lost racing line, %d strikes from wrecks";

std::string ReadLog(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DemoRaceSweep, NoComputerCarOnTheRoadIsPutBackAndNoWreckStrikes) {
  TempFolder scratch;
  const std::filesystem::path game = std::filesystem::path(scratch.path()) / "game";
  std::filesystem::copy(TYROVAST_GAME_DIR, game, std::filesystem::copy_options::recursive);
  // All eight at both frame rates at once, each in its own home.
  std::vector<tools::DemoRaceRun> runs;
  for (const int rate : {30, 60})
    for (const int32_t track : kDemoTracks)
      runs.push_back(tools::StartDemoRace(
          game, std::filesystem::path(scratch.path()) / ("home" + std::to_string(track) + "_" + std::to_string(rate)),
          track, rate, false));
  for (tools::DemoRaceRun& run : runs) {
    SCOPED_TRACE("track " + std::to_string(run.track) + " at " + std::to_string(run.rate));
    tools::DemoRaceEnd end;
    std::string problem;
    ASSERT_TRUE(tools::FinishDemoRace(run, &end, &problem)) << problem;
    const std::string log = ReadLog(run.home / "tyrovast.log");
    // The race's counts, written as its scene ends.
    int putBack = -1, strikes = -1;
    const size_t green = log.find("Race: green light\n");
    ASSERT_NE(green, std::string::npos) << log;
    for (size_t line = log.find('\n', green); line != std::string::npos && putBack < 0; line = log.find('\n', line + 1))
      if (std::sscanf(log.c_str() + line + 1, kCounts, &putBack, &strikes) != 2) putBack = strikes = -1;
    ASSERT_GE(putBack, 0) << "the race's log has no count\n" << log;
    EXPECT_EQ(putBack, 0) << log;
    EXPECT_EQ(strikes, 0) << log;
  }
}

}  // namespace
