#include "platform/netplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "tests/platform/pumping_clock.h"
#include "tests/temp_folder.h"

namespace {

using namespace platform;

const NetplayGuid kGame = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};

std::vector<uint8_t> TcpIpAddress(const std::string& host) {
  std::vector<NetplayAddressPart> parts = {
      {kNetplayAddressProvider, std::string(reinterpret_cast<const char*>(kNetplayProviderTcpIp.bytes), 16)},
      {kNetplayAddressInet, host}};
  uint32_t size = 0;
  EXPECT_EQ(NetplayCreateCompoundAddress(parts, nullptr, &size), kNetplayErrBufferTooSmall);
  std::vector<uint8_t> block(size);
  EXPECT_EQ(NetplayCreateCompoundAddress(parts, block.data(), &size), kNetplayOk);
  return block;
}

struct Received {
  uint32_t from = 0;
  std::vector<uint8_t> bytes;
};

// Everything queued for player id.
std::vector<Received> Drain(Netplay& machine, uint32_t id) {
  std::vector<Received> out;
  for (;;) {
    uint32_t from = 0, to = id, size = 0;
    int32_t result = machine.Receive(&from, &to, kNetplayReceiveToPlayer, nullptr, &size);
    if (result == kNetplayErrNoMessages) return out;
    EXPECT_EQ(result, kNetplayErrBufferTooSmall);
    Received message;
    message.bytes.resize(size);
    EXPECT_EQ(machine.Receive(&from, &to, kNetplayReceiveToPlayer, message.bytes.data(), &size),
              kNetplayOk);
    message.from = from;
    out.push_back(std::move(message));
  }
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// System messages of a type about a player.
int CountSystem(const std::vector<Received>& messages, uint32_t type, uint32_t id = 0) {
  int count = 0;
  for (const Received& m : messages)
    if (m.from == 0 && U32At(m.bytes, 0) == type && (id == 0 || U32At(m.bytes, 8) == id)) ++count;
  return count;
}

// Datagrams as any machine on the network can write them: the frame
// (plain, or guaranteed with its run and number), then the body.
enum : uint8_t {
  kJoinRequest = 12,
  kCreatePlayerRequest = 14,
  kJoinReply = 13,
  kPlayerAdded = 15,
  kPlayerRemoved = 17,
  kData = 18,
  kLeave = 19,
  kSessionDescChanged = 20,
};

struct Datagram {
  Datagram& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Datagram& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
  Datagram& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
  Datagram& Bytes(const uint8_t* data, size_t size) {
    bytes.insert(bytes.end(), data, data + size);
    return *this;
  }
  Datagram& Text(const std::string& text) {
    return U16(static_cast<uint16_t>(text.size()))
        .Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  std::vector<uint8_t> bytes = {'L', 'M', 'N', 'P'};
};

Datagram Plain(uint8_t body) { return Datagram().U8(1).U8(body); }
Datagram Guaranteed(uint32_t run, uint32_t sequence, uint8_t body) {
  return Datagram().U8(2).U32(run).U32(sequence).U8(body);
}
Datagram JoinRequest(uint32_t run, uint32_t sequence, const NetplayGuid& instance,
                     const std::string& password) {
  return Guaranteed(run, sequence, kJoinRequest).Bytes(instance.bytes, 16).Text(password);
}

// A machine written by hand, taking in its datagrams whenever the clock
// pumps: it keeps the numbers the session acknowledged (run, number) and
// the results of its joins, and acknowledges each guaranteed datagram as a
// machine of the session does.
struct HandMadeCabinet {
  using Acks = std::vector<std::pair<uint32_t, uint32_t>>;
  explicit HandMadeCabinet(NetplayMemoryNetwork& network) : link(network.MakeLink()) {
    EXPECT_TRUE(link->Bind(0));
  }
  void Pump() {
    NetplayEndpoint from;
    std::vector<uint8_t> d;
    while (link->ReceiveFrom(&from, &d)) {
      if (d.size() < 13 || d[4] == 1) continue;
      uint32_t run = U32At(d, 5), sequence = U32At(d, 9);
      if (d[4] == 3) {
        acknowledged.emplace_back(run, sequence);
        continue;
      }
      std::vector<uint8_t> ack = Datagram().U8(3).U32(run).U32(sequence).bytes;
      link->SendTo(from, ack.data(), ack.size());
      if (d.size() >= 18 && d[13] == kJoinReply) joins.push_back(static_cast<int32_t>(U32At(d, 14)));
    }
  }
  void Send(const NetplayEndpoint& to, const Datagram& d) {
    acknowledged.clear();
    joins.clear();
    link->SendTo(to, d.bytes.data(), d.bytes.size());
  }
  std::unique_ptr<NetplayLink> link;
  Acks acknowledged;
  std::vector<int32_t> joins;
};

class NetplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugOutputSetQuiet(true);
    ClockInstall(&clock_);
    NetplayInstallLinkMaker(&network_);
    NetplaySetSessionPort(2300);
    for (auto& machine : machines_) clock_.pumps.push_back([&machine] { machine.Poll(); });
  }
  void TearDown() override {
    // A test that stopped early may leave pumps of its own things, gone now.
    clock_.pumps.clear();
    for (auto& machine : machines_) machine.Close();
    NetplayInstallLinkMaker(nullptr);
    NetplaySetSessionPort(47624);
    ClockInstall(nullptr);
    DebugOutputSetQuiet(false);
  }

  // Hosts on machine 0 and joins the others, each with one player.
  void StartSession(int machines) {
    std::vector<uint8_t> address = TcpIpAddress("");
    for (int i = 0; i < machines; ++i)
      ASSERT_EQ(machines_[i].InitializeConnection(address.data(), address.size()), kNetplayOk);
    NetplaySessionDesc desc;
    desc.application = kGame;
    desc.name = "Bay";
    desc.password = "pit";
    desc.maxPlayers = 4;
    ASSERT_EQ(machines_[0].Open(desc, kNetplayOpenCreate), kNetplayOk);
    uint8_t hostBit = 1;
    ASSERT_EQ(machines_[0].CreatePlayer(&ids_[0], "host", "Host", &hostBit, 1, 0), kNetplayOk);
    for (int i = 1; i < machines; ++i) Join(i);
    Settle();
  }

  // Machine i (its connection initialised) finds the session, joins it and
  // creates its player.
  void Join(int i) {
    NetplaySessionDesc filter;
    filter.application = kGame;
    std::vector<NetplaySessionDesc> found;
    ASSERT_EQ(machines_[i].EnumSessions(filter, 800, &found), kNetplayOk);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Bay");
    EXPECT_EQ(found[0].password, "");  // never sent
    found[0].password = "pit";
    ASSERT_EQ(machines_[i].Open(found[0], kNetplayOpenJoin), kNetplayOk);
    uint8_t clientBit = 0;
    ASSERT_EQ(machines_[i].CreatePlayer(&ids_[i], "c" + std::to_string(i), "Client", &clientBit,
                                        1, 0),
              kNetplayOk);
  }

  NetplayGuid Instance() {
    NetplaySessionDesc desc;
    EXPECT_EQ(machines_[0].GetSessionDesc(&desc), kNetplayOk);
    return desc.instance;
  }
  void Forge(const NetplayEndpoint& from, const NetplayEndpoint& to, const Datagram& datagram) {
    network_.Forge(from, to, datagram.bytes.data(), datagram.bytes.size());
  }

  // Lets every machine take in what is under way.
  void Settle() {
    for (int i = 0; i < 200; ++i) clock_.SleepMs(5);
  }

  PumpingClock clock_;
  NetplayMemoryNetwork network_{7};
  Netplay machines_[3];
  uint32_t ids_[3] = {};
};

