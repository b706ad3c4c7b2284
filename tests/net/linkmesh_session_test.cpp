/*
 * Runs whole network sessions inside one process and checks what reaches the game. TestSession
 * records deliveries, acknowledgements and lost-player questions, then hands messages and
 * acknowledgements on to the base class. Data moves when a session is pumped: the fixture
 * registers a pump for each session with a fake clock, and sleeping on that clock runs them. Most
 * tests use an in-memory network that can be made faulty, while the last one uses real UDP
 * sockets. Tests that need a silent or slow peer clear the pumps and drive the sessions by hand.
 */
#include "net/lib/linkmesh_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/lib/lzrw1.h"
#include "platform/debug_output.h"
#include "platform/dialog.h"
#include "tests/platform/pumping_clock.h"

namespace {

using namespace platform;

constexpr uint8_t kTestMessage = 40;
constexpr uint8_t kBigMessage = 33;

// A session set up as the game sets up its own: acknowledgements tracked,
// receiving while waiting for them, big messages packed with LZRW1. It
// records what reaches the game.
class TestSession : public LinkmeshSession {
 public:
  // No receive thread runs, so nothing arrives unless a test or the clock pumps the session.
  TestSession() {
    threaded = 0;
    ackTracking = 1;
    ackRounds = 5;
    ackChecks = 10;
    ackCheckDelay = 100;
  }
  // Receives before counting, so that acknowledgements already waiting are taken into account. A
  // sender waiting on this count has no other thread to take them in.
  int32_t CountAwaitingAck(uint32_t sequence) override {
    PumpReceive();
    return LinkmeshSession::CountAwaitingAck(sequence);
  }
  void Compress(const uint8_t* input, uint32_t length, uint8_t* output,
                uint32_t* outLength) override {
    LzrwCompress(input, length, output, outLength);
  }
  bool Decompress(const uint8_t* input, uint32_t length, uint8_t* output,
                  uint32_t* outLength) override {
    return LzrwDecompress(input, length, output, outLength);
  }
  void OnMessage(LmPacket* packet) override {
    if (packet->Type() == kTestMessage) {
      delivered.emplace_back(packet->Payload(), packet->Payload() + packet->PayloadLength());
    } else if (packet->Type() == kBigMessage) {
      // The length goes in as the room in the buffer and comes back as the unpacked size, to which
      // the vector is then cut.
      big.assign(46056, 0);
      uint32_t length = static_cast<uint32_t>(big.size());
      bigInvalid = ReadCompressed(packet->Payload(), packet->PayloadLength(), big.data(), &length);
      big.resize(length);
    }
    // The base class still has to see the message after it is recorded.
    LinkmeshSession::OnMessage(packet);
  }
  void OnAck(DPID id, uint32_t sequence) override {
    ++acks;
    LinkmeshSession::OnAck(id, sequence);
  }
  // Notes when the session asked about a silent player. The answer, set by the test, decides
  // whether pinging goes on.
  bool OnPlayerLost(DPID id) override {
    lostAsked.push_back(ClockTickMs());
    return goOnPinging;
  }
  void Pump() {
    // There is no transport until a connection is initialised, and the clock may run the pumps
    // before that.
    if (Transport()) Transport()->Poll();
    PumpReceive();
  }
  uint16_t PingCounter() const { return pings_.counter; }
  // Sets the host mark without hosting anything, to show that the mark alone doesn't make a
  // session the host.
  void SetHostByte() { host_ = 1; }

  std::vector<std::vector<uint8_t>> delivered;
  std::vector<uint8_t> big;
  bool bigInvalid = false;
  int acks = 0;
  std::vector<uint32_t> lostAsked;
  bool goOnPinging = true;
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugOutputSetQuiet(true);
    clock_.Set(1000000);
    ClockInstall(&clock_);
    NetplayInstallLinkMaker(&network_);
    NetplaySetSessionPort(2400);
    // The loop variable is a reference, so each lambda refers to the array element itself and
    // stays valid after the loop.
    for (auto& session : sessions_) clock_.pumps.push_back([&session] { session.Pump(); });
  }
  void TearDown() override {
    // The pumps go first, so that no sleep during the shutdowns below can run them. The network
    // and the clock stay installed until the sessions are closed.
    clock_.pumps.clear();
    for (auto& session : sessions_) session.Shutdown();
    NetplayInstallLinkMaker(nullptr);
    NetplaySetSessionPort(47624);
    ClockInstall(nullptr);
    DebugOutputSetQuiet(false);
  }

