// A car model's "distance.lod" and a track's ".gama" table: whatever the
// files hold, the distances fill no more words than the caller gave, and
// the gamma table is read whole into its buffer or refused.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input_file.h"
#include "gamedata/game_files.h"
#include "gamedata/race_selection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzUseGameFolder();
  if (size < 1) return 0;
  // Byte 0 chooses the car model (17..57 have a class folder) and the
  // track; the rest is the file.
  const int32_t model = 17 + data[0] % 41;
  gRaceSelection.circuit = data[0] % 4;
  gRaceSelection.length = (data[0] >> 2) % 3;
  static const char* const kClassFolders[] = {"fast", "killer", "rounder", "steady", "secret"};
  for (const char* folder : kClassFolders)
    FuzzWriteFile(std::string("data/models/car/") + folder + "/distance.lod", data + 1, size - 1);
  const std::string gamma = std::string("ghosts/") + gRaceSelection.GetCircuitLabel() + "_" +
                            gRaceSelection.GetLengthLabel() + ".gama";
  FuzzWriteFile(gamma, data + 1, size - 1);

  // The distances sit between guard words that must not change.
  for (int32_t room : {0, 1, 5, 64}) {
    int32_t words[64 + 8];
    std::memset(words, 0x5A, sizeof words);
    ReadGameFile(kGameFileDistances, words + 4, room, model);
    for (int i = 0; i < 64 + 8; ++i)
      if ((i < 4 || i >= 4 + room) && words[i] != 0x5A5A5A5A) __builtin_trap();
  }
  static uint8_t table[kGammaTableBytes + 16];
  std::memset(table, 0x5A, sizeof table);
  const int32_t got = ReadGameFile(kGameFileGamma, table, int32_t(kGammaTableBytes), 0);
  if (got != (size - 1 >= kGammaTableBytes ? 1 : 0)) __builtin_trap();
  for (size_t i = kGammaTableBytes; i < sizeof table; ++i)
    if (table[i] != 0x5A) __builtin_trap();
  return 0;
}