TEST_F(NetplayTest, MachinesJoinAndLearnEachOthersPlayers) {
  network_.SetFaults({0, 30, 30, 3});
  StartSession(3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::vector<NetplayPlayer> players;
    ASSERT_EQ(machines_[i].EnumPlayers(&players), kNetplayOk);
    EXPECT_EQ(players.size(), 3u);
    for (int j = 0; j < 3; ++j) {
      uint32_t flags = 0;
      ASSERT_EQ(machines_[i].GetPlayerFlags(ids_[j], &flags), kNetplayOk);
      EXPECT_EQ((flags & kNetplayPlayerLocal) != 0, i == j);
      uint8_t data = 9;
      uint32_t size = 1;
      ASSERT_EQ(machines_[i].GetPlayerData(ids_[j], &data, &size), kNetplayOk);
      EXPECT_EQ(data, j == 0 ? 1 : 0);
    }
  }
  EXPECT_TRUE(machines_[0].IsHost());
  EXPECT_FALSE(machines_[1].IsHost());
  // Each machine heard of the players created after its own, once.
  std::vector<Received> host = Drain(machines_[0], ids_[0]);
  EXPECT_EQ(CountSystem(host, kNetplaySysCreatePlayerOrGroup, ids_[1]), 1);
  EXPECT_EQ(CountSystem(host, kNetplaySysCreatePlayerOrGroup, ids_[2]), 1);
  std::vector<Received> first = Drain(machines_[1], ids_[1]);
  EXPECT_EQ(CountSystem(first, kNetplaySysCreatePlayerOrGroup), 1);
  EXPECT_EQ(CountSystem(first, kNetplaySysCreatePlayerOrGroup, ids_[2]), 1);
  EXPECT_TRUE(Drain(machines_[2], ids_[2]).empty());
}