  // Brings up one host and count - 1 clients, each with a player. A failed ASSERT leaves this
  // helper but not the calling test, which then goes on with sessions that are partly set up.
  void StartSessions(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_FALSE(sessions_[i].EnumConnections());
      ASSERT_EQ(sessions_[i].InitializeConnection(kNetplayProviderTcpIp, "", nullptr, nullptr,
                                                  nullptr),
                0);
    }
    ASSERT_EQ(sessions_[0].HostSession("Bay", 4, "", kNetplaySessionClientServer, 0, 0, 0, 0), 0);
    ASSERT_NE(sessions_[0].CreatePlayer("Host", "host", 0), kLmNoPlayer);
    for (int i = 1; i < count; ++i) {
      ASSERT_EQ(sessions_[i].EnumSessions(0, nullptr), 0);
      ASSERT_EQ(sessions_[i].Sessions().Count(), 1);
      EXPECT_STREQ(sessions_[i].Sessions().At(0)->name.Text(), "Bay");
      ASSERT_EQ(sessions_[i].JoinSession(0, ""), 0);
      ASSERT_NE(sessions_[i].CreatePlayer(("Client " + std::to_string(i)).c_str(), "c", 0),
                kLmNoPlayer);
    }
    // Gives the news of the last player time to reach the others, so that the player lists agree
    // when a test starts.
    Settle();
  }

  // 100 sleeps of 5 ms let half a second of fake time pass, with the sessions pumped along the
  // way.
  void Settle() {
    for (int i = 0; i < 100; ++i) clock_.SleepMs(5);
  }

  // Declared before the sessions, so the clock and the network outlive them: members are destroyed
  // in reverse order.
  PumpingClock clock_;
  NetplayMemoryNetwork network_{11};
  TestSession sessions_[3];
};

TEST_F(SessionTest, SessionsFormWithTheHostKnownToAll) {
  TestSession before;
  before.SetHostByte();
  EXPECT_FALSE(before.IsHost());  // no interface yet
  EXPECT_EQ(before.EnumSessions(0, nullptr), 2);
  StartSessions(3);
  EXPECT_TRUE(sessions_[0].IsHost());
  for (TestSession& session : sessions_) {
    EXPECT_TRUE(session.IsConnected());
    EXPECT_EQ(session.Players().Count(), 3);
    EXPECT_EQ(session.HostPlayerId(), sessions_[0].LocalPlayerId());
    EXPECT_TRUE(session.IsPlayerHost(sessions_[0].LocalPlayerId()));
    EXPECT_FALSE(session.IsPlayerHost(sessions_[1].LocalPlayerId()));
  }
  EXPECT_FALSE(sessions_[1].IsHost());
  // The list holds one session, so index 5 must be refused.
  EXPECT_EQ(sessions_[1].JoinSession(5, ""), kNetplayErrNoSessions);
}

TEST_F(SessionTest, ReliableMessagesToAllArriveOnceOverABadNetwork) {
  StartSessions(3);
  network_.SetFaults({20, 20, 30, 3});
  for (uint8_t n = 0; n < 20; ++n)
    ASSERT_EQ(sessions_[0].Send(kTestMessage, &n, 1, 0, PACKET_RELIABLE, kNetplaySendGuaranteed), 0);
  // The faults end before the check, so that whatever is still on its way can get through.
  network_.SetFaults({});
  Settle();
  for (int client = 1; client < 3; ++client) {
    SCOPED_TRACE(client);
    ASSERT_EQ(sessions_[client].delivered.size(), 20u);
    // Comparing by position proves the order as well as the count.
    for (uint8_t n = 0; n < 20; ++n) EXPECT_EQ(sessions_[client].delivered[n][0], n);
  }
  // Nobody is left awaiting an acknowledgement.
  for (int32_t i = 0; i < sessions_[0].Players().Count(); ++i)
    EXPECT_EQ(sessions_[0].Players().At(i)->awaiting, 0);
}

