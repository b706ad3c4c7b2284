#include "race/race_data_check.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "race/player_controls.h"
#include "race/race_control.h"
#include "race/racing_line.h"

namespace {

std::string TrackName(int track) {
  return std::string(kCircuitFolderNames[track % 4]) + " " + kLengthNames[track / 4];
}

// What keeps the time tables from giving the track's race a time in which
// its first time extension can be reached, named with the table.
std::string TimeProblem(int track, float lapLength, int32_t difficulty) {
  for (int c = 0; c < kTimeTableClasses; ++c) {
    const int32_t start = gRaceSelection.timeTables[c][track][0];
    char text[100];
    std::snprintf(text, sizeof text, "%s gives track %d (%s) ", TimeTableFile(c), track, TrackName(track).c_str());
    if (std::string problem = StartTimeProblem(start, lapLength, difficulty); !problem.empty()) return text + problem;
  }
  return "";
}

}  // namespace

std::string StartTimeProblem(int32_t startSeconds, float lapLength, int32_t difficulty) {
  char text[200];
  if (startSeconds <= 0) {
    std::snprintf(text, sizeof text, "no start time (%d s): the race would be out of time at its green light",
                  startSeconds);
    return text;
  }
  // The least the race gives from the start: any track may give a Destroyer
  // race, which gives the start time alone. The first time extension comes
  // at the end of the first lap, which no car drives in less than its
  // line's length at a car's top speed.
  const int64_t given = std::min(TimeAllowanceSeconds(startSeconds, 0, difficulty, false),
                                 TimeAllowanceSeconds(startSeconds, 0, difficulty, true));
  const float leastLap = lapLength / kCarTopSpeed;
  if (float(given) - kOutOfTime >= leastLap) return "";
  std::snprintf(text, sizeof text,
                "a start time of %d s, %lld s with Difficulty %d: its lap takes at least %.1f s, so the race would "
                "be out of time before its first time extension",
                startSeconds, static_cast<long long>(given), difficulty, static_cast<double>(leastLap));
  return text;
}

std::string RaceDataProblem(int32_t difficulty) {
  static std::vector<uint8_t> samples(kRailBufferBytes);
  for (int track = 0; track < kBuiltInTracks; ++track) {
    const int32_t circuit = track % 4, length = track / 4;
    std::fill(samples.begin(), samples.end(), 0);
    const int32_t bytes = ReadTrackRacingLine(circuit, length, 1, samples.data(), kRailBufferBytes);
    const int32_t count = bytes > 0 ? (bytes - 1) / kRailSampleBytes : 0;
    float s[3] = {0.0f, 0.0f, 0.0f};
    gGameDb.GetTrackStartFinish(static_cast<uint32_t>(track), s);
    if (std::string problem = RacingLineProblem(samples.data(), count, {s[0], s[1], s[2]}); !problem.empty())
      return TrackRacingLinePath(circuit, length, 1) + " " + problem;
    if (std::string problem = TimeProblem(track, RacingLineLength(samples.data(), count), difficulty);
        !problem.empty())
      return problem;
  }
  return "";
}