TEST_F(NetplayTest, JoinNeedsTheSessionAndItsPassword) {
  StartSession(1);
  std::vector<uint8_t> address = TcpIpAddress("127.0.0.1:2300");
  ASSERT_EQ(machines_[1].InitializeConnection(address.data(), address.size()), kNetplayOk);
  NetplaySessionDesc filter;
  filter.application = kGame;
  std::vector<NetplaySessionDesc> found;
  ASSERT_EQ(machines_[1].EnumSessions(filter, 300, &found), kNetplayOk);
  ASSERT_EQ(found.size(), 1u);
  found[0].password = "wrong";
  EXPECT_EQ(machines_[1].Open(found[0], kNetplayOpenJoin), kNetplayErrInvalidPassword);
  NetplaySessionDesc unknown;
  unknown.instance.bytes[0] = 0x55;
  EXPECT_EQ(machines_[1].Open(unknown, kNetplayOpenJoin), kNetplayErrNoSessions);
  // A session closed to joins is neither listed nor joined.
  NetplaySessionDesc closed;
  ASSERT_EQ(machines_[0].GetSessionDesc(&closed), kNetplayOk);
  closed.flags |= kNetplaySessionJoinDisabled;
  ASSERT_EQ(machines_[0].SetSessionDesc(closed), kNetplayOk);
  found[0].password = "pit";
  EXPECT_EQ(machines_[1].Open(found[0], kNetplayOpenJoin), kNetplayErrAccessDenied);
  std::vector<NetplaySessionDesc> listed;
  ASSERT_EQ(machines_[1].EnumSessions(filter, 300, &listed), kNetplayOk);
  EXPECT_TRUE(listed.empty());
  // Another game's sessions are not listed.
  filter.application.bytes[0] ^= 1;
  ASSERT_EQ(machines_[1].EnumSessions(filter, 300, &found), kNetplayOk);
  EXPECT_TRUE(found.empty());
}

TEST_F(NetplayTest, ASearchFindsTheSessionOnANetworkThatLosesMany) {
  StartSession(1);
  std::vector<uint8_t> address = TcpIpAddress("127.0.0.1:2300");
  ASSERT_EQ(machines_[1].InitializeConnection(address.data(), address.size()), kNetplayOk);
  NetplaySessionDesc filter;
  filter.application = kGame;
  // Two in five datagrams lost each way: a single request and its answer
  // get through about one time in three.
  network_.SetFaults({40, 0, 0, 0});
  int missed = 0;
  for (int search = 0; search < 20; ++search) {
    std::vector<NetplaySessionDesc> found;
    ASSERT_EQ(machines_[1].EnumSessions(filter, 800, &found), kNetplayOk);
    missed += found.empty() ? 1 : 0;
  }
  EXPECT_EQ(missed, 0);
}

// A stranger answers the search first, again and again, each time with
// another session: the search lists one session of it at most, so the
// host's game is still found behind it (the list would fill with the
// stranger's); and a search that asks one machine hears none of it.
TEST_F(NetplayTest, AStrangersAnswersHideNoSessionFromTheSearch) {
  StartSession(1);
  HandMadeCabinet stranger(network_);
  bool answered = false;
  int searching = 1;
  clock_.pumps.insert(clock_.pumps.begin(), [&] {
    const NetplayEndpoint searcher = machines_[searching].LocalEndpoint();
    if (answered || searcher.port == 0) return;
    answered = true;
    for (uint8_t n = 0; n < 100; ++n) {
      Datagram reply = Plain(11).U32(0);
      NetplayGuid instance = {{n, 0xEE}};
      reply.Bytes(instance.bytes, 16).Bytes(kGame.bytes, 16).U32(4).U32(1).Text("Fake").Text("");
      for (int user = 0; user < 4; ++user) reply.U32(0);
      Forge(stranger.link->Local(), searcher, reply);
    }
  });
  for (const char* asked : {"", "127.0.0.1:2300"}) {
    SCOPED_TRACE(*asked ? "one machine asked" : "the whole network asked");
    answered = false;
    std::vector<uint8_t> address = TcpIpAddress(asked);
    ASSERT_EQ(machines_[searching].InitializeConnection(address.data(), address.size()), kNetplayOk);
    NetplaySessionDesc filter;
    filter.application = kGame;
    std::vector<NetplaySessionDesc> found;
    ASSERT_EQ(machines_[searching].EnumSessions(filter, 800, &found), kNetplayOk);
    EXPECT_TRUE(answered);
    EXPECT_EQ(found.size(), *asked ? 1u : 2u);
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [&](const NetplaySessionDesc& d) { return d.name == "Bay"; }),
              1);
    ++searching;
  }
  clock_.pumps.erase(clock_.pumps.begin());
}