TEST_F(SessionTest, ARepeatedReliablePacketIsAcknowledgedTwiceAndDeliveredOnce) {
  StartSessions(2);
  // The layout is one byte of kind, four of sequence number, one of message type, two of payload
  // length, then the payload, with low bytes first. This is reliable packet 7 with a payload of
  // one byte.
  uint8_t packet[9] = {PACKET_RELIABLE, 7, 0, 0, 0, kTestMessage, 1, 0, 'x'};
  DPID host = sessions_[0].LocalPlayerId();
  ASSERT_EQ(sessions_[1].SendTo(host, packet, sizeof packet, kNetplaySendGuaranteed), 0);
  ASSERT_EQ(sessions_[1].SendTo(host, packet, sizeof packet, kNetplaySendGuaranteed), 0);
  Settle();
  EXPECT_EQ(sessions_[0].delivered.size(), 1u);
  // The repeat is acknowledged too, because the first acknowledgement may have been lost and the
  // sender would otherwise keep waiting.
  EXPECT_EQ(sessions_[1].acks, 2);
}

TEST_F(SessionTest, PacketsThatAreNotOursAreDropped) {
  StartSessions(2);
  DPID host = sessions_[0].LocalPlayerId();
  // Each row breaks one rule: an unknown kind, a length of 200 with one byte present, a ping body
  // of two bytes, or an acknowledgement without its full number.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"kind 0", {0, 1, 0, 0, 0, kTestMessage, 1, 0, 'x'}},
      {"kind 7", {7, 1, 0, 0, 0, kTestMessage, 1, 0, 'x'}},
      {"length past the bytes", {PACKET_UNSEQUENCED, 0, 0, 0, 0, kTestMessage, 200, 0, 'x'}},
      {"short ping", {PACKET_UNSEQUENCED, 0, 0, 0, 0, LM_MSG_PING, 2, 0, 1, 2}},
      {"short acknowledgement", {PACKET_ACK, 1}},
  };
  for (const Case& c : cases)
    ASSERT_EQ(sessions_[1].SendTo(host, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 0), 0);
  Settle();
  // The payload of a packet whose length runs past its bytes is never read.
  ASSERT_EQ(sessions_[0].delivered.size(), 1u);
  // The message with the overlong length still arrives, but with an empty payload.
  EXPECT_TRUE(sessions_[0].delivered[0].empty());
  EXPECT_EQ(sessions_[1].acks, 0);
}

TEST_F(SessionTest, PlainPacketsCarryNeitherLeavingNorReliableNumbers) {
  StartSessions(2);
  TestSession& host = sessions_[0];
  TestSession& client = sessions_[1];
  // In the host's name but not guaranteed, as anyone on the network can send
  // them: leaving in either kind, and a reliable message numbered far on.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"reliable leaving", {PACKET_RELIABLE, 1, 0, 0, 0, LM_MSG_PLAYER_LEAVING, 0, 0}},
      {"unsequenced leaving", {PACKET_UNSEQUENCED, 0, 0, 0, 0, LM_MSG_PLAYER_LEAVING, 0, 0}},
      {"reliable far on", {PACKET_RELIABLE, 0xFF, 0xFF, 0xFF, 0x7F, kTestMessage, 1, 0, 'x'}},
  };
  // The last argument, 0, leaves out the guaranteed flag. The contents are well formed, so it is
  // the way they were sent that gets them dropped.
  for (const Case& c : cases)
    ASSERT_EQ(host.SendTo(client.LocalPlayerId(), c.bytes.data(),
                          static_cast<uint32_t>(c.bytes.size()), 0),
              0);
  Settle();
  EXPECT_TRUE(client.IsConnected());
  EXPECT_EQ(client.Players().Count(), 2);
  EXPECT_TRUE(client.delivered.empty());
  EXPECT_EQ(host.acks, 0);
  // The host's own reliable messages still arrive, each acknowledged.
  for (uint8_t n = 0; n < 5; ++n)
    ASSERT_EQ(host.Send(kTestMessage, &n, 1, client.LocalPlayerId(), PACKET_RELIABLE,
                        kNetplaySendGuaranteed),
              0);
  Settle();
  ASSERT_EQ(client.delivered.size(), 5u);
  for (uint8_t n = 0; n < 5; ++n) EXPECT_EQ(client.delivered[n][0], n);
  EXPECT_EQ(host.acks, 5);
}

