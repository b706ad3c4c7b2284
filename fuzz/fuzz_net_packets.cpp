// The network layer's readers of outside input on any bytes: a datagram
// arriving at a hosting machine from a stranger, and the same bytes as a
// packet from a player of the session reaching the network library. Each
// input gets a session of its own, made and ended within the input, so that
// whatever the input leaves behind is a leak.
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_net_rig.h"
#include "net/lib/linkmesh_session.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/netplay.h"

namespace {

struct Rig {
  FuzzHostPollingClock clock;
  platform::NetplayMemoryNetwork network{3};
  std::unique_ptr<LinkmeshSession> host;
  std::unique_ptr<LinkmeshSession> client;
  std::unique_ptr<platform::NetplayLink> stranger;

  Rig() {
    platform::DebugOutputSetQuiet(true);
    platform::ClockInstall(&clock);
    platform::NetplayInstallLinkMaker(&network);
    platform::NetplaySetSessionPort(2500);
    host = std::make_unique<LinkmeshSession>();
    client = std::make_unique<LinkmeshSession>();
    host->InitializeConnection(platform::kNetplayProviderTcpIp, "", nullptr, nullptr, nullptr);
    host->HostSession("Fuzz", 4, "", 0, 0, 0, 0, 0);
    host->CreatePlayer("Host", "h", 0);
    clock.host = host.get();
    client->InitializeConnection(platform::kNetplayProviderTcpIp, "", nullptr, nullptr, nullptr);
    if (client->EnumSessions(0, nullptr) != 0 || client->JoinSession(0, "") != 0 ||
        client->CreatePlayer("Client", "c", 0) == kLmNoPlayer)
      __builtin_trap();
    stranger = network.MakeLink();
    stranger->Bind(0);
  }
  ~Rig() {
    clock.host = nullptr;
    client.reset();
    host.reset();
    stranger.reset();
    platform::NetplayInstallLinkMaker(nullptr);
    platform::ClockInstall(nullptr);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig rig;
  rig.stranger->SendTo({0x7F000001, 2500}, data, size);
  rig.host->Transport()->Poll();
  rig.host->PumpReceive();
  if (size <= 60000) rig.client->SendTo(rig.host->LocalPlayerId(), data, static_cast<uint32_t>(size), 0);
  rig.host->PumpReceive();
  return 0;
}