TEST_F(NetplayTest, GuaranteedMessagesArriveOnceAndInOrderOverABadNetwork) {
  StartSession(3);
  Drain(machines_[0], ids_[0]);
  Drain(machines_[1], ids_[1]);
  Drain(machines_[2], ids_[2]);
  network_.SetFaults({25, 25, 30, 4});
  for (uint32_t n = 0; n < 150; ++n) {
    ASSERT_EQ(machines_[1].Send(ids_[1], ids_[0], kNetplaySendGuaranteed, &n, 4), kNetplayOk);
    ASSERT_EQ(machines_[0].Send(ids_[0], 0, kNetplaySendGuaranteed, &n, 4), kNetplayOk);
  }
  Settle();
  Settle();
  std::vector<Received> atHost = Drain(machines_[0], ids_[0]);
  ASSERT_EQ(atHost.size(), 150u);
  for (uint32_t n = 0; n < 150; ++n) {
    EXPECT_EQ(atHost[n].from, ids_[1]);
    EXPECT_EQ(U32At(atHost[n].bytes, 0), n);
  }
  for (int client = 1; client < 3; ++client) {
    std::vector<Received> got = Drain(machines_[client], ids_[client]);
    ASSERT_EQ(got.size(), 150u) << client;
    for (uint32_t n = 0; n < 150; ++n) EXPECT_EQ(U32At(got[n].bytes, 0), n);
  }
}

TEST_F(NetplayTest, PlainMessagesAndSendErrors) {
  StartSession(2);
  Drain(machines_[0], ids_[0]);
  const char text[] = "lap";
  ASSERT_EQ(machines_[0].Send(ids_[0], ids_[1], 0, text, 4), kNetplayOk);
  Settle();
  std::vector<Received> got = Drain(machines_[1], ids_[1]);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(got[0].bytes.data()), "lap");
  EXPECT_EQ(machines_[0].Send(ids_[1], ids_[0], 0, text, 4), kNetplayErrInvalidPlayer);  // not ours
  EXPECT_EQ(machines_[0].Send(ids_[0], 0x7777, 0, text, 4), kNetplayErrInvalidPlayer);
  uint32_t count = 5;
  EXPECT_EQ(machines_[0].GetMessageCount(ids_[1], &count), kNetplayErrInvalidPlayer);
}

TEST_F(NetplayTest, DatagramsClaimingAnotherMachinesPlayerAreDropped) {
  StartSession(2);
  Drain(machines_[0], ids_[0]);
  std::unique_ptr<NetplayLink> intruder = network_.MakeLink();
  ASSERT_TRUE(intruder->Bind(0));
  std::vector<uint8_t> forged = {'L', 'M', 'N', 'P', 1, 18};
  for (uint32_t word : {ids_[1], ids_[0]})
    for (int i = 0; i < 4; ++i) forged.push_back(static_cast<uint8_t>(word >> (8 * i)));
  forged.push_back('x');
  intruder->SendTo({0x7F000001, 2300}, forged.data(), forged.size());
  std::vector<uint8_t> garbage = {'L', 'M', 'N', 'P', 2, 1};
  intruder->SendTo({0x7F000001, 2300}, garbage.data(), garbage.size());
  Settle();
  EXPECT_TRUE(Drain(machines_[0], ids_[0]).empty());
}

