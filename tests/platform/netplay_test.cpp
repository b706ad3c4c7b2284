#include "platform/netplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "tests/platform/pumping_clock.h"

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
    for (int i = 1; i < machines; ++i) {
      std::vector<NetplaySessionDesc> found;
      ASSERT_EQ(machines_[i].EnumSessions(desc, 800, &found), kNetplayOk);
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
    Settle();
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
  std::unique_ptr<NetplayLink> stranger = network_.MakeLink();
  ASSERT_TRUE(stranger->Bind(0));
  auto reliable = [](uint32_t sequence, size_t size) {
    std::vector<uint8_t> frame = {'L', 'M', 'N', 'P', 2, 9, 0, 0, 0};
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(sequence >> (8 * i)));
    frame.resize(frame.size() + size, 0xFF);  // a body nobody reads
    return frame;
  };
  struct Case {
    const char* name;
    uint32_t sequence;
    size_t size;
    bool acknowledged;
  } cases[] = {
      {"next but one", 2, 10, true},
      {"far ahead", 5000, 10, false},
      {"the last that fits the held size", 3, 60000, true},
      {"past the held size", 40, 60000, false},
  };
  // Sixteen large bodies are held first, waiting for the missing first one.
  for (uint32_t n = 4; n < 20; ++n) {
    std::vector<uint8_t> frame = reliable(n, 60000);
    stranger->SendTo({0x7F000001, 2300}, frame.data(), frame.size());
  }
  machines_[0].Poll();
  NetplayEndpoint from;
  std::vector<uint8_t> reply;
  while (stranger->ReceiveFrom(&from, &reply)) {
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> frame = reliable(c.sequence, c.size);
    stranger->SendTo({0x7F000001, 2300}, frame.data(), frame.size());
    machines_[0].Poll();
    EXPECT_EQ(stranger->ReceiveFrom(&from, &reply), c.acknowledged);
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
