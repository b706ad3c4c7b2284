// Attract and demo recordings: whatever a recording file holds, playing it
// back takes the local car, its transmission, gun and paint and the grid
// order from its header and a frame a read until the file ends; stopping
// gives the local profile back its own.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/data_paths.h"
#include "kernel/frame_timing.h"
#include "race/player_controls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = [] {
    FuzzUseGameFolder();
    gGameDb.SetDefaults();
    gRaceSelection.circuit = 0;
    gRaceSelection.length = 0;
    gRaceSelection.recordDemo = 0;
    gRaceSelection.networkGame = 0;
    std::string file = std::string(ReplayFolder()) + GetAttractFileName(0, false) + "." + std::to_string(gFrameRate);
    std::replace(file.begin(), file.end(), '\\', '/');
    return file;
  }();
  FuzzWriteFile(name, data, size);
  gRaceSelection.inputRecordingAllowed = 1;
  gPlayerControls[1] = PlayerControl{};
  const uint32_t car = gGameDb.GetLocalCarIndex();
  RecordingCommand(1, kRecordPlayBack);
  const long frames = (long(size) - kRecordingHeaderBytes) / kRecordingFrameBytes;
  for (long i = 0; i < std::min(frames, 50L) + 2; ++i) {
    ControlFrame frame;
    if (!GetControlFrame(1, &frame)) break;
  }
  RecordingCommand(1, kRecordStop);
  // Stopping gives the local profile its own car back.
  if (gGameDb.GetLocalCarIndex() != car) __builtin_trap();
  return 0;
}
