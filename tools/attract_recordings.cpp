#include "tools/attract_recordings.h"

#include <string>

#include "frontend/attract/attract_pages.h"
#include "fs/file_api.h"
#include "fs/little_endian.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/data_paths.h"
#include "math/random.h"
#include "race/player_controls.h"

namespace tools {

namespace {

// The attract loop's demo race is set up in race mode 2.
constexpr uint32_t kSetupRaceMode = 2;

// The race selection's fields a demo race set-up changes, put back when the
// recordings are written: the database written next reads them.
struct SavedSelection {
  int32_t aiCarCount = gRaceSelection.aiCarCount, circuit = gRaceSelection.circuit,
          length = gRaceSelection.length, gameMode = gRaceSelection.gameMode;
  int32_t raceWords[4];
  GridOrder grid = gRaceSelection.grid;
  uint32_t seedA = gRandSeedA, seedB = gRandSeedB;
  SavedSelection() {
    for (int i = 0; i < 4; ++i) raceWords[i] = gRaceSelection.raceWords[i];
  }
  ~SavedSelection() {
    gRaceSelection.aiCarCount = aiCarCount;
    gRaceSelection.circuit = circuit;
    gRaceSelection.length = length;
    gRaceSelection.gameMode = gameMode;
    for (int i = 0; i < 4; ++i) gRaceSelection.raceWords[i] = raceWords[i];
    gRaceSelection.grid = grid;
    gRandSeedA = seedA;
    gRandSeedB = seedB;
    gGameDb.Reset();
  }
};

// The demo player's control frames: the full 75 s of the demo race at the
// rate, throttle held from the first frame (the car is held on the grid
// until the green light) and the wheel straight; the game's line
// assistance turns the car back along the track after each touch of a
// wall.
void WriteDemoDriving(Stream* file, int rate) {
  constexpr uint32_t kThrottle = 0x10;
  constexpr int kDemoSeconds = 76;
  for (int frame = 0; frame < kDemoSeconds * rate; ++frame) {
    std::string bytes;
    PutLe32(bytes, kThrottle);
    PutLeFloat(bytes, 0.0f);  // steering
    PutLeFloat(bytes, 0.0f);  // pedal
    PutLe32(bytes, 0);
    FileWrite(bytes.data(), 1, bytes.size(), file);
  }
}

}  // namespace

bool WriteAttractRecordings(std::string* problem) {
  SavedSelection saved;
  if (!gGameDb.Load(kGameDbPath)) {
    *problem = "cannot load the game database written for the recordings";
    return false;
  }
  for (int32_t track = 0; track < 12; ++track) {
    gRaceSelection.circuit = track % 4;
    gRaceSelection.length = track / 4;
    gGameDb.SetupRace("", static_cast<uint32_t>(track), kSetupRaceMode);
    gRaceSelection.gameMode = kGameModeSingle;
    gRaceSelection.aiCarCount = kDemoComputerCars;
    gGameDb.ResetEntrants();
    // Stream A as a world start leaves it; stream B, which scatters the
    // grid, from a fixed state so that every build draws the same grids.
    SetRandSeed(0);
    gRandSeedB = static_cast<uint32_t>(track);
    gRaceSelection.grid.Build();
    // The demo player drives with the automatic gearbox.
    gGameDb.SetLocalTransmission(1);
    for (int rate : {30, 60}) {
      const std::string name =
          std::string(ReplayFolder()) + GetAttractFileName(track, true) + "." + std::to_string(rate);
      Stream* file = FileCreate(name.c_str());
      if (!file) {
        *problem = "cannot create " + name;
        return false;
      }
      WriteRecordingHeader(file);
      WriteDemoDriving(file, rate);
      FileClose(file);
    }
  }
  return true;
}

}  // namespace tools