TEST_F(NetplayTest, GuaranteedDatagramsFarAheadAreNeitherKeptNorAcknowledged) {
  StartSession(1);
  // A machine written by hand joins as number 1 of its run.
  HandMadeCabinet cabinet(network_);
  const NetplayEndpoint host = machines_[0].LocalEndpoint();
  cabinet.Send(host, JoinRequest(9, 1, Instance(), "pit"));
  machines_[0].Poll();
  cabinet.Pump();
  ASSERT_EQ(cabinet.joins, std::vector<int32_t>{kNetplayOk});
  auto reliable = [](uint32_t sequence, size_t size) {
    Datagram frame = Guaranteed(9, sequence, 0xFF);
    frame.bytes.resize(frame.bytes.size() + size, 0xFF);  // a body nobody reads
    return frame;
  };
  struct Case {
    const char* name;
    uint32_t sequence;
    size_t size;
    bool acknowledged;
  } cases[] = {
      {"next but one", 3, 10, true},
      {"far ahead", 5001, 10, false},
      {"the last that fits the held size", 4, 60000, true},
      {"past the held size", 41, 60000, false},
  };
  // Sixteen large bodies are held first, waiting for the missing number 2.
  for (uint32_t n = 5; n < 21; ++n) cabinet.Send(host, reliable(n, 60000));
  machines_[0].Poll();
  cabinet.Pump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cabinet.Send(host, reliable(c.sequence, c.size));
    machines_[0].Poll();
    cabinet.Pump();
    EXPECT_EQ(cabinet.acknowledged.size(), c.acknowledged ? 1u : 0u);
  }
}

TEST_F(NetplayTest, ForgedControlDatagramsChangeNothing) {
  StartSession(2);
  for (int i = 0; i < 2; ++i) Drain(machines_[i], ids_[i]);
  const NetplayEndpoint host = machines_[0].LocalEndpoint();
  const NetplayEndpoint client = machines_[1].LocalEndpoint();
  const NetplayEndpoint stranger = {0x7F000001, 50000};
  Datagram added = Plain(kPlayerAdded).U32(0).U32(0x999).U32(0).Text("x").Text("X").U16(0);
  added.U32(stranger.host).U16(stranger.port);
  Datagram desc = Plain(kSessionDescChanged).U32(0).Bytes(Instance().bytes, 16);
  desc.Bytes(kGame.bytes, 16).U32(4).U32(2).Text("Forged").Text("").U32(0).U32(0).U32(0).U32(0);
  struct Case {
    const char* name;
    NetplayEndpoint from, to;
    Datagram datagram;
  } cases[] = {
      {"plain leave from the host", host, client, Plain(kLeave)},
      {"plain leave from the client", client, host, Plain(kLeave)},
      {"plain player removed", host, client, Plain(kPlayerRemoved).U32(ids_[0])},
      {"plain player added", host, client, added},
      {"plain session change", host, client, desc},
      {"leave in a run the client does not know", host, client, Guaranteed(0x5EED, 1, kLeave)},
      {"leave in a run the host does not know, numbered on", client, host,
       Guaranteed(0x5EED, 900, kLeave)},
      {"guaranteed leave from a stranger", stranger, host, Guaranteed(0x5EED, 1, kLeave)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forge(c.from, c.to, c.datagram);
    Settle();
    ASSERT_TRUE(machines_[1].IsOpen());
    for (int i = 0; i < 2; ++i) {
      std::vector<NetplayPlayer> players;
      ASSERT_EQ(machines_[i].EnumPlayers(&players), kNetplayOk);
      EXPECT_EQ(players.size(), 2u);
      NetplaySessionDesc now;
      ASSERT_EQ(machines_[i].GetSessionDesc(&now), kNetplayOk);
      EXPECT_EQ(now.name, "Bay");
      EXPECT_TRUE(Drain(machines_[i], ids_[i]).empty());
    }
  }
}

TEST_F(NetplayTest, AForgedRunNeitherStopsNorSwallowsGuaranteedMessages) {
  StartSession(2);
  for (int i = 0; i < 2; ++i) Drain(machines_[i], ids_[i]);
  const NetplayEndpoint at[2] = {machines_[0].LocalEndpoint(), machines_[1].LocalEndpoint()};
  // Frames of a run neither machine knows, each in the other's name.
  for (uint32_t sequence : {1u, 5u, 300u}) {
    for (int i = 0; i < 2; ++i)
      Forge(at[1 - i], at[i], Guaranteed(0x5EED, sequence, kData).U32(ids_[1 - i]).U32(ids_[i]).U32(99));
  }
  Settle();
  for (uint32_t n = 0; n < 5; ++n) {
    ASSERT_EQ(machines_[1].Send(ids_[1], ids_[0], kNetplaySendGuaranteed, &n, 4), kNetplayOk);
    ASSERT_EQ(machines_[0].Send(ids_[0], ids_[1], kNetplaySendGuaranteed, &n, 4), kNetplayOk);
  }
  Settle();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    std::vector<Received> got = Drain(machines_[i], ids_[i]);
    ASSERT_EQ(got.size(), 5u);
    for (uint32_t n = 0; n < 5; ++n) EXPECT_EQ(U32At(got[n].bytes, 0), n);
  }
}

