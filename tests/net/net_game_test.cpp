#include "net/net_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <fstream>
#include <filesystem>

#include "gamedata/gamedb_layout.h"
#include "net/lib/lzrw1.h"
#include "net/simulation_digest.h"
#include "platform/home.h"
#include "platform/registry.h"
#include "tests/net/net_race_rig.h"
#include "tests/temp_folder.h"

namespace {

using namespace platform;

// Without a network game every frame may run and leaving succeeds.
TEST(NoNetworkGame, EveryFrameRuns) {
  EXPECT_TRUE(NetPoll(false));
  EXPECT_TRUE(NetPoll(true));
  EXPECT_TRUE(NetLeave(0));
  EXPECT_FALSE(gNetGame.IsHost());
  NetInputFrame frame{};
  EXPECT_FALSE(gNetGame.GetPlayerInput(1, &frame));  // no input from a peer
  EXPECT_TRUE(gNetGame.CloseMutex());
  NetGame solo;
  EXPECT_TRUE(solo.SendGame(NET_MSG_READY, 0, nullptr, 0, true));  // no transport: nothing sent
}

TEST(InputRecords, AxesAreClampedBeforeTheySigned) {
  struct Case {
    float axis;
    int8_t sent;
  } cases[] = {{0.0f, 0},     {0.5f, 63},    {-0.5f, -63},  {1.0f, 127},
               {1.5f, 127},   {-3.0f, -127}, {1e9f, 127},   {std::numeric_limits<float>::quiet_NaN(), -127}};
  for (const Case& c : cases) {
    InputRecord r = EncodeInput({0x12345, c.axis, -c.axis});
    EXPECT_EQ(static_cast<int8_t>(r.bytes[3]), c.sent) << c.axis;
    if (!std::isnan(c.axis)) {
      EXPECT_EQ(static_cast<int8_t>(r.bytes[4]), static_cast<int8_t>(-c.sent));
    }
    NetInputFrame back = DecodeInput(r);
    EXPECT_EQ(back.commands, 0x2345u);  // the low 16 bits travel
    EXPECT_FLOAT_EQ(back.axisA, c.sent * 0.007874016f);
  }
  EXPECT_EQ(InputRecordSize(1), 5u);
  EXPECT_EQ(InputRecordSize(2), 2u);
  EXPECT_EQ(InputRecordSize(9), 0u);
}

TEST(NetSettingsTest, ClampAndAutoTune) {
  struct Case {
    uint32_t ratio, timeout, latency;
    uint32_t wantRatio, wantTimeout, wantLatency;
  } cases[] = {{0, 126, 5, 1, 126, 10}, {1, 3001, 2000, 1, 3000, 1000}, {9, 100, 50, 8, 125, 50}};
  for (const Case& c : cases) {
    NetSettings s;
    s.Ratio = c.ratio;
    s.Timeout = c.timeout;
    s.latency = c.latency;
    s.AntiNiggle = 500;
    s.Clamp();
    EXPECT_EQ(s.Ratio, c.wantRatio);
    EXPECT_EQ(s.Timeout, c.wantTimeout);
    EXPECT_EQ(s.latency, c.wantLatency);
    EXPECT_EQ(s.AntiNiggle, 100u);
  }
  struct Tune {
    uint32_t latency, fake;
    uint32_t ratio, timeout;
  } tunes[] = {{100, 0, 3, 400}, {10, 0, 1, 125}, {10, 200, 6, 840}};
  for (const Tune& t : tunes) {
    NetSettings s;
    s.latency = t.latency;
    s.UseFakeLatency = t.fake > 0;
    s.FakeLatencyMs = t.fake;
    s.Clamp();
    s.AutoTune(30);
    EXPECT_EQ(s.Ratio, t.ratio) << t.latency << "+" << t.fake;
    EXPECT_EQ(s.Timeout, t.timeout);
    EXPECT_EQ(s.Lead, 1u);
  }
  uint8_t wire[kNetSettingsBytes];
  NetSettings a;
  a.Ratio = 3;
  a.ClientSkipThresh = 5;
  a.UseFakeLatency = 1;
  a.Write(wire);
  NetSettings b;
  b.Read(wire);
  EXPECT_EQ(b.Ratio, 3u);
  EXPECT_EQ(b.ClientSkipThresh, 5u);
  EXPECT_EQ(b.UseFakeLatency, 1);
  EXPECT_EQ(std::memcmp(wire + 40, "\x05\0\0\0", 4), 0);
}

TEST(NetSettingsTest, RegistryValuesApplyAsClamped) {
  TempFolder home;
  ASSERT_TRUE(RegistryOpenStore(home.path()));
  NetSettings untouched;
  untouched.Ratio = 0;
  untouched.ReadRegistry();  // no key: nothing read, nothing clamped
  EXPECT_EQ(untouched.Ratio, 0u);
  auto put = [](const char* name, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    ASSERT_TRUE(RegistryCreateKey(kRegistryLocalMachine, kNetSettingsKey));
    ASSERT_TRUE(RegistrySetValue(kRegistryLocalMachine, kNetSettingsKey, name, kRegDword, b, 4));
  };
  put("UseAuto", 0);
  put("Ratio", 12);
  put("Timeout", 126);
  put("ClientWait", 7);
  put("ClientSkipThresh", 5);
  NetSettings s;
  s.UseAuto = 1;
  s.ReadRegistry();
  EXPECT_EQ(s.UseAuto, 0);
  EXPECT_EQ(s.Ratio, 8u);
  EXPECT_EQ(s.Timeout, 126u);
  EXPECT_EQ(s.ClientWait, 1);
  EXPECT_EQ(s.ClientSkipThresh, 5u);
  EXPECT_EQ(s.Retries, 15u);  // missing: the default stays

  // Hostile words: the counts and times are kept where their arithmetic
  // stays in its words, and auto-tuning still gives a time-out in range.
  for (const char* name : {"Retries", "KeepAliveTimeOut", "KeepAliveRetries", "ClientSkipThresh",
                           "FakeLatencyMs", "Lead", "AntiNiggle"})
    put(name, 0xFFFFFFFF);
  put("UseFakeLatency", 1);
  NetSettings hostile;
  hostile.ReadRegistry();
  EXPECT_EQ(hostile.Retries, 1000u);
  EXPECT_EQ(hostile.KeepAliveTimeOut, 60000u);
  EXPECT_EQ(hostile.KeepAliveRetries, 100u);
  EXPECT_EQ(hostile.ClientSkipThresh, 1000u);
  EXPECT_EQ(hostile.FakeLatencyMs, 1000u);
  EXPECT_EQ(hostile.Lead, 8u);
  hostile.latency = 1000;
  hostile.AutoTune(30);
  EXPECT_EQ(hostile.Timeout, 3000u);
  EXPECT_EQ(hostile.Ratio, 8u);
  // Zeros: every count and time is held where a race still runs.
  for (const char* name : {"Ratio", "Lead", "Timeout", "Retries", "KeepAliveTimeOut", "KeepAliveRetries"})
    put(name, 0);
  hostile.ReadRegistry();
  EXPECT_EQ(hostile.Ratio, 1u);
  EXPECT_EQ(hostile.Lead, 1u);
  EXPECT_EQ(hostile.Timeout, 125u);
  EXPECT_EQ(hostile.Retries, 8u);
  EXPECT_EQ(hostile.KeepAliveTimeOut, 1000u);
  EXPECT_EQ(hostile.KeepAliveRetries, 2u);
  // The races of the later tests run without these values.
  ASSERT_TRUE(RegistryOpenStore(home.path() + "/empty"));
}

TEST(BuildStampTest, CarriesTheDigestOfTheSourcesTheCarDataAndTheRaceData) {
  auto a = std::make_unique<GameDb>(), b = std::make_unique<GameDb>();
  a->SetDefaults();
  b->SetDefaults();
  uint32_t sa[kBuildStampWords], sb[kBuildStampWords];
  BuildStamp(sa, *a);
  BuildStamp(sb, *b);
  EXPECT_EQ(std::memcmp(sa, sb, sizeof sa), 0);
  EXPECT_EQ(sa[0], 40u);
  EXPECT_EQ(sa[3], 80u);
  // The build's digest of its sources (checked against the sources by the
  // SimulationDigest test): another build's sources give other words.
  for (uint32_t i = 0; i < kSimulationDigestWords; ++i) EXPECT_EQ(sa[4 + i], kSimulationDigest[i]) << i;
  b->cars[2].strength += 1;  // other car data: another stamp
  BuildStamp(sb, *b);
  EXPECT_NE(std::memcmp(sa, sb, sizeof sa), 0);

  // The race data of the game folder: what the race reads gives another
  // stamp when it differs, what the game writes itself does not. The stamp
  // reads the race data once per run: each stamp here reads them anew.
  auto stamp = [&a](uint32_t* out) {
    ForgetRaceDataDigest();
    BuildStamp(out, *a);
  };
  const std::string before = GameFolder();
  TempFolder game;
  ASSERT_TRUE(SetGameFolder(game.path()));
  auto put = [&game](const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(game.path()) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  };
  const std::string track = "data/models/tracks/TheKeys/Titanium/";
  const std::string car = "data/models/car/Fast/Iridium/";
  put(track + "TheKeys.walls", "walls");
  put(car + "qzcar.txt", "handling");
  stamp(sa);
  struct Case {
    const char* name;
    std::string file, bytes;
    bool counts;
  } cases[] = {{"a track's walls", track + "TheKeys.walls", "wallS", true},
               {"a track's ground", track + "TheKeys.gnd", "ground", true},
               {"a racing line", track + "tyrovas2.rail", "lane", true},
               {"a car's handling", car + "qzcar.txt", "handlinG", true},
               {"a car's collision mesh", car + "collision.qz3", "hull", true},
               {"the database", "data/qz.db", "db", false},
               {"an attract copy", "data/replays/Attract_TheKeys_Long.Joy.db.60", "copy", false},
               {"a ghost", "data/ghosts/Local_TheKeys_Long.ghost", "ghost", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::filesystem::path path = std::filesystem::path(game.path()) / k.file;
    std::string old;
    if (std::filesystem::exists(path)) old = (std::ostringstream() << std::ifstream(path).rdbuf()).str();
    put(k.file, k.bytes);
    stamp(sb);
    EXPECT_EQ(std::memcmp(sa, sb, sizeof sa) != 0, k.counts);
    if (old.empty())
      std::filesystem::remove(path);
    else
      put(k.file, old);
    stamp(sb);
    EXPECT_EQ(std::memcmp(sa, sb, sizeof sa), 0);
  }
  // The time tables as loaded: a start time a second shorter.
  gRaceSelection.timeTables[1][5][0] -= 1;
  stamp(sb);
  EXPECT_NE(std::memcmp(sa, sb, sizeof sa), 0);
  gRaceSelection.timeTables[1][5][0] += 1;
  ASSERT_TRUE(SetGameFolder(before));
  ForgetRaceDataDigest();
}

// --- machines in one process ---

using LinkedCabinets = NetRaceRig;

// A host's race set-up as it travels: the shared area of its database, then
// the race's computer-car level and difficulty.
std::vector<uint8_t> HostSetUp(const GameDb& db, int32_t level = 5, int32_t difficulty = 5) {
  std::vector<uint8_t> setup(gamedb_layout::kSharedAreaBytes + 8);
  gamedb_layout::WriteSharedArea(db, setup.data());
  LmWriteU32(setup.data() + gamedb_layout::kSharedAreaBytes, uint32_t(level));
  LmWriteU32(setup.data() + gamedb_layout::kSharedAreaBytes + 4, uint32_t(difficulty));
  return setup;
}

TEST_F(LinkedCabinets, ClientsJoinAndEveryoneSeesTheSlotTable) {
  FormLobby(3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(M(i).db->CountActivePlayers(), 3);
    EXPECT_EQ(M(i).net->HostSlot(), 0);
    EXPECT_STREQ(M(i).db->GetPlayerSlot(2)->name, "3DRIVER 3");
    EXPECT_EQ(M(i).db->GetPlayerCarIndex(1), 1u);  // from the client's player record
  }
  EXPECT_GT(M(1).net->PlayersChanged(), 0u);
  // A second join request from a player that holds a slot is ignored.
  ASSERT_TRUE(M(1).net->SendJoinRequest());
  Settle();
  EXPECT_EQ(M(0).db->CountActivePlayers(), 3);
}

// In the lobby: strangers' machines make players in the host's session
// past its size, and one of the cabinets' machines leaves it without a
// word from its game. The players the host's game took in keep their
// places (a stranger's new player takes the place of another stranger's),
// and the slot of the player gone is free at once on every cabinet.
TEST_F(LinkedCabinets, TheLobbysPlayersKeepTheirPlacesAndOneGoneFreesItsSlot) {
  FormLobby(3);
  for (int i = 0; i < 3; ++i) {
    RigMachine& machine = AddMachine();
    ASSERT_EQ(machine.net->EnumGameSessions(), 0);
    ASSERT_TRUE(machine.net->JoinGame(0));
    machine.net->CreateLocalPlayer();
    machine.transportOnly = true;
    Settle();
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(M(i).db->CountActivePlayers(), 3) << i;
  EXPECT_NE(Log().find(" takes no part: it gives way to a player of "), std::string::npos) << Log();
  M(2).net->Transport()->Close();
  M(2).polled = false;
  Settle();
  EXPECT_EQ(M(0).db->CountActivePlayers(), 2);
  EXPECT_EQ(M(1).db->CountActivePlayers(), 2);
  EXPECT_FALSE(M(1).db->IsPlayerActive(2));
}

// The join answer carries the race words the host races with, not the
// copy its loaded database holds, so the client takes it.
TEST_F(LinkedCabinets, TheJoinAnswerCarriesTheRaceWordsOfTheRace) {
  FormLobby(2, false);
  const int32_t before[4] = {gRaceSelection.raceWords[0], gRaceSelection.raceWords[1], gRaceSelection.raceWords[2],
                             gRaceSelection.raceWords[3]};
  const int32_t words[4] = {1, 150, 2000, 5000};
  std::copy(words, words + 4, gRaceSelection.raceWords);
  std::fill(std::begin(M(0).db->liveSnapshot.raceWords), std::end(M(0).db->liveSnapshot.raceWords), 0);
  ASSERT_TRUE(M(1).net->SendJoinRequest());
  Settle();
  EXPECT_EQ(M(1).net->JoinState(), kJoinAccepted);
  EXPECT_EQ(Log().find("Race snapshot refused"), std::string::npos) << Log();
  EXPECT_EQ(M(1).db->liveSnapshot.raceWords[2], 2000);
  std::copy(before, before + 4, gRaceSelection.raceWords);
}

TEST_F(LinkedCabinets, JoinsAreRefusedForStampCarDataAndFullSessions) {
  FormLobby(2, false);
  NetGame& c = *M(1).net;
  DPID host = M(0).net->LocalPlayerId();
  uint32_t stamp[kBuildStampWords];
  BuildStamp(stamp, *M(1).db);
  // The race data were read for that stamp; no join request reads them again.
  const uint32_t reads = RaceDataReads();
  struct Case {
    const char* name;
    uint32_t stampWord, carCheck;
    bool full;
    uint32_t hostState;
    uint32_t reason;
  } cases[] = {
      // Another build's sources: any word of the digest differs.
      {"build stamp, whatever else differs", 4, 99, true, NET_STATE_LOBBY, kRefuseBuildStamp},
      {"build stamp", 6, 0, false, NET_STATE_LOBBY, kRefuseBuildStamp},
      {"build stamp", 8, 0, false, NET_STATE_LOBBY, kRefuseBuildStamp},
      {"car data in the stamp", 9, 0, false, NET_STATE_LOBBY, kRefuseBuildStamp},
      {"car data", kBuildStampWords, 99, false, NET_STATE_LOBBY, kRefuseCarData},
      {"no free slot", kBuildStampWords, 0, true, NET_STATE_LOBBY, kRefuseNoSlot},
      // A join that comes as the lobby closes is answered at once.
      {"the race is starting", kBuildStampWords, 0, false, NET_STATE_STARTING, kRefuseStarted},
      {"the race runs", kBuildStampWords, 0, false, NET_STATE_RACING, kRefuseStarted}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.stampWord));
    M(0).net->SetState(k.hostState);
    for (int s = 1; s < 4 && k.full; ++s) {
      M(0).db->SetPlayerActive(s);
      M(0).db->SetPlayerNetId(s, 0x7000 + s);
    }
    uint8_t r[kJoinRequestBytes] = {};
    for (uint32_t i = 0; i < kBuildStampWords; ++i)
      LmWriteU32(r + 176 + 4 * i, i == k.stampWord ? stamp[i] ^ 0x100u : stamp[i]);
    LmWriteU32(r + 176 + 40, k.carCheck);
    ASSERT_TRUE(c.SendGame(NET_MSG_JOIN_REQUEST, host, r, sizeof r, true));
    Settle();
    EXPECT_EQ(c.JoinState(), kJoinRefused);
    EXPECT_EQ(c.RefusalReason(), k.reason);
    EXPECT_EQ(M(0).db->FindPlayerByNetId(static_cast<int32_t>(c.LocalPlayerId())), kNetSlots);
    for (int s = 1; s < 4; ++s) M(0).db->ResetPlayerSlot(s);
    M(0).net->SetState(NET_STATE_LOBBY);
  }
  // The same build's stamp is taken.
  ASSERT_TRUE(c.SendJoinRequest());
  Settle();
  EXPECT_EQ(c.JoinState(), kJoinAccepted);
  EXPECT_LT(M(0).db->FindPlayerByNetId(static_cast<int32_t>(c.LocalPlayerId())), kNetSlots);
  EXPECT_EQ(RaceDataReads(), reads);
}

TEST_F(LinkedCabinets, HostilePeerFieldsAreDroppedWithoutEffect) {
  FormLobby(2);
  NetGame& host = *M(0).net;
  NetGame& client = *M(1).net;
  DPID hostId = host.LocalPlayerId();
  DPID clientId = client.LocalPlayerId();
  // The host's answers, forged: a race snapshot with circuit 1000, a slot
  // table naming slot 7, settings that are too short; and a client's player
  // record naming another slot.
  uint8_t snapshot[128] = {};
  LmWriteU32(snapshot + 4, 1000);
  uint8_t table[kSlotTableBytes] = {7, 0};
  std::vector<uint8_t> packed(8 + LzrwPackedBound(sizeof table));
  uint32_t packedLength = 0;
  LzrwCompress(table, sizeof table, packed.data() + 8, &packedLength);
  LmWriteU32(packed.data(), sizeof table);
  LmWriteU32(packed.data() + 4, packedLength);
  int32_t circuitBefore = gRaceSelection.circuit;
  uint8_t localSlotBefore = static_cast<uint8_t>(client.LocalSlot());
  ASSERT_TRUE(host.SendGame(NET_MSG_JOIN_ACCEPTED, clientId, snapshot, sizeof snapshot, true));
  ASSERT_GE(host.SendCompressed(NET_MSG_SLOT_TABLE, clientId, table, sizeof table), 0);
  uint8_t record[177] = {0};  // names slot 0, the host's
  std::strcpy(reinterpret_cast<char*>(record + 1), "9INTRUDER");
  ASSERT_TRUE(client.SendGame(NET_MSG_PLAYER_INFO, hostId, record, sizeof record, true));
  // A client forging the host's race start is not the host.
  uint8_t seed[4] = {};
  ASSERT_TRUE(client.SendGame(NET_MSG_PREPARE_RACE, hostId, seed, 4, true));
  Settle();
  EXPECT_EQ(gRaceSelection.circuit, circuitBefore);
  EXPECT_EQ(client.LocalSlot(), localSlotBefore);
  EXPECT_STREQ(M(0).db->GetPlayerSlot(0)->name, "1DRIVER 1");
  EXPECT_EQ(host.State(), NET_STATE_LOBBY);
  EXPECT_EQ(M(0).db->GetTrackLapRecord(1008), 0.0f);
}

// A player record the race cannot take is refused where it arrives: the
// host keeps the peer's slot as it was when a peer sends one, a client
// keeps its slot table when the host's carries one. The host's set-up then
// stays one its real client takes, and the three race in step.
TEST_F(LinkedCabinets, HostilePlayerRecordsAreRefusedAndTheRealClientRacesOn) {
  FormLobby(3);
  NetGame& host = *M(0).net;
  NetGame& peer = *M(2).net;
  // A record within its ranges is taken.
  M(2).db->SetLocalCarIndex(5);
  peer.StoreLocalRecord();
  peer.SendPlayerInfo();
  Settle();
  ASSERT_EQ(M(1).db->GetPlayerCarIndex(2), 5u);
  PlayerSlot good;
  M(0).db->GetPlayerProfile(2, &good);
  uint8_t record[1 + 176] = {2};
  GameDb::WritePlayerRecord(good, record + 1);
  struct Case {
    const char* name;
    size_t at;  // in the 176-byte record
    uint32_t value;
  } cases[] = {{"car 2147483647", 132, 2147483647u}, {"paint NaN", 96, 0x7FC00000u},
               {"paint 1.5", 108, 0x3FC00000u},      {"gun type 200", 136, 200},
               {"transmission 2", 137, 2},           {"race points 1,000,000", 172, 1000000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint8_t bad[sizeof record];
    std::memcpy(bad, record, sizeof bad);
    LmWriteU32(bad + 1 + k.at, k.value);
    // In the host's own slot table: the clients keep theirs.
    PlayerSlot hostile;
    GameDb::ReadPlayerRecord(bad + 1, &hostile);
    M(0).db->PutPlayerProfile(2, hostile);
    host.SendSlotTable();
    Settle();
    for (int m = 1; m < 3; ++m) EXPECT_EQ(M(m).db->GetPlayerSlot(2)->carIndex, 5u) << "machine " << m;
    M(0).db->PutPlayerProfile(2, good);
    // From the peer: the host keeps the slot's record.
    ASSERT_TRUE(peer.SendGame(NET_MSG_PLAYER_INFO, host.LocalPlayerId(), bad, sizeof bad, true));
    Settle();
    const PlayerSlot& held = *M(0).db->GetPlayerSlot(2);
    EXPECT_EQ(held.carIndex, 5u);
    EXPECT_EQ(held.gunType, 0);
    EXPECT_EQ(held.transmission, good.transmission);
    EXPECT_EQ(held.racePoints, good.racePoints);
    EXPECT_EQ(std::memcmp(&held.paint, &good.paint, sizeof good.paint), 0);
  }
  EXPECT_NE(Log().find("Network: player record of slot 2 refused: player car 2147483647; the slot keeps its "
                       "record\n"),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("Network: slot table dropped: slot 2 holds player gun type 200\n"), std::string::npos)
      << Log();
  // The host's set-up holds only records every client takes.
  Race(300);
  ExpectInSync({0, 1, 2}, 300);
  EXPECT_EQ(Log().find("refused: this cabinet leaves"), std::string::npos) << Log();
}

// The host's join answer and race set-up change a client's game: they are
// taken only as the host sends them, reliable, never from another kind of
// packet in the host's name, nor from inside a wrapped re-send.
TEST_F(LinkedCabinets, TheJoinAnswerAndTheRaceSetUpAreTakenOnlyFromReliablePackets) {
  FormLobby(2);
  NetGame& host = *M(0).net;
  NetGame& client = *M(1).net;
  const DPID clientId = client.LocalPlayerId();
  // The answer names circuit 3, the set-up circuit 2.
  uint8_t snapshot[gamedb_layout::kSnapshotBytes];
  gRaceSelection.circuit = 3;
  M(0).db->BuildRaceSnapshot(snapshot);
  gRaceSelection.circuit = 2;
  M(0).db->SetupRace("", uint32_t(gRaceSelection.GetTrackNumber()), 2);
  M(0).db->CaptureSession();
  std::vector<uint8_t> area = HostSetUp(*M(0).db);
  std::vector<uint8_t> setup(8 + LzrwPackedBound(uint32_t(area.size())));
  uint32_t packedLength = 0;
  LzrwCompress(area.data(), uint32_t(area.size()), setup.data() + 8, &packedLength);
  LmWriteU32(setup.data(), uint32_t(area.size()));
  LmWriteU32(setup.data() + 4, packedLength);
  setup.resize(8 + packedLength);
  const auto packet = [](uint8_t kind, uint8_t type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p = {kind, 0, 0, 0, 0, type, uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
  };
  const std::vector<uint8_t> answer(snapshot, snapshot + sizeof snapshot);
  struct Case {
    const char* name;
    uint8_t kind;
    bool wrapped, guaranteed;
  } cases[] = {{"sequenced", PACKET_SEQUENCED, false, false},
               {"sequenced, sent guaranteed", PACKET_SEQUENCED, false, true},
               {"unsequenced", PACKET_UNSEQUENCED, false, false},
               {"wrapped", PACKET_SEQUENCED, true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (const auto& [type, payload] : {std::pair{NET_MSG_JOIN_ACCEPTED, answer}, {NET_MSG_GAME_SETUP, setup}}) {
      gRaceSelection.circuit = 0;
      std::vector<uint8_t> p = packet(k.kind, uint8_t(type), payload);
      if (k.wrapped) p = packet(PACKET_SEQUENCED, NET_MSG_WRAPPED_RESEND, p);
      ASSERT_EQ(host.SendTo(clientId, p.data(), uint32_t(p.size()), k.guaranteed ? kNetplaySendGuaranteed : 0), 0);
      Settle();
      EXPECT_EQ(gRaceSelection.circuit, 0) << "message " << int(type);
    }
  }
  EXPECT_NE(Log().find("Network: join answer from player " + std::to_string(host.LocalPlayerId()) +
                       " of packet kind 3 dropped\n"),
            std::string::npos)
      << Log();
  // Sent as the host sends them, both are taken.
  ASSERT_TRUE(host.SendGame(NET_MSG_JOIN_ACCEPTED, clientId, snapshot, sizeof snapshot, true));
  Settle();
  EXPECT_EQ(gRaceSelection.circuit, 3);
  ASSERT_GE(host.SendCompressed(NET_MSG_GAME_SETUP, clientId, area.data(), uint32_t(area.size())), 0);
  Settle();
  EXPECT_EQ(gRaceSelection.circuit, 2);
}

TEST_F(LinkedCabinets, AClientRefusesARaceSetUpOnATrackItDoesNotHaveAndLeavesTheLinkedGame) {
  FormLobby(2);
  NetGame& host = *M(0).net;
  NetGame& client = *M(1).net;
  const DPID clientId = client.LocalPlayerId();
  gRaceSelection.circuit = 1;
  M(0).db->SetupRace("", uint32_t(gRaceSelection.GetTrackNumber()), 2);
  M(0).db->CaptureSession();
  std::vector<uint8_t> area = HostSetUp(*M(0).db);
  const uint32_t foreignTrack = 1000000;
  std::memcpy(area.data() + 2272 + 64, &foreignTrack, 4);
  gRaceSelection.circuit = 0;
  const uint32_t trackBefore = M(1).db->GetCurrentTrack();

  // The host sends the race start right behind its set-up.
  ASSERT_GE(host.SendCompressed(NET_MSG_GAME_SETUP, clientId, area.data(), uint32_t(area.size())), 0);
  uint8_t seed[4] = {};
  ASSERT_TRUE(host.SendGame(NET_MSG_PREPARE_RACE, clientId, seed, sizeof seed, true));
  Settle();
  EXPECT_NE(Log().find("Network: the host's race set-up is refused: this cabinet leaves the linked game\n"),
            std::string::npos)
      << Log();
  EXPECT_EQ(M(1).db->GetCurrentTrack(), trackBefore) << "nothing of the set-up is kept";
  EXPECT_EQ(gRaceSelection.circuit, 0);
  // The lobby and results pages leave as when the host has quit; the host
  // hears the cabinet leave and frees its slot.
  EXPECT_TRUE(client.HostQuit());
  EXPECT_FALSE(M(0).db->IsPlayerActive(1));
  // The race start starts no race here.
  EXPECT_EQ(client.State(), NET_STATE_LOBBY);
  EXPECT_NE(Log().find("Network: race start of a host this cabinet has left ignored\n"), std::string::npos)
      << Log();
}

// The computer cars' level and the difficulty of a linked race are the
// host's, whatever the client's own settings and its player's earlier races
// would choose: the client races at the level of the host's set-up, and
// refuses one no race of the host could have.
TEST_F(LinkedCabinets, AClientRacesAtTheLevelOfTheHostsSetUpAndRefusesOneOutOfRange) {
  struct Case {
    const char* name;
    int32_t level, difficulty;
    bool taken;
  } cases[] = {{"the host's level", 13, 6, true},
               {"level below 0", -1, 5, false},
               {"level above the highest", 19, 5, false},
               {"difficulty above 10", 5, 11, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A refusal leaves the linked game: each case has a lobby of its own.
    clock_.pumps.clear();
    machines_.clear();
    FormLobby(2);
    NetGame& host = *M(0).net;
    NetGame& client = *M(1).net;
    M(0).db->SetupRace("", uint32_t(gRaceSelection.GetTrackNumber()), 2);
    M(0).db->CaptureSession();
    // The machines of this process share one race selection: the client's
    // values are set apart from the host's before its set-up arrives.
    gRaceSelection.carAI = 7;
    gRaceSelection.difficulty = 7;
    const std::vector<uint8_t> setup = HostSetUp(*M(0).db, c.level, c.difficulty);
    ASSERT_GE(host.SendCompressed(NET_MSG_GAME_SETUP, client.LocalPlayerId(), setup.data(), uint32_t(setup.size())),
              0);
    Settle();
    const bool refused = Log().find("Network: race set-up refused: computer-car level " + std::to_string(c.level) +
                                    ", difficulty " + std::to_string(c.difficulty) + "\n") != std::string::npos;
    EXPECT_EQ(refused, !c.taken) << Log();
    EXPECT_EQ(gRaceSelection.carAI, c.taken ? c.level : 7);
    EXPECT_EQ(gRaceSelection.difficulty, c.taken ? c.difficulty : 7);
    EXPECT_EQ(client.HostQuit(), !c.taken);
  }
}

TEST_F(LinkedCabinets, ReliableSendsNeverWaitAndDuplicatesReachTheGameOnce) {
  FormLobby(2);
  NetGame& host = *M(0).net;
  NetGame& client = *M(1).net;
  // A reliable message to a machine that does not answer returns at once.
  M(1).polled = false;
  int sleeps = clock_.sleeps();
  ASSERT_TRUE(host.SendGame(NET_MSG_HOST_QUIT, client.LocalPlayerId(), nullptr, 0, true));
  EXPECT_EQ(clock_.sleeps(), sleeps);
  M(1).polled = true;
  Settle();
  EXPECT_TRUE(client.HostQuit());
  // The same reliable packet twice (its reason word changed): handled once.
  uint8_t refusal[12] = {PACKET_RELIABLE, 0, 0, 0, 0, NET_MSG_JOIN_REFUSED, 4, 0, 2, 0, 0, 0};
  LmWriteU32(refusal + 1, 90000);
  ASSERT_EQ(host.SendTo(client.LocalPlayerId(), refusal, sizeof refusal, kNetplaySendGuaranteed),
            0);
  Settle();
  EXPECT_EQ(client.RefusalReason(), 2u);
  refusal[8] = 3;
  ASSERT_EQ(host.SendTo(client.LocalPlayerId(), refusal, sizeof refusal, kNetplaySendGuaranteed),
            0);
  Settle();
  EXPECT_EQ(client.RefusalReason(), 2u);
}

TEST_F(LinkedCabinets, SequencedMessagesAreDispatchedInOrderAndAllInOneUpdate) {
  FormLobby(2);
  NetGame& host = *M(0).net;
  NetGame& client = *M(1).net;
  host.SetState(NET_STATE_RACING);
  client.SetState(NET_STATE_RACING);
  // Batches numbered 0, 2, 1 from the client: the ring fills 0, 1, 2 once
  // all have arrived, in a single update.
  M(0).polled = false;
  clock_.pumps.clear();
  for (uint32_t n : {0u, 2u, 1u, 1u}) {
    uint8_t p[14] = {PACKET_SEQUENCED, 0, 0, 0, 0, NET_MSG_INPUT_BATCH, 6, 0, 1, 1,
                     static_cast<uint8_t>(n + 1), 0, 0, 0};
    LmWriteU32(p + 1, n);
    ASSERT_EQ(client.SendTo(host.LocalPlayerId(), p, sizeof p, 0), 0);
  }
  uint32_t write = host.Block(1).writeIndex;
  host.Poll(true);
  EXPECT_EQ(host.Block(1).writeIndex, (write + 3) % kNetRingEntries);
  for (uint32_t k = 0; k < 3; ++k)
    EXPECT_EQ(host.Block(1).ring[(write + k) % kNetRingEntries].bytes[1], k + 1) << k;
  EXPECT_EQ(host.ReceivedStore().Count(), 0);
}

TEST_F(LinkedCabinets, AFullReceivedStoreKeepsWhatItHolds) {
  FormLobby(2);
  NetGame& host = *M(0).net;
  NetGame& client = *M(1).net;
  host.SetState(NET_STATE_RACING);
  clock_.pumps.clear();
  // Numbers 1..35 behind a missing 0 fill the store; none is overwritten,
  // and once 0 comes the 30 kept go through in order.
  for (uint32_t n = 1; n <= 35; ++n) {
    uint8_t p[14] = {PACKET_SEQUENCED, 0, 0, 0, 0, NET_MSG_INPUT_BATCH, 6, 0, 1, 1,
                     static_cast<uint8_t>(n), 0, 0, 0};
    LmWriteU32(p + 1, n);
    ASSERT_EQ(client.SendTo(host.LocalPlayerId(), p, sizeof p, 0), 0);
  }
  host.Poll(true);
  EXPECT_EQ(host.ReceivedStore().Count(), host.ReceivedStore().Capacity());
  uint8_t first[14] = {PACKET_SEQUENCED, 0, 0, 0, 0, NET_MSG_INPUT_BATCH, 6, 0, 1, 1, 100, 0, 0, 0};
  uint32_t write = host.Block(1).writeIndex;
  ASSERT_EQ(client.SendTo(host.LocalPlayerId(), first, sizeof first, 0), 0);
  host.Poll(true);
  EXPECT_EQ(host.Block(1).sequence, 31u);
  EXPECT_EQ(host.Block(1).ring[write].bytes[1], 100);
  for (uint32_t k = 1; k <= 30; ++k)
    ASSERT_EQ(host.Block(1).ring[(write + k) % kNetRingEntries].bytes[1], k) << k;
}

TEST_F(LinkedCabinets, GameMessagesArePaddedToTheMinimumPayload) {
  FormLobby(2);
  NetGame& client = *M(1).net;
  client.Settings().AntiNiggle = 32;
  M(0).polled = false;
  clock_.pumps.clear();
  uint8_t code[4] = {1, 2, 3, 4};
  ASSERT_TRUE(client.SendGame(NET_MSG_CLIENT_LEAVE, M(0).net->LocalPlayerId(), code, 4, false));
  const LmPacket* sent = client.SentStore().Slot(client.SentStore().LastWritten());
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->PayloadLength(), 32);
  EXPECT_EQ(std::memcmp(sent->Payload(), code, 4), 0);
  EXPECT_EQ(sent->Payload()[31], 0);
}

TEST_F(LinkedCabinets, ABatchMovesButtonEventsToItsFirstFrame) {
  FormLobby(2);
  NetGame& host = *M(0).net;
  NetGame& client = *M(1).net;
  for (NetGame* n : {&host, &client}) {
    n->Settings().Ratio = 3;
    n->SetState(NET_STATE_RACING);
  }
  // Three frames: steering 0.2, 0.4, 0.6; the third presses an event button
  // (bit 10) and accelerates (bit 1).
  const NetInputFrame frames[3] = {{0, 0.2f, 0}, {0, 0.4f, 0}, {0x402, 0.6f, 0}};
  for (const NetInputFrame& f : frames) {
    client.CaptureLocalInput(f);
    client.FrameEndStep();
  }
  Settle();
  uint32_t w = (host.Block(1).writeIndex + kNetRingEntries - 3) % kNetRingEntries;
  auto bits = [&](uint32_t k) { return DecodeInput(host.Block(1).ring[(w + k) % kNetRingEntries]); };
  EXPECT_EQ(bits(0).commands & 0x400, 0x400u);
  EXPECT_EQ(bits(2).commands & 0x400, 0u);
  // Steering and pedals are averaged over each frame and the next.
  EXPECT_NEAR(bits(0).axisA, 0.3f, 0.02f);
  EXPECT_NEAR(bits(1).axisA, 0.5f, 0.02f);
  EXPECT_NEAR(bits(2).axisA, 0.6f, 0.02f);
  EXPECT_EQ(bits(0).commands & 2, 0u);
  EXPECT_EQ(bits(1).commands & 2, 2u);
  EXPECT_EQ(bits(2).commands & 2, 2u);
}

// Strangers at each stage of the game's admission, up to and past its
// slots: players that ask to join again and again with another build's
// stamp, players that take a slot and send nothing more, players that take
// a slot, say they are ready and then answer nothing. Their machines
// acknowledge what comes, as machines of the session. The host's lobby
// finds that they take no part, a cabinet that comes after them takes a
// slot, the two race in step to the end (strangers left in a slot do not
// hold up the race start), and the host names each refusal once.
TEST_F(LinkedCabinets, StrangersAtEachStageOfTheJoinLeaveRoomForACabinet) {
  enum Stage { kStamp, kSlot, kReady };
  struct Case {
    const char* name;
    int strangers;
    Stage stage;
  } cases[] = {{"another build's stamp", 3, kStamp}, {"a slot and nothing more", 5, kSlot},
               {"ready, then nothing", 3, kReady}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    clock_.pumps.clear();
    machines_.clear();
    const size_t logged = Log().size();
    FormLobby(1);
    const DPID host = M(0).net->LocalPlayerId();
    for (int i = 1; i <= k.strangers; ++i) {
      RigMachine& machine = AddMachine();
      NetGame& stranger = *machine.net;
      const bool joined = stranger.EnumGameSessions() == 0 && stranger.JoinGame(0) && stranger.CreateLocalPlayer();
      machine.transportOnly = !joined;
      if (!joined) continue;
      if (k.stage == kStamp) {
        uint8_t request[kJoinRequestBytes] = {};
        for (int n = 0; n < 20; ++n)
          ASSERT_TRUE(stranger.SendGame(NET_MSG_JOIN_REQUEST, host, request, sizeof request, true));
      } else {
        ASSERT_TRUE(stranger.SendJoinRequest());
      }
      Settle();
      if (k.stage == kReady && stranger.JoinState() == kJoinAccepted) {
        M(i).db->SetLocalReady(true);
        stranger.StoreLocalRecord();
        stranger.SendPlayerInfo();
        Settle();
      }
      machine.transportOnly = true;
    }
    Lobby(12000);
    RigMachine& cabinet = AddMachine();
    const int c = int(machines_.size()) - 1;
    ASSERT_EQ(cabinet.net->EnumGameSessions(), 0);
    ASSERT_TRUE(cabinet.net->JoinGame(0));
    ASSERT_TRUE(cabinet.net->CreateLocalPlayer());
    ASSERT_TRUE(cabinet.net->SendJoinRequest());
    Settle();
    ASSERT_EQ(cabinet.net->JoinState(), kJoinAccepted) << Log();
    cabinet.net->StoreLocalRecord();
    cabinet.net->SendPlayerInfo();
    Settle();
    Race(300);
    ExpectInSync({0, c}, 300);
    const std::string log = Log().substr(logged);
    auto lines = [&log](const std::string& what) {
      int n = 0;
      for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
      return n;
    };
    if (k.stage == kStamp) {
      for (int i = 1; i <= k.strangers; ++i)
        EXPECT_EQ(
            lines("Network: join of player " + std::to_string(M(i).net->LocalPlayerId()) + " refused (reason 1)\n"), 1)
            << log;
    } else {
      // Each stranger that took a slot leaves it, named once.
      const char* why = k.stage == kSlot ? "has sent no record since it joined" : "answers nothing";
      for (int s = 1; s < kNetSlots; ++s)
        EXPECT_EQ(lines("Network: player slot " + std::to_string(s) + " " + why), 1) << log;
    }
  }
}

// Two strangers take slots: one never says it is ready, the other says so
// and then answers nothing (not even the race set-up). A cabinet joins after
// them and is ready. As the host's player starts the race, the one not
// ready takes no part and leaves, the silent one is dropped once the set-up
// has gone unacknowledged, and the two cabinets race in step (rather than
// the start failing for want of either).
TEST_F(LinkedCabinets, StrangersNotReadyOrSilentAsTheRaceStartsLeaveItToTheCabinets) {
  FormLobby(1);
  int32_t slots[2] = {};
  for (int i = 0; i < 2; ++i) {
    RigMachine& machine = AddMachine();
    NetGame& stranger = *machine.net;
    ASSERT_EQ(stranger.EnumGameSessions(), 0);
    ASSERT_TRUE(stranger.JoinGame(0) && stranger.CreateLocalPlayer() && stranger.SendJoinRequest());
    Settle();
    ASSERT_EQ(stranger.JoinState(), kJoinAccepted);
    slots[i] = stranger.LocalSlot();
    if (i == 1) {
      machine.db->SetLocalReady(true);
      stranger.StoreLocalRecord();
      stranger.SendPlayerInfo();
      Settle();
    }
    machine.transportOnly = true;
  }
  RigMachine& cabinet = AddMachine();
  ASSERT_EQ(cabinet.net->EnumGameSessions(), 0);
  ASSERT_TRUE(cabinet.net->JoinGame(0) && cabinet.net->CreateLocalPlayer() && cabinet.net->SendJoinRequest());
  Settle();
  ASSERT_EQ(cabinet.net->JoinState(), kJoinAccepted);
  cabinet.db->SetLocalReady(true);
  cabinet.net->StoreLocalRecord();
  cabinet.net->SendPlayerInfo();
  Settle();
  M(0).db->SetLocalReady(true);
  EXPECT_EQ(M(0).db->CountActivePlayers(), 4);
  EXPECT_FALSE(M(0).db->AreActivePlayersReady());
  M(0).net->LeaveOutPlayersNotReady();
  EXPECT_EQ(M(0).db->CountActivePlayers(), 3);
  EXPECT_TRUE(M(0).db->AreActivePlayersReady());
  EXPECT_NE(Log().find("Network: player slot " + std::to_string(slots[0]) + " is not ready as the race starts"),
            std::string::npos)
      << Log();
  Race(300);
  ExpectInSync({0, 3}, 300);
  // The silent one is lost by the race start's keep-alive (or at the end of
  // its wait, had it answered pings): the race goes on without it.
  EXPECT_NE(Log().find("Network: player slot " + std::to_string(slots[1]) + " leaves (code 7)\n"), std::string::npos)
      << Log();
}

// --- whole races ---

TEST_F(LinkedCabinets, TwoMachinesRaceInStep) {
  FormLobby(2);
  Race(300);
  ExpectInSync({0, 1}, 300);
  NetInputFrame f{};
  EXPECT_FALSE(M(0).net->GetPlayerInput(7, &f));  // one range of slots: 0..3
  EXPECT_FALSE(M(0).net->GetPlayerInput(-1, &f));
  EXPECT_EQ(sLoadingPages, 1);
  EXPECT_EQ(sHostsLost, 0);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(M(i).net->State(), NET_STATE_FINISHED);
}

// Tuning values of 0 in the host's registry are held where a race runs: the
// host drops nobody at the first racing frame, and the client holds what the
// host sends it to the same ranges.
TEST_F(LinkedCabinets, TuningValuesOfZeroStillRaceInStep) {
  TempFolder home;
  ASSERT_TRUE(RegistryOpenStore(home.path()));
  ASSERT_TRUE(RegistryCreateKey(kRegistryLocalMachine, kNetSettingsKey));
  const uint8_t zero[4] = {};
  for (const char* name : {"Ratio", "Lead", "Timeout", "Retries", "KeepAliveTimeOut", "KeepAliveRetries",
                           "ClientSkipThresh", "UseAuto"})
    ASSERT_TRUE(RegistrySetValue(kRegistryLocalMachine, kNetSettingsKey, name, kRegDword, zero, 4));
  FormLobby(2);
  Race(300);
  ExpectInSync({0, 1}, 300);
  EXPECT_EQ(Log().find(" lost after "), std::string::npos) << Log();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(M(i).net->Settings().Retries, 8u);
    EXPECT_EQ(M(i).net->Settings().KeepAliveRetries, 2u);
  }
  ASSERT_TRUE(RegistryOpenStore(home.path() + "/empty"));
}

TEST_F(LinkedCabinets, FourMachinesStayInSyncOverABadNetwork) {
  FormLobby(4);
  network_.SetFaults({20, 10, 20, 0});
  int turns = Race(400);
  ExpectInSync({0, 1, 2, 3}, 400);
  EXPECT_EQ(sHostsLost, 0);
  // The recent batches and groups sent again with every new one, and a
  // waiting machine asking early for what it misses, make good most losses
  // at once: the race does not stall for a time-out (13 turns) every few
  // frames. The same race without faults takes 432 turns.
  EXPECT_LT(turns, 800);  // 4791 turns when only the time-outs recover
}

TEST_F(LinkedCabinets, APeerThatQuitsIsDroppedAndTheOthersRaceOn) {
  struct Case {
    const char* name;
    bool leaves;  // tells the host; otherwise it just stops
    uint32_t frame;  // of its race, when it goes
    const char* logged;
  } cases[] = {{"leaves", true, 120, "Network: player slot 2 leaves (code 0)\n"},
               {"goes silent", false, 120, "Network: player slot 2 leaves (code 7)\n"},
               // After the race set-up, before the racing: the others have the
               // player in their set-up, so it leaves every race at one frame.
               {"leaves at the race start", true, 0, "Network: player slot 2 leaves (code 0)\n"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    clock_.pumps.clear();
    machines_.clear();
    FormLobby(3);
    uint32_t goneAt = 0, droppedAt = 0;
    Race(400, 40000, [&](int turn) {
      if (M(2).polled && M(2).checks.size() == k.frame) {
        if (k.leaves) M(2).net->Leave(kLeaveQuit);
        M(2).polled = false;
        goneAt = platform::ClockTickMs();
      }
      if (!droppedAt && M(0).net->Block(2).quit) droppedAt = platform::ClockTickMs();
    });
    ExpectInSync({0, 1}, 400);
    for (uint32_t f = 0; f < k.frame; ++f) ASSERT_EQ(M(2).checks[f], M(0).checks[f]);
    EXPECT_EQ(M(0).db->GetPlayerState(2), 3u);
    EXPECT_EQ(M(1).db->GetPlayerState(2), 3u);
    EXPECT_EQ(M(0).db->IsPlayerActive(2), M(1).db->IsPlayerActive(2)) << "both race the same players";
    EXPECT_NE(sHud.find("User[2] 3DRIVER 3 quit!"), std::string::npos) << sHud;
    EXPECT_EQ(sHostsLost, 0);
    EXPECT_NE(Log().find(k.logged), std::string::npos) << Log();
    // A silent cabinet holds the others for about a second of racing.
    ASSERT_GT(droppedAt, 0u);
    EXPECT_LE(droppedAt - goneAt, 1100u);
  }
}

TEST_F(LinkedCabinets, APlayerWhoLeavesDuringAStartThatFailsIsNotWaitedForAtTheNextStart) {
  FormLobby(3);
  // While the host waits for the set-up to be acknowledged, client 1 leaves
  // and client 2, still on its results pages, takes no set-up: the start
  // fails and the host is back in the lobby.
  M(2).net->SetState(NET_STATE_FINISHED);
  bool left = false;
  clock_.pumps.insert(clock_.pumps.begin(), [&] {
    if (left || M(0).net->State() != NET_STATE_STARTING) return;
    left = true;
    M(1).net->Leave(kLeaveQuit);
  });
  EXPECT_FALSE(M(0).net->StartRace());
  ASSERT_TRUE(left);
  EXPECT_EQ(M(0).net->State(), NET_STATE_LOBBY);
  EXPECT_NE(Log().find("Network: player slot 1 leaves (code 0)\n"), std::string::npos) << Log();
  const std::string failure = "Network: a player did not acknowledge the race set-up\n";
  const size_t failed = Log().find(failure);
  ASSERT_NE(failed, std::string::npos) << Log();
  // The gone player's slot is free again; the next start waits only for
  // client 2, now in the lobby, and its set-up names the players left.
  EXPECT_FALSE(M(0).db->IsPlayerActive(1));
  EXPECT_TRUE(M(0).db->IsPlayerActive(2));
  M(2).net->SetState(NET_STATE_LOBBY);
  EXPECT_TRUE(M(0).net->StartRace());
  EXPECT_EQ(Log().find(failure, failed + 1), std::string::npos) << Log();
  Settle();
  EXPECT_EQ(M(2).net->State(), NET_STATE_STARTING);
  EXPECT_FALSE(M(2).db->IsPlayerActive(1));
  EXPECT_EQ(M(2).db->CountActivePlayers(), 2);
}

TEST_F(LinkedCabinets, ACabinetStillLoadingWhenTheHostStartsRacingIsNotTakenForSilent) {
  FormLobby(2);
  // The client says it is ready, then takes 1.5 s to take its next turn:
  // the host's measuring ends without its answers and the host races some
  // 0.9 s before the client does.
  Race(300, 20000, [&](int turn) { M(1).every = turn < 150 ? 150 : 1; });
  ExpectInSync({0, 1}, 300);
  EXPECT_EQ(M(0).net->Block(1).quit, 0);
  EXPECT_EQ(Log().find("Network: player slot 1 lost"), std::string::npos) << Log();
}

TEST_F(LinkedCabinets, AClientWhoseFirstBatchIsLostWithItsCopiesRacesInStep) {
  FormLobby(2);
  // The client's first batch of the race (sequence 0), raw and wrapped in a
  // re-send, lost the first three times it is sent: it and both copies sent
  // with the next batches. The host can make no group without it and so
  // has none to ask for it in.
  const uint8_t raw[] = {3, 0, 0, 0, 0, NET_MSG_INPUT_BATCH};
  const uint8_t wrapped[] = {3, 0, 0, 0, 0, NET_MSG_WRAPPED_RESEND};
  int lost = 0;
  network_.SetLoss([&](const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    bool first = std::search(data, end, std::begin(raw), std::end(raw)) != end;
    for (const uint8_t* at = data; !first && (at = std::search(at, end, std::begin(wrapped), std::end(wrapped))) != end;
         ++at)
      first = end - at > 13 && at[8] == 3 && at[13] == NET_MSG_INPUT_BATCH;
    return first && lost < 3 && ++lost > 0;
  });
  Race(300);
  network_.SetLoss(nullptr);
  EXPECT_EQ(lost, 3);
  ExpectInSync({0, 1}, 300);
  EXPECT_EQ(M(0).net->Block(1).quit, 0);
  EXPECT_EQ(sHostsLost, 0);
  EXPECT_EQ(Log().find("Network: player slot"), std::string::npos) << Log();
}

TEST_F(LinkedCabinets, WhenTheHostIsLostEveryClientEndsItsRaceForItsResults) {
  struct Case {
    const char* name;
    bool leaves;  // the host quits the game; otherwise it is switched off
  } cases[] = {{"host quits", true}, {"host switched off", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    clock_.pumps.clear();
    machines_.clear();
    sRacesEnded = 0;
    FormLobby(3);
    uint32_t goneAt = 0, endedAt = 0;
    Race(400, 40000, [&](int turn) {
      if (M(0).polled && M(0).checks.size() == 120) {
        if (k.leaves) M(0).net->Leave(kLeaveQuit);
        M(0).polled = false;
        goneAt = platform::ClockTickMs();
      }
      if (!endedAt && sRacesEnded == 2) endedAt = platform::ClockTickMs();
    });
    for (int i = 1; i < 3; ++i) {
      SCOPED_TRACE("client " + std::to_string(i));
      // In step up to the loss; then the race ended there, the host taken
      // as having quit, so that the results follow and then leave.
      for (uint32_t f = 0; f < 120; ++f) ASSERT_EQ(M(i).checks[f], M(0).checks[f]);
      EXPECT_TRUE(M(i).net->HostQuit());
      EXPECT_EQ(M(i).net->State(), NET_STATE_FINISHED);
    }
    EXPECT_EQ(sRacesEnded, 2);
    EXPECT_EQ(sHostsLost, 0);  // not straight to the attract loop
    ASSERT_GT(endedAt, 0u);
    EXPECT_LE(endedAt - goneAt, 1600u);
  }
}

// A client on its race's start picture, its ready sent and the settings
// awaited, whose host is switched off: once its session has lost the host
// (its ready is never acknowledged), the race ends and the cabinet leaves
// with code 7, rather than standing until the keep-alive gives up.
TEST_F(LinkedCabinets, AClientWhoseHostIsLostBeforeTheRaceBeginsLeavesAtOnce) {
  FormLobby(2);
  uint32_t goneAt = 0, leftAt = 0;
  Race(60, 20000, [&](int turn) {
    if (turn == 0) {
      M(0).polled = false;
      goneAt = platform::ClockTickMs();
    }
    if (!leftAt && sHostsLost > 0) leftAt = platform::ClockTickMs();
  });
  EXPECT_EQ(sHostsLost, 1);
  EXPECT_TRUE(M(1).net->HostQuit());
  ASSERT_GT(leftAt, 0u);
  EXPECT_LE(leftAt - goneAt, 12000u);  // the keep-alive alone gives up after 40 s
  EXPECT_NE(Log().find("Network: the host was lost before the race began: this cabinet leaves the linked game "
                       "(code 7)\n"),
            std::string::npos)
      << Log();
}

// The host's race start waits for the players frame by frame: each frame
// of the wait is the game's (its picture drawn, its messages heard), and a
// stop request among them ends the wait; the race does not start.
TEST_F(LinkedCabinets, TheRaceStartWaitsFrameByFrameAndAStopEndsIt) {
  FormLobby(2);
  M(1).polled = false;  // the client has stopped answering
  static int frames = 0;
  frames = 0;
  NetServices services = NetGetServices();
  services.raceStartWaitFrame = [] {
    platform::ClockSleepMs(33);
    return ++frames == 5;
  };
  NetSetServices(services);
  EXPECT_FALSE(M(0).net->StartRace());
  EXPECT_EQ(frames, 5);
  EXPECT_EQ(M(0).net->State(), NET_STATE_LOBBY);
  EXPECT_NE(Log().find("Network: the game stops during the race start: no linked race starts\n"), std::string::npos)
      << Log();
}

// A client gone while the race loads holds no one for long: the race
// start's keep-alive loses it within seconds (the lobby's gives up only
// after 40 s), one the session has let go of leaves at once, and the
// others race.
TEST_F(LinkedCabinets, AClientLostBeforeTheRaceBeginsIsDroppedWithinSeconds) {
  for (bool leavesTheSession : {false, true}) {
    SCOPED_TRACE(leavesTheSession ? "gone from the session" : "silent");
    clock_.pumps.clear();
    machines_.clear();
    FormLobby(3);
    uint32_t goneAt = 0, droppedAt = 0;
    Race(60, 20000, [&](int turn) {
      if (turn == 0) {
        M(2).polled = false;
        goneAt = platform::ClockTickMs();
        if (leavesTheSession) M(0).net->DestroyPlayer(M(2).net->LocalPlayerId());
      }
      if (!droppedAt && M(0).net->Block(2).quit) droppedAt = platform::ClockTickMs();
    });
    ASSERT_GT(droppedAt, 0u) << Log();
    EXPECT_LE(droppedAt - goneAt, leavesTheSession ? 0u : 8000u) << Log();
    EXPECT_NE(Log().find("Network: player slot 2 leaves (code 7)\n"), std::string::npos) << Log();
    ExpectInSync({0, 1}, 60);
  }
}

TEST_F(LinkedCabinets, AClientTooSlowForTheHostIsWaitedForNotOverrun) {
  // The host plays empty input for a late client instead of waiting.
  TempFolder home;
  ASSERT_TRUE(RegistryOpenStore(home.path()));
  uint8_t zero[4] = {};
  ASSERT_TRUE(RegistryCreateKey(kRegistryLocalMachine, kNetSettingsKey));
  ASSERT_TRUE(RegistrySetValue(kRegistryLocalMachine, kNetSettingsKey, "ClientWait", kRegDword, zero, 4));
  FormLobby(3);
  M(2).every = 5;
  uint32_t mostSkipped = 0;
  Race(600, 40000, [&](int) { mostSkipped = std::max(mostSkipped, M(0).net->Block(2).skipCount); });
  EXPECT_EQ(M(0).net->Settings().ClientWait, 0);
  EXPECT_GT(mostSkipped, 0u);
  // However far behind the slow client falls, every frame it runs is the
  // one every other machine ran.
  ExpectInSync({0, 1}, 600);
  ASSERT_EQ(M(2).checks.size(), 600u);
  for (uint32_t f = 0; f < 600; ++f) ASSERT_EQ(M(2).checks[f], M(0).checks[f]) << "frame " << f;
  EXPECT_EQ(sHostsLost + sRacesEnded, 0);
}

}  // namespace
