// A car's files as the game builds its car record from them: byte 0 chooses
// the file the rest of the input stands for (bit 0 clear: the handling file
// "qzcar.txt"; set: the car data file "qzcar.dat") and bit 1 the gearbox
// (set: automatic). The other file is the data builder's demo car 0's own.
// Whatever the file holds, building the record reads and writes nothing
// outside it, and the car built from it drives a small race (a flat ground)
// for a few dozen frames of steering, pedals and gear changes and stands
// somewhere at the end.
#include <cstdint>

#include "fuzz/fuzz_race.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRaceFolder();
  static const FuzzCarFile files[2] = {FuzzFindCarFile("qzcar.txt"), FuzzFindCarFile("qzcar.dat")};
  if (size == 0) return 0;
  const FuzzCarFile& file = files[data[0] & 1];
  FuzzWriteFile(file.path, data + 1, size - 1);
  gGameDb.BuildCarRecord(0);

  FuzzRacePlaceThePlayer();
  gGameDb.GetPlayerSlot(0)->transmission = (data[0] >> 1) & 1;
  FuzzRaceDriveThePlayer();
  FuzzRaceCheckTheCar();
  FuzzRaceStop();

  // The demo car's own file back for the next input.
  FuzzWriteFile(file.path, file.bytes.data(), file.bytes.size());
  return 0;
}
