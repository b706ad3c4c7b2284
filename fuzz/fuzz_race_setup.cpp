// The race set-ups that come from outside: an attract copy of the database
// and a host's session area. Byte 0 chooses (even: the attract copy of the
// demo race on track 0; odd: a host's area); the rest overlays the first
// bytes of a good copy of a small race (the data builder's demo car 0 on a
// flat ground), where the shared area with its race values lies. The copy
// or the area is loaded as the attract loop or a linked client loads it;
// one that is taken runs the race scene's set-up, the race start and a few
// race frames, and the scene's end puts the live database back. Whatever
// the bytes, nothing reads or writes outside a table.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_main.h"
#include "engine/particles.h"
#include "fuzz/fuzz_race.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb_layout.h"
#include "kernel/data_paths.h"
#include "race/race_scene.h"
#include "race/race_start.h"
#include "race/scene/object_slots.h"

namespace {

// Frames after the race start: the track loader's and the cars' creation in
// the intro, then a few of the countdown (which takes the track's racing
// line length) and of racing, the phases stepped on rather than waited for.
constexpr int kIntroFrames = 6;
constexpr int kCountdownFrames = 2;
constexpr int kRacingFrames = 4;
constexpr int32_t kComputerCars = 3;

struct Base {
  std::vector<uint8_t> image;
  std::string copyName;
};

const Base& MakeBase() {
  static const Base base = [] {
    FuzzRaceFolder();
    InstallGameServices();
    N3D_ClearParticleTables();  // as the engine's start does
    FuzzRacePlaceThePlayer();
    Base b;
    b.image.resize(gamedb_layout::kObjectImageBytes);
    gamedb_layout::WriteObjectImage(gGameDb, b.image.data());
    b.copyName = std::string(ReplayFolder()) + GetAttractFileName(0, true) + ".db." + std::to_string(gSceneFrameRate);
    std::replace(b.copyName.begin(), b.copyName.end(), '\\', '/');
    return b;
  }();
  return base;
}

// The live database as the fuzzer made it, for the next input.
void PutTheBaseBack(const Base& base) {
  for (CarRecord& c : gGameDb.cars) ResetRigidBodyShape(c.shape);
  gamedb_layout::ReadObjectImage(gGameDb, base.image.data());
  gGameDb.attractCopyLoaded = 0;
  gGameDb.BuildAllCarRecords();
}

void RunTheRaceScene() {
  FuzzRaceStart(0);  // the track is still to load
  GameSceneInit();
  if (!ProcessCreate(0, RaceSessionStart)) __builtin_trap();
  auto frames = [](int n) {
    for (int i = 0; i < n; ++i) {
      UpdatePlayerControls();
      FuzzRaceFrame();
    }
  };
  frames(kIntroFrames);
  SetRacePhase(kRacePhaseCountdown);
  frames(kCountdownFrames);
  SetRacePhase(kRacePhaseGreen);
  frames(kRacingFrames);
  FuzzRaceStop();
  GameSceneEnd();
  N3D_FreeParticles();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Base& base = MakeBase();
  if (size == 0) return 0;
  std::vector<uint8_t> image = base.image;
  std::memcpy(image.data(), data + 1, std::min(size - 1, image.size()));
  FuzzRacePlaceThePlayer();
  gRaceSelection.aiCarCount = kComputerCars;
  gRaceSelection.grid.Build();
  gSceneCarryOver = 0;
  if (data[0] & 1) {
    gDemoRace = 0;
    if (gGameDb.ApplyHostSession(image.data(), gamedb_layout::kSharedAreaBytes)) {
      gRaceSelection.networkGame = 1;
      RunTheRaceScene();
      gRaceSelection.networkGame = 0;
    }
    PutTheBaseBack(base);
    return 0;
  }
  FuzzWriteFile(base.copyName, image.data(), image.size());
  gDemoRace = 1;
  if (gGameDb.LoadAttractCopy() == GameDb::AttractCopy::kLoaded) {
    gRaceSelection.aiCarCount = kComputerCars;
    gGameDb.ResetEntrants();
    gRaceSelection.grid.Build();
    RunTheRaceScene();
    if (gGameDb.attractCopyLoaded) __builtin_trap();  // the scene's end put the live database back
  } else if (gGameDb.attractCopyLoaded || gGameDb.GetCurrentTrack() != 0) {
    __builtin_trap();  // a refused copy changes nothing
  }
  gDemoRace = 0;
  return 0;
}
