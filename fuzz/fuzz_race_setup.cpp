// The race set-ups that come from outside: an attract copy of the database,
// a host's session area, a linked peer's player record and a host's slot
// table. Byte 0 chooses (by its value modulo 4):
// - 0: an attract copy of the demo race on track 0, and 1: a host's area;
//   the rest overlays the first bytes of a good copy of a small race (the
//   data builder's demo car 0 on a flat ground), where the shared area with
//   its race values lies. The copy or the area is loaded as the attract loop
//   or a linked client loads it.
// - 2: a player record a client sends its host, and 3: a slot table a host
//   sends its client, over a network of their own: the rest overlays the
//   client's record, or the four records of the host's table (its two slot
//   bytes and each record's player id stay, so that it is this client's).
//   The host stores the record or the client takes the table as they do in
//   the lobby; the host's session area must then be one its client takes.
// Each set-up that is taken runs the race scene's set-up, the race start
// and a few race frames with its players, and the scene's end puts the live
// database back. Whatever the bytes, nothing reads or writes outside a table,
// and no car's motion needs putting back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_main.h"
#include "engine/particles.h"
#include "fuzz/fuzz_net_rig.h"
#include "fuzz/fuzz_race.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb_layout.h"
#include "kernel/data_paths.h"
#include "net/net_game.h"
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

// Every value of a set-up that reaches a car's motion is held where it is
// read (speeds, rates, ratings, grid places): no car of the race, player or
// computer, has its motion put back.
void RunTheRaceScene() {
  const uint32_t putBack = CarMotionsPutBack();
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
  if (CarMotionsPutBack() != putBack) __builtin_trap();
  FuzzRaceStop();
  GameSceneEnd();
  N3D_FreeParticles();
}

// The other machine of a linked race: its database, as this one's built
// from the same car files, so that their stamps agree.
GameDb& Peer() {
  static GameDb* peer = new GameDb;
  peer->SetDefaults();
  peer->BuildAllCarRecords();
  return *peer;
}

// The race this machine's players race: the host's race start, on the
// track the players are on.
void RunTheLinkedRace() {
  gGameDb.ResetEntrants();
  gRaceSelection.grid.Build();
  gRaceSelection.networkGame = 1;
  RunTheRaceScene();
  gRaceSelection.networkGame = 0;
}

// A client's player record to this cabinet, the host.
void StoreARecord(const uint8_t* bytes, size_t size) {
  GameDb& peer = Peer();
  FuzzNetRig rig(&gGameDb, &peer);
  FuzzRacePlaceThePlayer();  // the host's own player races car 0
  gGameDb.ActivateLocalPlayer();
  uint8_t message[1 + 176] = {static_cast<uint8_t>(rig.client->LocalSlot())};
  GameDb::WritePlayerRecord(*peer.GetLocalProfile(), message + 1);
  std::memcpy(message + 1, bytes, std::min(size, size_t{176}));
  rig.client->SendGame(NET_MSG_PLAYER_INFO, rig.host->LocalPlayerId(), message, sizeof message, true);
  for (int i = 0; i < 4; ++i) rig.Pump();
  // Whatever the host stored, its race set-up is one its client takes.
  gGameDb.SetupRace("", 0, 2);
  gGameDb.CaptureSession();
  std::vector<uint8_t> area(gamedb_layout::kSharedAreaBytes);
  gamedb_layout::WriteSharedArea(gGameDb, area.data());
  if (!peer.ApplyHostSession(area.data(), area.size())) __builtin_trap();
  FuzzRacePlaceThePlayer();
  gRaceSelection.aiCarCount = kComputerCars;
  RunTheLinkedRace();
}

// The host's slot table to this cabinet, a client.
void TakeASlotTable(const uint8_t* bytes, size_t size) {
  GameDb& peer = Peer();
  FuzzNetRig rig(&peer, &gGameDb);
  uint8_t table[kSlotTableBytes] = {static_cast<uint8_t>(rig.client->LocalSlot()),
                                    static_cast<uint8_t>(rig.host->LocalSlot())};
  for (int s = 0; s < kNetSlots; ++s) GameDb::WritePlayerRecord(*peer.GetPlayerSlot(s), table + 2 + 176 * s);
  uint8_t ids[kNetSlots][4];
  for (int s = 0; s < kNetSlots; ++s) std::memcpy(ids[s], table + 2 + 176 * s + 152, 4);
  std::memcpy(table + 2, bytes, std::min(size, sizeof table - 2));
  for (int s = 0; s < kNetSlots; ++s) std::memcpy(table + 2 + 176 * s + 152, ids[s], 4);
  rig.host->SendCompressed(NET_MSG_SLOT_TABLE, rig.client->LocalPlayerId(), table, sizeof table);
  for (int i = 0; i < 4; ++i) rig.Pump();
  gGameDb.SetupRace("", 0, 2);
  gGameDb.raceSetup.grid[0] = {1, 0};
  RunTheLinkedRace();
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
  if (data[0] % 4 >= 2) {
    gDemoRace = 0;
    if (data[0] % 4 == 2)
      StoreARecord(data + 1, size - 1);
    else
      TakeASlotTable(data + 1, size - 1);
    PutTheBaseBack(base);
    return 0;
  }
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
