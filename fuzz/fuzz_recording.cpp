// Attract and demo recordings, as the demo race plays them: whatever a
// recording file holds, playing it back takes the local car, its
// transmission, gun and paint and the grid order from its header, and its
// frames drive the player's car through a small race (the data builder's
// demo car on a flat ground) until the file ends and two frames more; the
// car always stands somewhere, and stopping gives the local profile back
// its own.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_race.h"
#include "gamedata/game_names.h"
#include "kernel/data_paths.h"

namespace {

// Frames of a recording the race runs at most: enough for the car to move
// on its read controls, few enough to keep many inputs a second.
constexpr long kMostFrames = 40;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRaceFolder();
  static const std::string name = [] {
    std::string file =
        std::string(ReplayFolder()) + GetAttractFileName(0, false) + "." + std::to_string(gFrameRate);
    std::replace(file.begin(), file.end(), '\\', '/');
    return file;
  }();
  FuzzWriteFile(name, data, size);
  FuzzRacePlaceThePlayer();
  FuzzRaceStart(kRacePhaseGreen);
  const uint32_t car = gGameDb.GetLocalCarIndex();
  // As the race start does: the car process, then the play back on its
  // record; the car is made on its first frame.
  if (!ProcessCreate(1, CarProcessEntry)) __builtin_trap();
  RecordingCommand(1, kRecordPlayBack);
  const long frames = (long(size) - kRecordingHeaderBytes) / kRecordingFrameBytes;
  for (long i = 0; i < std::min(frames, kMostFrames) + 2; ++i) FuzzRaceFrame();
  FuzzRaceCheckTheCar();
  RecordingCommand(1, kRecordStop);
  FuzzRaceStop();
  // Stopping gives the local profile its own car back.
  if (gGameDb.GetLocalCarIndex() != car) __builtin_trap();
  return 0;
}
