#include "race/race_data_check.h"

#include <cstdio>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "race/player_controls.h"
#include "race/racing_line.h"

namespace {

std::string TrackName(int track) {
  return std::string(kCircuitFolderNames[track % 4]) + " " + kLengthNames[track / 4];
}

}  // namespace

std::string RaceDataProblem() {
  // With no start time the race is out of time at its green light; a
  // Destroyer race gives the start time alone.
  for (int c = 0; c < kTimeTableClasses; ++c)
    for (int track = 0; track < kBuiltInTracks; ++track) {
      const int32_t start = gRaceSelection.timeTables[c][track][0];
      if (start > 0) continue;
      char text[200];
      std::snprintf(text, sizeof text,
                    "%s gives track %d (%s) no start time (%d s): the race would be out of time at its green light",
                    TimeTableFile(c), track, TrackName(track).c_str(), start);
      return text;
    }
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
  }
  return "";
}