TEST_F(NetplayTest, AMachineThatStartsOverComesBackThroughTheJoin) {
  StartSession(1);
  HandMadeCabinet cabinet(network_);
  clock_.pumps.push_back([&cabinet] { cabinet.Pump(); });
  const NetplayEndpoint host = machines_[0].LocalEndpoint();
  using Acks = HandMadeCabinet::Acks;
  cabinet.Send(host, JoinRequest(0xA1, 1, Instance(), "pit"));
  Settle();
  EXPECT_EQ(cabinet.joins, std::vector<int32_t>{kNetplayOk});
  EXPECT_EQ(cabinet.acknowledged, (Acks{{0xA1, 1}}));
  cabinet.Send(host, Guaranteed(0xA1, 2, kData));
  Settle();
  EXPECT_EQ(cabinet.acknowledged, (Acks{{0xA1, 2}}));
  // Started over: a new run, numbered from 1 again, joins again.
  cabinet.Send(host, JoinRequest(0xB2, 1, Instance(), "pit"));
  Settle();
  EXPECT_EQ(cabinet.joins, std::vector<int32_t>{kNetplayOk});
  EXPECT_EQ(cabinet.acknowledged, (Acks{{0xB2, 1}}));
  // The old run is gone; the new one goes on.
  cabinet.Send(host, Guaranteed(0xA1, 3, kData));
  Settle();
  EXPECT_TRUE(cabinet.acknowledged.empty());
  cabinet.Send(host, Guaranteed(0xB2, 2, kData));
  Settle();
  EXPECT_EQ(cabinet.acknowledged, (Acks{{0xB2, 2}}));
  clock_.pumps.pop_back();
}

// Strangers at the session's door, up to and past the machines it keeps
// (or all from one port): with a wrong password, or with the game's own,
// each then acknowledging the answer and so a machine of the session that
// never makes a player. Each tries twice, the second time as a machine that
// started over. A cabinet still joins and makes its player, as many
// strangers after it do not push it out, and the host names each stranger
// refused once.
struct StrangerCase {
  const char* name;
  const char* password;
  bool onePort;
};

void PrintTo(const StrangerCase& k, std::ostream* out) { *out << k.name; }

class NetplayStrangersTest : public NetplayTest, public ::testing::WithParamInterface<StrangerCase> {};