TEST_F(SessionTest, AFloodCostsEachPumpABoundedIntake) {
  StartSessions(2);
  TestSession& host = sessions_[0];
  TestSession& client = sessions_[1];
  // From here the test pumps by hand, so that it can measure what a single receive takes in.
  clock_.pumps.clear();
  constexpr uint32_t kFlood = 30000;
  uint8_t plain[9] = {PACKET_UNSEQUENCED, 0, 0, 0, 0, kTestMessage, 1, 0, 'f'};
  for (uint32_t i = 0; i < kFlood; ++i)
    ASSERT_EQ(client.SendTo(host.LocalPlayerId(), plain, sizeof plain, 0), 0);
  // A reliable message behind the flood.
  uint8_t reliable[9] = {PACKET_RELIABLE, 1, 0, 0, 0, kTestMessage, 1, 0, 'r'};
  ASSERT_EQ(client.SendTo(host.LocalPlayerId(), reliable, sizeof reliable, kNetplaySendGuaranteed),
            0);
  uint32_t pumps = 0;
  // The limit of 1000 rounds ends the loop if the intake stalls; the size check below then fails.
  while (host.delivered.size() < kFlood + 1 && pumps < 1000) {
    uint32_t before = network_.DatagramsTaken();
    host.PumpReceive();
    ASSERT_LE(network_.DatagramsTaken() - before, kNetplayIntakePerPoll);
    client.Pump();
    ++pumps;
  }
  // Every message, each once, the reliable one last; the session goes on.
  ASSERT_EQ(host.delivered.size(), kFlood + 1);
  EXPECT_EQ(host.delivered.back()[0], 'r');
  // Follows from the limit per pump: with at most kNetplayIntakePerPoll datagrams each time, the
  // flood needs at least this many pumps.
  EXPECT_GE(pumps, kFlood / kNetplayIntakePerPoll);
  EXPECT_TRUE(host.IsConnected());
  EXPECT_EQ(host.Players().Count(), 2);
}

TEST_F(SessionTest, SendRejectsUnstampablePackets) {
  StartSessions(2);
  // Kinds 0 and 5 are refused when sending, before a packet goes out.
  EXPECT_EQ(sessions_[0].Send(kTestMessage, "a", 1, 0, 0, 0), E_FAIL);
  EXPECT_EQ(sessions_[0].Send(kTestMessage, "a", 1, 0, 5, 0), E_FAIL);
  // Receives the packet that Send built, so its stamped kind and length can be read back.
  LmPacket* stored = nullptr;
  ASSERT_EQ(sessions_[0].Send(kTestMessage, "ab", 2, sessions_[1].LocalPlayerId(),
                              PACKET_SEQUENCED, 0, &stored),
            0);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Kind(), PACKET_SEQUENCED);
  EXPECT_EQ(stored->PayloadLength(), 2);
}

