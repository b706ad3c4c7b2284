// A car's files as the game builds its car record from them: byte 0 chooses
// the file the rest of the input stands for (bit 0 clear: the handling file
// "qzcar.txt"; set: the car data file "qzcar.dat") and bit 1 the gearbox
// (set: automatic). The other file is the data builder's demo car 0's own.
// Whatever the file holds, building the record reads and writes nothing
// outside it, and the car built from it drives a small race (a flat ground)
// for a few dozen frames of steering, pedals and gear changes and stands
// somewhere at the end.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_race.h"
#include "gamedata/game_names.h"
#include "platform/paths.h"

namespace {

// The car's control frame bits the script uses.
constexpr uint32_t kSteerLeft = 0x1;
constexpr uint32_t kSteerRight = 0x2;
constexpr uint32_t kThrottle = 0x10;
constexpr uint32_t kBrake = 0x20;
constexpr uint32_t kThrottleAxis = 0x40;
constexpr uint32_t kGearUp = 0x100;
constexpr uint32_t kGearDown = 0x200;
constexpr uint32_t kDigitalSteering = 0x4000;

// The frames the car is driven: full throttle on the axis steering left,
// then the throttle key with the keys steering right and the gears going
// up, then the brake with the gears going down to reverse.
constexpr int kFramesEach = 12;
const ControlFrame kScript[] = {
    {kThrottleAxis, -0.6f, -1.0f},
    {kThrottle | kDigitalSteering | kSteerRight | kGearUp, 0.0f, 0.0f},
    {kBrake | kDigitalSteering | kSteerLeft | kGearDown, 0.0f, 0.0f},
};

struct CarFile {
  std::string path;            // under the fuzz folder
  std::vector<uint8_t> bytes;  // the demo car's own
};

CarFile Find(const char* name) {
  const std::string game = CarFilePath(0, name);
  CarFile file;
  file.path = std::filesystem::relative(platform::PathFind(game), FuzzFolder()).string();
  if (file.path.empty() || file.path.starts_with("..") || !FileReadWhole(game.c_str(), &file.bytes, 1 << 20))
    __builtin_trap();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRaceFolder();
  static const CarFile files[2] = {Find("qzcar.txt"), Find("qzcar.dat")};
  if (size == 0) return 0;
  const CarFile& file = files[data[0] & 1];
  FuzzWriteFile(file.path, data + 1, size - 1);
  gGameDb.BuildCarRecord(0);

  FuzzRacePlaceThePlayer();
  gGameDb.GetPlayerSlot(0)->transmission = (data[0] >> 1) & 1;
  FuzzRaceStart(kRacePhaseGreen);
  if (!ProcessCreate(1, CarProcessEntry)) __builtin_trap();
  PlayerControl& control = gPlayerControls[1];
  control.frameValid = 1;
  for (const ControlFrame& frame : kScript)
    for (int i = 0; i < kFramesEach; ++i) {
      control.output = frame;
      FuzzRaceFrame();
    }
  FuzzRaceCheckTheCar();
  FuzzRaceStop();

  // The demo car's own file back for the next input.
  FuzzWriteFile(file.path, file.bytes.data(), file.bytes.size());
  return 0;
}