TEST_P(NetplayStrangersTest, LeaveRoomForACabinetToJoin) {
  const StrangerCase& k = GetParam();
  TempFolder logs;
  DebugOutputSetFile(logs.path() + "/log.txt");
  StartSession(1);
  std::vector<uint8_t> address = TcpIpAddress("");
  ASSERT_EQ(machines_[1].InitializeConnection(address.data(), address.size()), kNetplayOk);
  const NetplayEndpoint host = machines_[0].LocalEndpoint();
  std::vector<std::unique_ptr<HandMadeCabinet>> strangers;
  const size_t count = k.onePort ? 1 : kNetplayMaxPeers + 16;
  for (size_t i = 0; i < count; ++i) strangers.push_back(std::make_unique<HandMadeCabinet>(network_));
  clock_.pumps.push_back([&strangers] {
    for (auto& stranger : strangers) stranger->Pump();
  });
  uint32_t run = 1;
  auto knock = [&] {
    for (int round = 0; round < (k.onePort ? int(kNetplayMaxPeers) + 16 : 2); ++round) {
      for (auto& stranger : strangers) stranger->Send(host, JoinRequest(run++, 1, Instance(), k.password));
      Settle();
    }
  };
  knock();
  Join(1);
  // More strangers do not push out the cabinet that joined.
  knock();
  uint32_t word = 7;
  ASSERT_EQ(machines_[1].Send(ids_[1], ids_[0], kNetplaySendGuaranteed, &word, 4), kNetplayOk);
  Settle();
  clock_.pumps.pop_back();
  std::vector<Received> got = Drain(machines_[0], ids_[0]);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().from, ids_[1]);
  EXPECT_EQ(U32At(got.back().bytes, 0), 7u);
  std::ostringstream text;
  text << std::ifstream(logs.path() + "/log.txt").rdbuf();
  const std::string log = text.str();
  DebugOutputSetFile("");
  auto lines = [&log](const std::string& what) {
    int n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  if (std::string(k.password) != "pit") {
    EXPECT_EQ(lines(" is refused: its password is wrong\n"), int(count)) << log;
    for (auto& stranger : strangers)
      EXPECT_EQ(lines("Netplay: the join of 127.0.0.1:" + std::to_string(stranger->link->Local().port) + " is"), 1)
          << log;
  } else if (k.onePort) {
    EXPECT_EQ(lines(", a machine of the session, started over and joins again\n"), 1) << log;
  } else {
    // Past the table's size the stranger that joined first gives way, once
    // each: those of the first knock, the cabinet never.
    EXPECT_GE(lines(" joined and made no player: it gives way to "), 16) << log;
    EXPECT_EQ(lines("127.0.0.1:" + std::to_string(machines_[1].LocalEndpoint().port) + " joined and made"), 0)
        << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Strangers, NetplayStrangersTest,
                         ::testing::Values(StrangerCase{"wrong password, many ports", "guess", false},
                                           StrangerCase{"the game's password, many ports", "pit", false},
                                           StrangerCase{"the game's password, one port", "pit", true}),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// Strangers that join and make players, from one port (as many players as
// the session holds) or from many (one each, past the session's size): the
// host's game takes none of them in, so the session stays listed, a cabinet
// joins and makes its player in the place of the one made first, and once
// the host's game keeps it no stranger's new player takes its place.
TEST_F(NetplayTest, PlayersThatTakeNoPartGiveWayToACabinets) {
  for (bool onePort : {true, false}) {
    SCOPED_TRACE(onePort ? "one port" : "many ports");
    TempFolder logs;
    DebugOutputSetFile(logs.path() + "/log.txt");
    if (onePort) StartSession(1);
    const NetplayEndpoint host = machines_[0].LocalEndpoint();
    std::vector<std::unique_ptr<HandMadeCabinet>> strangers;
    for (int i = 0; i < (onePort ? 1 : 6); ++i) strangers.push_back(std::make_unique<HandMadeCabinet>(network_));
    clock_.pumps.push_back([&strangers] {
      for (auto& stranger : strangers) stranger->Pump();
    });
    const uint32_t run = onePort ? 0x100 : 0x200;
    auto makePlayers = [&](uint32_t first) {
      for (size_t i = 0; i < strangers.size(); ++i) {
        const uint32_t r = run + uint32_t(i) + first;
        strangers[i]->Send(host, JoinRequest(r, 1, Instance(), "pit"));
        Settle();
        for (uint32_t n = 0; n < (onePort ? 4u : 1u); ++n) {
          Datagram create = Guaranteed(r, 2 + n, kCreatePlayerRequest).U32(n + 1).U32(0).U32(0);
          strangers[i]->Send(host, create.Text("s").Text("Stranger").U16(0).U32(0).U16(0));
          Settle();
        }
      }
    };
    makePlayers(0);
    std::vector<NetplayPlayer> players;
    ASSERT_EQ(machines_[0].EnumPlayers(&players), kNetplayOk);
    EXPECT_EQ(players.size(), 4u);  // full of players
    const int cabinet = onePort ? 1 : 2;
    std::vector<uint8_t> address = TcpIpAddress("");
    ASSERT_EQ(machines_[cabinet].InitializeConnection(address.data(), address.size()), kNetplayOk);
    ASSERT_NO_FATAL_FAILURE(Join(cabinet));  // the session is listed and takes the cabinet's player
    ASSERT_EQ(machines_[0].KeepPlayer(ids_[cabinet], true), kNetplayOk);
    makePlayers(0x1000);
    ASSERT_EQ(machines_[0].EnumPlayers(&players), kNetplayOk);
    EXPECT_EQ(players.size(), 4u);
    EXPECT_TRUE(
        std::any_of(players.begin(), players.end(), [&](const NetplayPlayer& p) { return p.id == ids_[cabinet]; }));
    uint32_t word = 9;
    ASSERT_EQ(machines_[cabinet].Send(ids_[cabinet], ids_[0], kNetplaySendGuaranteed, &word, 4), kNetplayOk);
    Settle();
    clock_.pumps.pop_back();
    std::vector<Received> got = Drain(machines_[0], ids_[0]);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().from, ids_[cabinet]);
    std::ostringstream log;
    log << std::ifstream(logs.path() + "/log.txt").rdbuf();
    DebugOutputSetFile("");
    EXPECT_NE(log.str().find(" takes no part: it gives way to a player of 127.0.0.1:" +
                             std::to_string(machines_[cabinet].LocalEndpoint().port) + "\n"),
              std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find(" makes player "), std::string::npos) << log.str();
  }
}

TEST_F(NetplayTest, LeavingAndLostMachines) {
  StartSession(3);
  for (int i = 0; i < 3; ++i) Drain(machines_[i], ids_[i]);
  // A client that leaves: the others see its player destroyed.
  machines_[2].Close();
  Settle();
  EXPECT_EQ(CountSystem(Drain(machines_[0], ids_[0]), kNetplaySysDestroyPlayerOrGroup, ids_[2]), 1);
  EXPECT_EQ(CountSystem(Drain(machines_[1], ids_[1]), kNetplaySysDestroyPlayerOrGroup, ids_[2]), 1);
  // A client that stops answering is dropped once guaranteed sends to it fail.
  network_.SetFaults({100, 0, 0, 0});
  uint32_t n = 1;
  machines_[0].Send(ids_[0], ids_[1], kNetplaySendGuaranteed, &n, 4);
  for (int i = 0; i < 10; ++i) Settle();
  std::vector<NetplayPlayer> players;
  machines_[0].EnumPlayers(&players);
  EXPECT_EQ(players.size(), 1u);
  EXPECT_EQ(CountSystem(Drain(machines_[0], ids_[0]), kNetplaySysDestroyPlayerOrGroup, ids_[1]), 1);
  // And that client finds its session lost when its host stops answering.
  machines_[1].Send(ids_[1], ids_[0], kNetplaySendGuaranteed, &n, 4);
  for (int i = 0; i < 10; ++i) Settle();
  EXPECT_FALSE(machines_[1].IsOpen());
}

TEST_F(NetplayTest, HostLeavingLosesTheSession) {
  StartSession(2);
  Drain(machines_[1], ids_[1]);
  // The host's last word, then it leaves.
  uint32_t word = 36;
  ASSERT_EQ(machines_[0].Send(ids_[0], 0, kNetplaySendGuaranteed, &word, 4), kNetplayOk);
  machines_[0].Close();
  Settle();
  EXPECT_FALSE(machines_[1].IsOpen());
  // The client's own player still takes both, in order: the word, then the
  // loss of the session.
  uint32_t count = 0;
  ASSERT_EQ(machines_[1].GetMessageCount(ids_[1], &count), kNetplayOk);
  EXPECT_EQ(count, 2u);
  uint32_t from = 1, to = 0, size = 64;
  uint8_t message[64];
  ASSERT_EQ(machines_[1].Receive(&from, &to, kNetplayReceiveToPlayer, message, &size), kNetplayOk);
  EXPECT_EQ(from, ids_[0]);
  EXPECT_EQ(U32At(std::vector<uint8_t>(message, message + 4), 0), 36u);
  size = 64;
  ASSERT_EQ(machines_[1].Receive(&from, &to, 0, message, &size), kNetplayOk);
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(U32At(std::vector<uint8_t>(message, message + 4), 0), kNetplaySysSessionLost);
}

TEST(NetplayAddress, BlocksParseOrFailCleanly) {
  std::vector<uint8_t> block = TcpIpAddress("10.0.0.7");
  std::vector<NetplayAddressPart> parts;
  ASSERT_TRUE(NetplayEnumAddress(block.data(), block.size(), &parts));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].data, "10.0.0.7");
  EXPECT_FALSE(NetplayEnumAddress(block.data(), block.size() - 1, &parts));
  EXPECT_FALSE(NetplayEnumAddress(block.data(), 19, &parts));
  // Providers this machine lacks.
  std::vector<NetplayAddressPart> serial = {
      {kNetplayAddressProvider, std::string(reinterpret_cast<const char*>(kNetplayProviderSerial.bytes), 16)}};
  uint32_t size = 64;
  uint8_t bytes[64];
  ASSERT_EQ(NetplayCreateCompoundAddress(serial, bytes, &size), kNetplayOk);
  Netplay machine;
  EXPECT_EQ(machine.InitializeConnection(bytes, size), kNetplayErrUnavailable);
  NetplayLobby lobby;
  std::vector<uint8_t> settings;
  EXPECT_EQ(lobby.GetConnectionSettings(&settings), kNetplayErrNotLobbied);
}

}  // namespace
