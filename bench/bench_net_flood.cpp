// A frame's network work while a linked cabinet floods this one with
// datagrams: one receive pump with 30,000 waiting, and taking in all 30,000
// over as many frames as it needs.
#include <benchmark/benchmark.h>

#include "net/lib/linkmesh_session.h"
#include "platform/debug_output.h"
#include "tests/platform/pumping_clock.h"

namespace {

using namespace platform;

// Links two cabinets in one process over a memory network, fills the host's queue from the client
// and times the host's PumpReceive. The pair's constructor must finish linking before a flood is
// sent, so both benchmarks check Linked first. One times a single pump against a queue kept full;
// the other pumps until a whole flood is counted. Both measure progress by the host's taken
// counter.
constexpr uint32_t kFlood = 30000;
constexpr uint8_t kFloodType = 40;

class Cabinet : public LinkmeshSession {
 public:
  Cabinet() { threaded = 0; }
  void OnMessage(LmPacket* packet) override {
    // Flood packets are only counted; the rest go to the base class, which linking depends on.
    if (packet->Type() == kFloodType)
      ++taken;
    else
      LinkmeshSession::OnMessage(packet);
  }
  uint64_t taken = 0;
};

// A host and a client in one session over the in-process network.
class LinkedPair {
 public:
  LinkedPair() {
    DebugOutputSetQuiet(true);
    clock_.Set(1000000);
    ClockInstall(&clock_);
    NetplayInstallLinkMaker(&network_);
    NetplaySetSessionPort(2500);
    // While linking, both sides are pumped from the clock, so a wait on it in one cabinet lets the
    // other answer.
    clock_.pumps = {[this] { host.PumpReceive(); }, [this] { client.PumpReceive(); }};
    host.InitializeConnection(kNetplayProviderTcpIp, "", nullptr, nullptr, nullptr);
    client.InitializeConnection(kNetplayProviderTcpIp, "", nullptr, nullptr, nullptr);
    host.HostSession("Bay", 4, "", kNetplaySessionClientServer, 0, 0, 0, 0);
    host.CreatePlayer("Host", "host", 0);
    if (client.EnumSessions(0, nullptr) == 0 && client.JoinSession(0, "") == 0)
      client.CreatePlayer("Client", "c", 0);
    for (int i = 0; i < 100; ++i) clock_.SleepMs(5);
    // From here only an explicit PumpReceive takes packets in, so the clock cannot drain the flood
    // untimed.
    clock_.pumps.clear();
  }
  ~LinkedPair() {
    client.Shutdown();
    host.Shutdown();
    NetplayInstallLinkMaker(nullptr);
    NetplaySetSessionPort(47624);
    ClockInstall(nullptr);
    DebugOutputSetQuiet(false);
  }
  bool Linked() const { return host.Players().Count() == 2 && client.Players().Count() == 2; }
  // n plain packets from the client, waiting at the host.
  void Flood(uint64_t n) {
    uint8_t packet[9] = {PACKET_UNSEQUENCED, 0, 0, 0, 0, kFloodType, 1, 0, 'f'};
    for (uint64_t i = 0; i < n; ++i) client.SendTo(host.LocalPlayerId(), packet, sizeof packet, 0);
  }

  // Declared before the cabinets, so the clock and network are destroyed after them.
  PumpingClock clock_;
  NetplayMemoryNetwork network_{3};
  Cabinet host;
  Cabinet client;
};

void BM_FrameUnderFlood(benchmark::State& state) {
  LinkedPair pair;
  if (!pair.Linked()) {
    state.SkipWithError("the cabinets did not link");
    return;
  }
  pair.Flood(kFlood);
  for (auto _ : state) {
    uint64_t before = pair.host.taken;
    pair.host.PumpReceive();
    state.PauseTiming();
    // Sends back just what the pump took, outside the timing: 500 taken, 500 sent.
    pair.Flood(pair.host.taken - before);  // the flood stays at 30,000
    state.ResumeTiming();
  }
  state.counters["packets_per_frame"] =
      static_cast<double>(pair.host.taken) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameUnderFlood)->Unit(benchmark::kMicrosecond);

void BM_TakeInWholeFlood(benchmark::State& state) {
  LinkedPair pair;
  if (!pair.Linked()) {
    state.SkipWithError("the cabinets did not link");
    return;
  }
  uint64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pair.Flood(kFlood);
    uint64_t goal = pair.host.taken + kFlood;
    state.ResumeTiming();
    for (int frame = 0; pair.host.taken < goal; ++frame) {
      // Even one packet a frame would finish in 30,000 frames, so this limit ends only a run whose
      // pump stalls or whose packets went missing.
      if (frame == 100000) {
        state.SkipWithError("the flood was not taken in");
        return;
      }
      pair.host.PumpReceive();
      ++frames;
    }
  }
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TakeInWholeFlood)->Unit(benchmark::kMillisecond);

}  // namespace