TEST_F(SessionTest, BigMessagesArrivePackedAndBadOnesAreRefused) {
  StartSessions(2);
  std::vector<uint8_t> setup(46056, 0);
  // Every 97th byte gets the low byte of its index and the rest stay zero, so the data packs well
  // but a shifted copy would still be noticed.
  for (size_t i = 0; i < setup.size(); i += 97) setup[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(sessions_[0].SendCompressed(kBigMessage, sessions_[1].LocalPlayerId(), setup.data(),
                                        static_cast<uint32_t>(setup.size())),
            0);
  Settle();
  EXPECT_FALSE(sessions_[1].bigInvalid);
  EXPECT_EQ(sessions_[1].big, setup);

  // A packed payload starts with two 32-bit lengths, unpacked then packed, and the LZRW1 stream
  // follows from byte 8.
  std::vector<uint8_t> packed(8 + LzrwPackedBound(706));
  uint32_t packedLength = 0;
  std::vector<uint8_t> table(706, 3);
  LzrwCompress(table.data(), 706, packed.data() + 8, &packedLength);
  // Puts chosen lengths in front of the same valid stream, so that a refusal can only come from
  // the lengths.
  auto payload = [&](uint32_t unpacked, uint32_t packedWord) {
    std::vector<uint8_t> p(packed.begin(), packed.begin() + 8 + packedLength);
    std::memcpy(p.data(), &unpacked, 4);
    std::memcpy(p.data() + 4, &packedWord, 4);
    return p;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    uint32_t capacity;
    bool invalid;
  } cases[] = {
      {"good", payload(706, packedLength), 706, false},
      {"unpacked word all ones", payload(0xFFFFFFFF, packedLength), 706, true},
      {"packed word all ones", payload(706, 0xFFFFFFFF), 706, true},
      {"packed past the payload", payload(706, packedLength + 1), 706, true},
      {"buffer too small", payload(706, packedLength), 705, true},
      {"unpacked length is not what the stream gives", payload(700, packedLength), 706, true},
      {"cut header", std::vector<uint8_t>(5, 0), 706, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out(c.capacity);
    // Passed in as the capacity. With 705 the true size of 706 doesn't fit; with a stated 700 the
    // room is enough, but the stream still yields 706, so the two disagree.
    uint32_t length = c.capacity;
    EXPECT_EQ(sessions_[0].ReadCompressed(c.payload.data(), static_cast<uint32_t>(c.payload.size()),
                                          out.data(), &length),
              c.invalid);
    if (!c.invalid) {
      EXPECT_EQ(out, table);
    }
  }
}

TEST_F(SessionTest, KeepAlivePingsSilentPlayersThenAsksTheLostHook) {
  StartSessions(2);
  TestSession& host = sessions_[0];
  DPID client = sessions_[1].LocalPlayerId();
  clock_.pumps.clear();  // the client falls silent
  // Never heard from: never pinged.
  ASSERT_EQ(host.FindPlayer(client)->lastHeard, 0u);
  for (int s = 0; s < 60; ++s) {
    clock_.Advance(1000000);
    host.KeepAlive();
  }
  EXPECT_EQ(host.PingCounter(), 0);
  EXPECT_TRUE(host.lostAsked.empty());

  // A time of last contact is what puts the player under watch; from here its silence is counted.
  host.FindPlayer(client)->lastHeard = ClockTickMs();
  uint32_t start = ClockTickMs();
  // The hook now answers no, so being asked shows up as a missing ping.
  host.goOnPinging = false;
  std::vector<uint32_t> pingTimes;
  for (int s = 1; s <= 46; ++s) {
    // One second, as the clock is advanced in microseconds.
    clock_.Advance(1000000);
    uint16_t before = host.PingCounter();
    host.KeepAlive();
    if (host.PingCounter() != before) pingTimes.push_back((ClockTickMs() - start) / 1000);
  }
  // At exactly 5 seconds of silence there is no ping yet; the first comes at 6 and then one every
  // 5 seconds. After the seventh, at 36, the hook is asked at 41 and again at 46 instead.
  EXPECT_EQ(pingTimes, (std::vector<uint32_t>{6, 11, 16, 21, 26, 31, 36}));
  ASSERT_EQ(host.lostAsked.size(), 2u);
  EXPECT_EQ((host.lostAsked[0] - start) / 1000, 41u);
  EXPECT_EQ((host.lostAsked[1] - start) / 1000, 46u);
}

TEST_F(SessionTest, PingRepliesAreCountedForPingedPlayers) {
  StartSessions(3);
  TestSession& host = sessions_[0];
  DPID first = sessions_[1].LocalPlayerId();
  DPID second = sessions_[2].LocalPlayerId();
  // A reply nobody asked for is not counted.
  uint8_t body[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(sessions_[1].Send(LM_MSG_PING_REPLY, body, 10, host.LocalPlayerId(),
                              PACKET_UNSEQUENCED, 0),
            0);
  Settle();
  EXPECT_EQ(host.FindPingEntry(first), nullptr);
  // A ping to a player is what creates its entry, so the same kind of reply now counts.
  ASSERT_EQ(host.Ping(first, 0), 0);
  Settle();
  ASSERT_NE(host.FindPingEntry(first), nullptr);
  EXPECT_EQ(host.FindPingEntry(first)->replies, 1u);
  EXPECT_EQ(host.FindPingEntry(second), nullptr);
  // After a ping to all, every replying player gets its entry.
  ASSERT_EQ(host.Ping(0, 0), 0);
  Settle();
  ASSERT_NE(host.FindPingEntry(second), nullptr);
  EXPECT_EQ(host.FindPingEntry(second)->replies, 1u);
  // The entry from the first ping is kept, and the reply to the ping to all raises it from 1 to 2.
  EXPECT_EQ(host.FindPingEntry(first)->replies, 2u);
}

TEST_F(SessionTest, LeavingPlayersAndALeavingHost) {
  StartSessions(3);
  // The id is read before the shutdown, while the session still has its player.
  DPID leaver = sessions_[2].LocalPlayerId();
  sessions_[2].Shutdown();
  Settle();
  EXPECT_EQ(sessions_[0].FindPlayer(leaver), nullptr);
  EXPECT_EQ(sessions_[1].FindPlayer(leaver), nullptr);
  EXPECT_EQ(sessions_[0].Players().Count(), 2);
  // When the host leaves, the session ends for the remaining client, and its player list is
  // emptied too. TearDown shuts these sessions down once more, so Shutdown has to bear being
  // called twice.
  sessions_[0].Shutdown();
  Settle();
  EXPECT_FALSE(sessions_[1].IsConnected());
  EXPECT_EQ(sessions_[1].Players().Count(), 0);
}

TEST_F(SessionTest, ASessionStartWithoutALobbyReportsTheLaunchFailure) {
  StartSessions(1);
  // The record of shown dialogs is shared, so it is cleared to count this test's dialog alone.
  DialogClearShown();
  LmPacket message;
  message.buffer.Reserve(8);
  message.Reset();
  uint8_t type[4] = {0x08, 0x01, 0, 0};
  message.Append(type, 4);
  message.length = 4;
  sessions_[0].OnSysStartSession(message);
  ASSERT_EQ(DialogShownCount(), 1);
  EXPECT_EQ(DialogLastShown().title, "Network Error");
  EXPECT_EQ(DialogLastShown().text, "Could not launch application because of error 0x8877000A");
}

TEST(LinkmeshBanner, ReadsAsTheAboutPageShowsIt) {
  EXPECT_STREQ(kLinkmeshBanner, "Linkmesh $Revision: 67 $ $Date: 8/10/98 16:24 $ REL");
}

// Two sessions of one process over real UDP sockets on the loopback address.
TEST(SessionOverUdp, HostAndClientExchangeAReliableMessage) {
  DebugOutputSetQuiet(true);
  PumpingClock clock;
  clock.Set(1000000);
  ClockInstall(&clock);
  // Port 0 lets the system choose a free port. The client therefore gets the host's real port from
  // its transport.
  NetplaySetSessionPort(0);
  {
    // The inner scope ends the sessions while the clock is still installed.
    TestSession host, client;
    clock.pumps = {[&] { host.Pump(); }, [&] { client.Pump(); }};
    ASSERT_EQ(host.InitializeConnection(kNetplayProviderTcpIp, "", nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(host.HostSession("Loop", 4, "", 0, 0, 0, 0, 0), 0);
    ASSERT_NE(host.CreatePlayer("Host", "h", 0), kLmNoPlayer);
    std::string address = "127.0.0.1:" + std::to_string(host.Transport()->LocalEndpoint().port);
    ASSERT_EQ(client.InitializeConnection(kNetplayProviderTcpIp, address.c_str(), nullptr, nullptr,
                                          nullptr),
              0);
    ASSERT_EQ(client.EnumSessions(0, nullptr), 0);
    ASSERT_EQ(client.JoinSession(0, ""), 0);
    ASSERT_NE(client.CreatePlayer("Client", "c", 0), kLmNoPlayer);
    const char text[] = "grid";
    // Sends the four letters without the terminator, which is why the check below builds its
    // string from a range.
    ASSERT_EQ(client.Send(kTestMessage, text, 4, host.LocalPlayerId(), PACKET_RELIABLE,
                          kNetplaySendGuaranteed),
              0);
    for (int i = 0; i < 50 && host.delivered.empty(); ++i) clock.SleepMs(10);
    ASSERT_EQ(host.delivered.size(), 1u);
    EXPECT_EQ(std::string(host.delivered[0].begin(), host.delivered[0].end()), "grid");
    client.Shutdown();
    EXPECT_EQ(host.FindPlayer(client.LocalPlayerId()), nullptr);
    host.Shutdown();
    // The pumps refer to host and client, so they must be gone before the scope ends.
    clock.pumps.clear();
  }
  NetplaySetSessionPort(47624);
  ClockInstall(nullptr);
  DebugOutputSetQuiet(false);
}

}  // namespace
