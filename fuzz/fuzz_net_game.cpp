// The game's network object on hostile game messages: a host and a client in
// a session of their own for each input, and any bytes as a packet from the
// one to the other, reaching the receive path, the store, the in-order
// dispatch and every state's handlers (lobby, set-up, waiting, racing,
// finished).
//
// Input: byte 0 chooses the receiver (bit 3: the client), its state (bits
// 0..2) and whether the rest goes as it is (bit 4); otherwise byte 1 is the
// kind, byte 2 the type, bytes 3..6 the sequence and the rest the payload of
// a packet built with the right length.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_net_rig.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "net/net_game.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/netplay.h"

namespace {

// The two machines' game databases: large, so made once; each input sets
// them to their defaults again.
struct Databases {
  std::unique_ptr<GameDb> host = std::make_unique<GameDb>();
  std::unique_ptr<GameDb> client = std::make_unique<GameDb>();

  Databases() {
    platform::DebugOutputSetQuiet(true);
    platform::NetplaySetSessionPort(2700);
    gRaceSelection.SetNetworkGame(true);
    NetServices services;
    services.takeLobbyShown = [] { return false; };
    services.setStartPending = [] {};
    services.endRaceAndLeave = [](int32_t) {};
    services.endRace = [] {};
    services.hudMessage = [](const char*) {};
    services.hudClearMessage = [] {};
    services.selectRaceCamera = [] {};
    services.setRenderPassEnabled = [](int, bool) {};
    services.clearPlayerControlTypes = [] {};
    NetSetServices(services);
  }
};

// A host and one accepted client, their databases at their defaults.
struct Rig : FuzzNetRig {
  explicit Rig(Databases& dbs) : FuzzNetRig(Defaults(dbs.host.get()), Defaults(dbs.client.get())) {}
  static GameDb* Defaults(GameDb* db) {
    db->SetDefaults();
    return db;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Databases dbs;
  if (size < 1 || size > 4000) return 0;
  Rig rig(dbs);
  bool toClient = data[0] & 0x8;
  NetGame& receiver = toClient ? *rig.client : *rig.host;
  NetGame& sender = toClient ? *rig.host : *rig.client;
  uint32_t state = 1 + (data[0] & 0x7) % 7;
  receiver.SetState(state);
  std::vector<uint8_t> packet;
  if ((data[0] & 0x10) || size < 7) {
    packet.assign(data + 1, data + size);
  } else {
    uint32_t payload = static_cast<uint32_t>(size - 7);
    packet.resize(8 + payload);
    packet[0] = 1 + data[1] % 4;
    std::memcpy(packet.data() + 1, data + 3, 4);
    packet[5] = data[2];
    packet[6] = static_cast<uint8_t>(payload);
    packet[7] = static_cast<uint8_t>(payload >> 8);
    std::memcpy(packet.data() + 8, data + 7, payload);
  }
  if (!packet.empty())
    sender.SendTo(receiver.LocalPlayerId(), packet.data(), static_cast<uint32_t>(packet.size()), 0);
  receiver.Poll(false);
  receiver.FrameEndStep();
  sender.Poll(true);
  return 0;
}
