// The network game's object: its construction, the front end's operations,
// the race's hooks, the states from the lobby to the race, and the
// operations the game calls on gNetGame.
#include "net/net_game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/gamedb.h"
#include "gamedata/gamedb_layout.h"
#include "gamedata/race_selection.h"
#include "kernel/mob.h"
#include "kernel/texts.h"
#include "math/random.h"
#include "net/net_game_parts.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"

using namespace net_game_parts;

// StartRace writes the shared area first and two more words straight after it at kSetupAreaBytes,
// so the two sizes must agree.
static_assert(kSetupAreaBytes == gamedb_layout::kSharedAreaBytes);

NetGame gNetGame;

namespace net_game_parts {

// Hooks into the rest of the game. Each one is tested before its call here, so the network game
// also runs with some of them unset.
NetServices gServices;

uint32_t Now() {
  uint32_t now = platform::ClockTickMs();
  return now ? now : 1;
}

void LogOnce(const char* what) { platform::LogMissingServiceOnce("network", what); }

}  // namespace net_game_parts

namespace {

constexpr uint32_t kSendPacketBytes = 10240;
constexpr uint32_t kStartWaitMs = 10000;
constexpr uint32_t kNetworkFramesPerSecond = 30;
constexpr uint32_t kMeasuredReplies = 30;
constexpr uint32_t kPingRounds = 30;
// Pings go out in the first 30 measuring steps; the wait for replies ends when pingRounds_ passes
// 60, whatever has come in by then.
constexpr uint32_t kMeasuringLimit = 60;
constexpr uint32_t kHostPlayerFlag = 0x100;
constexpr uint32_t kEnumAvailable = 0x1;

}  // namespace

void NetSetServices(const NetServices& services) { gServices = services; }
const NetServices& NetGetServices() { return gServices; }

// --- construction ---

NetGame::NetGame() : db_(&gGameDb) {
  threaded = 0;
  reliableSendFlags = platform::kNetplaySendGuaranteed;
  serial.baudRate = 115200;
  ackTracking = 1;
  ackRounds = 5;
  ackChecks = 10;
  ackCheckDelay = 100;
  sendPacket_.buffer.Reserve(kSendPacketBytes);
  sendPacket_.Reset();
  settings_.Defaults();
}

NetGame::~NetGame() = default;

// False on the host itself. The kLmNoPlayer test keeps a packet without a sender from matching
// while no host is known.
bool NetGame::FromHost(DPID from) const {
  return !IsHost() && from != kLmNoPlayer && from == HostPlayerId();
}

// The race set-up and the join answer change this cabinet's game. They are
// taken from the host only as it sends them, reliable: the transport vouches
// for a reliable packet's sender, and one of another kind could come from
// anyone on the network in the host's name.
bool NetGame::FromHostReliable(const LmPacket* packet, const char* what) {
  if (packet->Kind() == PACKET_RELIABLE && FromHost(packet->from)) return true;
  // The first drop is logged, then the 101st, the 201st and so on, so a stream of such packets
  // does not flood the log.
  if (droppedControl_++ % 100 == 0)
    platform::DebugPrintf("Network: %s from player %u of packet kind %u dropped\n", what, packet->from,
                          packet->Kind());
  return false;
}

// --- the front end's operations ---

bool NetGame::Init() {
  if (initialised_) return true;
  state_ = NET_STATE_OFF;
  if (EnumConnections()) return false;
  initialised_ = 1;
  return true;
}

void NetGame::SetTransport(int32_t transport) {
  if (transport >= 0 && transport < 5) transport_ = transport;
}

// Transport 0 has no provider and goes straight to the lobby; hosting, joining and creating the
// player treat it as success in the same way. For the others the transport number is the index
// into kProviders, and SetTransport ignores numbers outside 0 to 4.
bool NetGame::InitTransport() {
  if (transport_ == 0) {
    state_ = NET_STATE_LOBBY;
    return true;
  }
  static const platform::NetplayGuid* const kProviders[5] = {
      nullptr, &platform::kNetplayProviderTcpIp, &platform::kNetplayProviderIpx,
      &platform::kNetplayProviderModem, &platform::kNetplayProviderSerial};
  LmString* modemName = modem.names.At(static_cast<int32_t>(modem.selected));
  HRESULT hr = InitializeConnection(*kProviders[transport_], "", modem.phone.Text(),
                                    modemName ? modemName->Text() : "", &serial);
  if (hr < 0) {
    platform::DebugPrintf("Network: transport %d did not start (0x%08X)\n", transport_,
                          static_cast<uint32_t>(hr));
    return false;
  }
  state_ = NET_STATE_LOBBY;
  return true;
}

bool NetGame::HostGame() {
  hostQuit_ = 0;
  Db().SetAllPlayersReady(false);
  Db().SetLocalReady(false);
  if (transport_ == 0) return true;
  return HostSession(Db().GetLocalProfile()->name, kNetSlots, "",
                     platform::kNetplaySessionClientServer |
                         platform::kNetplaySessionDirectPlayProtocol,
                     0, 0, 0, 0) >= 0;
}

int32_t NetGame::EnumGameSessions() { return EnumSessions(kEnumAvailable, nullptr); }

bool NetGame::JoinGame(int32_t index) {
  hostQuit_ = 0;
  Db().SetAllPlayersReady(false);
  Db().SetLocalReady(false);
  if (transport_ == 0) return true;
  return JoinSession(index, "") >= 0;
}

bool NetGame::CreateLocalPlayer() {
  if (transport_ == 0) return true;
  DPID id = CreatePlayer("TYROVAST", Db().GetLocalProfile()->name,
                         IsHost() ? kHostPlayerFlag : 0);
  if (id == kLmNoPlayer) return false;
  Db().SetLocalNetId(static_cast<int32_t>(id));
  return true;
}

bool NetGame::SendJoinRequest() {
  // The state is set before the connection test, so it reads as requested even when nothing is
  // sent and the call returns false. Leave puts it back to none.
  joinState_ = kJoinRequested;
  if (!IsConnected()) return false;
  // The request is the local player record, then the build stamp, then one word from
  // CopyCarSection, each word low byte first.
  uint8_t request[kJoinRequestBytes];
  GameDb::WritePlayerRecord(*Db().GetLocalProfile(), request);
  uint32_t stamp[kBuildStampWords];
  BuildStamp(stamp, Db());
  for (uint32_t i = 0; i < kBuildStampWords; ++i)
    LmWriteU32(request + kPlayerRecordBytes + 4 * i, stamp[i]);
  LmWriteU32(request + kPlayerRecordBytes + 4 * kBuildStampWords, Db().CopyCarSection(nullptr));
  return SendGame(NET_MSG_JOIN_REQUEST, HostPlayerId(), request, sizeof request, true);
}

// Unlike ResetSlots, this also sets hostSlot_ back to 0 and leaves the network-game selection as
// it was.
void NetGame::ClearSlots() {
  Db().ResetAllPlayerSlots();
  Db().ActivateLocalPlayer();
  Db().CopyLocalProfileToPlayer(0);
  localSlot_ = 0;
  hostSlot_ = 0;
}

void NetGame::ResetSlots() {
  Db().ResetAllPlayerSlots();
  Db().ActivateLocalPlayer();
  Db().CopyLocalProfileToPlayer(0);
  localSlot_ = 0;
  gRaceSelection.SetNetworkGame(false);
}

void NetGame::StoreLocalRecord() { Db().CopyLocalProfileToPlayer(localSlot_); }

// slot matters only on the host, which marks it in the database and sends everyone the whole
// table. A client ignores it and sends the host its own record.
void NetGame::SetPlayerFlag(int32_t slot, bool ready) {
  Db().SetLocalReady(ready);
  if (IsHost()) {
    if (slot >= 0 && slot < kNetSlots) Db().SetPlayerReady(slot, ready);
    SendSlotTable();
  } else {
    SendPlayerInfo();
  }
}

void NetGame::SendPlayerInfo() {
  if (IsHost() || !IsConnected()) return;
  uint8_t info[1 + kPlayerRecordBytes];
  info[0] = static_cast<uint8_t>(localSlot_);
  GameDb::WritePlayerRecord(*Db().GetLocalProfile(), info + 1);
  SendGame(NET_MSG_PLAYER_INFO, HostPlayerId(), info, sizeof info, true);
}

void NetGame::SendSlotTable() {
  if (!IsHost()) return;
  // Slots whose player is no longer in the session are freed first, so the table built below does
  // not name them.
  for (int s = 0; s < kNetSlots; ++s)
    if (s != localSlot_ && !FindPlayer(static_cast<DPID>(Db().GetPlayerNetId(s))))
      Db().ResetPlayerSlot(s);
  Db().CopyLocalProfileToPlayer(localSlot_);
  uint8_t table[kSlotTableBytes];
  table[1] = static_cast<uint8_t>(localSlot_);
  for (int s = 0; s < kNetSlots; ++s)
    GameDb::WritePlayerRecord(*Db().GetPlayerSlot(s), table + 2 + s * kPlayerRecordBytes);
  for (int s = 0; s < kNetSlots; ++s) {
    if (s == localSlot_ || !Db().IsPlayerActive(s)) continue;
    // Byte 0 tells each receiver its own slot, so it is rewritten before every send; byte 1, the
    // host's slot, and the records from byte 2 on are the same for all.
    table[0] = static_cast<uint8_t>(s);
    SendCompressed(NET_MSG_SLOT_TABLE, static_cast<DPID>(Db().GetPlayerNetId(s)), table,
                   sizeof table);
  }
  OnPlayersChanged();
}

// Takes the linked game from the lobby towards the race on the host: sends the set-up, asks the
// players to prepare, and waits up to ten seconds for their answers. True means that every player
// still taking part has answered, with the state left at starting for OnRaceStart to move on. A
// client gets false at once.
bool NetGame::StartRace() {
  if (!IsHost()) {
    state_ = NET_STATE_LOBBY;
    return false;
  }
  SetRandSeed(0);
  SetJoinable(false);
  state_ = NET_STATE_STARTING;
  KeepAliveForStart(true);
  // The set-up names every player in the slots now; one dropped from now on
  // is marked quit until the race tells every machine.
  for (auto& b : blocks_) b.quit = 0;
  Db().CaptureSession();
  std::vector<uint8_t> setup(kSetupBytes);
  gamedb_layout::WriteSharedArea(Db(), setup.data());
  LmWriteU32(setup.data() + kSetupAreaBytes, static_cast<uint32_t>(gRaceSelection.carAI));
  LmWriteU32(setup.data() + kSetupAreaBytes + 4, static_cast<uint32_t>(gRaceSelection.difficulty));
  SendCompressed(NET_MSG_GAME_SETUP, 0, setup.data(), kSetupBytes);
  // Cleared before the request goes out, so an answer from an earlier round cannot count for this
  // one.
  for (auto& b : blocks_) b.ready = 0;
  uint8_t seed[4] = {};
  if (!IsConnected() || !SendGame(NET_MSG_PREPARE_RACE, 0, seed, sizeof seed, true)) {
    state_ = NET_STATE_LOBBY;
    return false;
  }
  // Looks only at active players on other machines that have not quit. When all of them have quit,
  // nothing is missing and the start succeeds without them.
  auto missing = [this] {
    for (int s = 0; s < kNetSlots; ++s)
      if (s != localSlot_ && Db().IsPlayerActive(s) && !blocks_[s].quit && !blocks_[s].ready)
        return true;
    return false;
  };
  platform::DebugOutput("Network: the race start waits for every player to take the set-up\n");
  uint32_t start = platform::ClockTickMs();
  bool stopping = false;
  while (missing() && platform::ClockTickMs() - start < kStartWaitMs) {
    if (gRaceSelection.IsNetworkGame()) {
      // Answers are taken in through these calls: PumpReceive and Update handle the messages and
      // the keep-alive while the loop waits. FrameEndStep returns at once unless the state is
      // racing.
      PumpReceive();
      Update(false);
      FrameEndStep();
    }
    if (gServices.hudClearMessage) gServices.hudClearMessage();
    // The cabinet keeps its picture and hears a stop request while it
    // waits: a stop ends the wait, and the race does not start.
    if (!gServices.raceStartWaitFrame) {
      Sleep(1);
    } else if (gServices.raceStartWaitFrame()) {
      stopping = true;
      break;
    }
  }
  if (stopping) {
    platform::DebugOutput("Network: the game stops during the race start: no linked race starts\n");
    for (auto& b : blocks_) b.ready = 0;
    state_ = NET_STATE_LOBBY;
    KeepAliveForStart(false);
    return false;
  }
  // A player that has not acknowledged the set-up by now takes no part:
  // the others race without it, as with one dropped during the wait.
  bool acknowledged = false;
  // One answer is enough to drop the silent players. With slot 1 ready and slot 2 silent, slot 2
  // goes and slot 1 races; with both silent nobody is dropped here and the start is given up.
  for (int s = 0; s < kNetSlots; ++s)
    if (s != localSlot_ && Db().IsPlayerActive(s) && !blocks_[s].quit && blocks_[s].ready) acknowledged = true;
  for (int s = 0; acknowledged && s < kNetSlots; ++s)
    if (s != localSlot_ && Db().IsPlayerActive(s) && !blocks_[s].quit && !blocks_[s].ready) {
      platform::DebugPrintf(
          "Network: player slot %d did not acknowledge the race set-up: the race goes on without it\n", s);
      DropPlayer(s, kLeaveTimeout);
    }
  bool ok = !missing();
  // WaitReadyStep waits on these same flags, so the answers to the set-up must not be left
  // standing for it.
  for (auto& b : blocks_) b.ready = 0;
  if (!ok) {
    platform::DebugPrintf("Network: a player did not acknowledge the race set-up\n");
    state_ = NET_STATE_LOBBY;
    KeepAliveForStart(false);
    // A player dropped during the wait kept its slot for the race that now
    // does not run: back in the lobby the slot is free again, or the next
    // start would wait for a player who is gone.
    for (int s = 0; s < kNetSlots; ++s)
      if (s != localSlot_ && blocks_[s].quit) Db().ResetPlayerSlot(s);
    SendSlotTable();
  }
  return ok;
}

void NetGame::ResetForRace() {
  if (!IsHost()) return;
  hostQuit_ = 0;
  Db().SetAllPlayersReady(false);
  Db().SetLocalReady(false);
  for (auto& b : blocks_) b.ready = 0;
  SendSlotTable();
  SetJoinable(true);
}

// The message has to go out before Close ends the session. The result tells only how that send
// went; closing and shutting down follow either way. A client whose host has already quit sends
// nothing and gets false, while without a connection the result is true.
bool NetGame::Leave(int32_t leaveCode) {
  bool result = true;
  if (IsConnected()) {
    if (IsHost()) {
      result = SendGame(NET_MSG_HOST_QUIT, 0, nullptr, 0, true);
    } else if (!hostQuit_) {
      result = SendClientLeave(leaveCode);
    } else {
      result = false;
    }
  }
  if (transport_ != 0) Close();
  Shutdown();
  state_ = NET_STATE_OFF;
  // A join asked for is no longer waited for.
  joinState_ = kJoinNone;
  return result;
}

bool NetGame::SendClientLeave(int32_t leaveCode) {
  uint8_t code[4];
  LmWriteU32(code, static_cast<uint32_t>(leaveCode));
  return SendGame(NET_MSG_CLIENT_LEAVE, HostPlayerId(), code, sizeof code, false);
}

void NetGame::CloseSession() {
  if (transport_ != 0) Close();
}

// Closes the session but keeps the list of sessions found. The descriptions are copied out first
// and the entries rebuilt from them in the same order, so an index into the list still names the
// same session.
void NetGame::CloseForNextGame() {
  std::vector<platform::NetplaySessionDesc> found;
  for (int32_t i = 0; i < sessions_.Count(); ++i) found.push_back(sessions_.At(i)->desc);
  CloseSession();
  sessions_.Clear();
  for (const platform::NetplaySessionDesc& desc : found) {
    auto entry = std::make_unique<LmSessionEntry>();
    entry->name.Assign(desc.name.c_str());
    entry->desc = desc;
    sessions_.Add(std::move(entry));
  }
}

void NetGame::ShutdownGame() {
  Shutdown();
  state_ = NET_STATE_OFF;
}

void NetGame::SetJoinable(bool allowed) {
  if (transport_ == 0 || !IsHost()) return;
  platform::NetplaySessionDesc desc = description_.desc;
  if (allowed)
    desc.flags &= ~platform::kNetplaySessionJoinDisabled;
  else
    desc.flags |= platform::kNetplaySessionJoinDisabled;
  SetSessionDesc(desc);
}

// --- the race's hooks ---

void NetGame::OnRaceStart() {
  raceOver_ = false;
  // A client comes here from the lobby, the host from starting. Any other state stays as it is, so
  // a race under way is not thrown back to waiting.
  if (state_ == NET_STATE_LOBBY || state_ == NET_STATE_STARTING) state_ = NET_STATE_WAIT_READY;
}

void NetGame::OnRaceFinished() {
  if (!gRaceSelection.IsNetworkGame()) return;
  state_ = NET_STATE_FINISHED;
  if (gServices.clearPlayerControlTypes)
    gServices.clearPlayerControlTypes();
  else
    LogOnce("clear player control types");
}

bool NetGame::GetPlayerInput(int32_t slot, NetInputFrame* out) {
  if (slot < 0 || slot >= kNetSlots) {
    static bool logged = false;
    if (!logged) platform::DebugPrintf("Network: input of player slot %d asked\n", slot);
    logged = true;
    return false;
  }
  // Without a connection the local player is driven directly by the input captured on this
  // machine. With one, even the local slot is read from frameInputs_, the same way as the others.
  if (!IsConnected() && slot == localSlot_) {
    *out = DecodeInput(localInput_);
    return true;
  }
  const InputRecord& r = frameInputs_[slot];
  if (Db().GetPlayerState(slot) != 2) return false;
  if (r.Type() == kInputControl) {
    *out = DecodeInput(r);
    return true;
  }
  if (r.Type() == kInputQuit) {
    ShowPlayerQuit(r.bytes[1], 0);
    // State 3 fails the test for state 2 above, so later calls stop there and the quit is shown
    // once.
    Db().SetPlayerState(slot, 3);
  }
  return false;
}

void NetGame::ShowPlayerQuit(int32_t slot, int32_t reason) {
  if (state_ != NET_STATE_RACING || slot < 0 || slot >= kNetSlots) return;
  const char* why = reason == 4 ? GetText(473) : reason == 5 ? GetText(474)
                  : reason == 7 ? GetText(475) : "";
  char text[128];
  std::snprintf(text, sizeof text, GetText(476), slot, Db().GetPlayerSlot(slot)->name, why);
  if (gServices.hudMessage)
    gServices.hudMessage(text);
  else
    LogOnce("HUD message");
}

void NetGame::CaptureLocalInput(const NetInputFrame& frame) { localInput_ = EncodeInput(frame); }

bool NetGame::Poll(bool pumpOnly) {
  PumpReceive();
  return Update(pumpOnly);
}

void NetGame::FrameEndStep() {
  if (state_ != NET_STATE_RACING) return;
  if (localInput_.Type() != kInputNone) {
    queue_[queueWrite_] = localInput_;
    queueUsed_[queueWrite_] = 1;
    queueWrite_ = (queueWrite_ + 1) % kNetQueueEntries;
  }
  localInput_.SetType(kInputNone);
  racingFrames_ += 1;
  frameCounter_ += 1;
  // With a Ratio of 2 the counter reaches 2 on every second racing frame, and only then is queued
  // input passed on.
  if (frameCounter_ >= settings_.Ratio) {
    frameCounter_ = 0;
    if (IsHost())
      QueueOwnInput();
    else
      SendBatch();
  }
}

// Each fold starts from the previous result, so the value depends on every frame's check and on
// their order, and a difference in one frame carries on into the later values.
void NetGame::FoldRaceCheck(uint32_t check) {
  uint8_t bytes[4];
  std::memcpy(bytes, &check, 4);
  checkChain_ = Fnv1a(bytes, sizeof bytes, checkChain_);
}

void NetGame::RaceEnd() {
  for (int32_t i = 0; i < sentStore_.Capacity(); ++i) {
    LmPacket* p = sentStore_.Slot(i);
    // Capacity() is the configured number even while the store is empty, and Slot() then gives
    // null; testing IsUsed first keeps p from being dereferenced.
    if (sentStore_.IsUsed(i) && !p->released && p->Kind() == PACKET_SEQUENCED)
      sentStore_.Release(p);
  }
  // Clear frees the kept packets of every kind and changes the store's generation, so pointers
  // taken earlier must not be used again.
  sentStore_.Clear();
  for (int32_t i = 0; i < receivedStore_.Capacity(); ++i) {
    LmPacket* p = receivedStore_.Slot(i);
    if (receivedStore_.IsUsed(i) && !p->released && p->Kind() == PACKET_SEQUENCED)
      receivedStore_.Release(p);
  }
  uint32_t now = Now();
  for (int s = 0; s < kNetSlots; ++s) {
    blocks_[s].lastHeard = now;
    blocks_[s].spare = 0;
    frameInputs_[s].SetType(kInputNone);
  }
  std::fill(std::begin(queueUsed_), std::end(queueUsed_), 0);
  queueWrite_ = queueRead_ = 0;
  localInput_.SetType(kInputNone);
  frameCounter_ = 0;
  catchUpCountdown_ = 0;
}

// --- states ---

bool NetGame::Update(bool pumpOnly) {
  if (state_ != NET_STATE_MEASURING) DispatchReceived();
  if (pumpOnly) return true;
  if (IsHost() && state_ == NET_STATE_LOBBY) PingLobby();
  // A client on its race's start picture whose host is gone waits for
  // nothing more: its race ends there.
  if (!IsHost() && hostQuit_ && (state_ == NET_STATE_WAIT_READY || state_ == NET_STATE_CLIENT_READY)) LoseHost();
  bool result = false;
  switch (state_) {
    case NET_STATE_LOBBY:
    case NET_STATE_STARTING:
    case NET_STATE_FINISHED: result = true; break;
    case NET_STATE_WAIT_READY: result = WaitReadyStep(); break;
    case NET_STATE_CLIENT_READY: result = false; break;
    case NET_STATE_MEASURING: result = MeasuringStep(); break;
    case NET_STATE_RACING: result = RacingStep(); break;
    default: result = false; break;
  }
  LockReceive(true);
  LockReceive(false);
  KeepAlive();
  return result;
}

void NetGame::PingLobby() {
  const uint32_t now = Now();
  if (now - lobbyPingedAt_ < kLobbyPingMs) return;
  lobbyPingedAt_ = now;
  for (int s = 0; s < kNetSlots; ++s) {
    const DPID id = static_cast<DPID>(Db().GetPlayerNetId(s));
    const LmPlayer* player = FindPlayer(id);
    Admission& a = admitted_[s];
    // An admission record whose id is not that of the slot's present player is left alone.
    if (s == localSlot_ || !Db().IsPlayerActive(s) || !player || a.id != id) continue;
    // Anything heard since the last ping counts as an answer. The signed difference copes with a
    // wrapped tick: heard at 5000 after a ping at 4800 gives 200, an answer; heard at 4700 gives
    // -100, a silence.
    const bool answered = a.pings == 0 || static_cast<int32_t>(player->lastHeard - a.lastPingMs) >= 0;
    // Counts silences in a row: one answer sets it back to 0.
    a.unanswered = answered ? 0 : a.unanswered + 1;
    const char* why = !a.recordHeard && a.pings >= kGracePings ? "has sent no record since it joined"
                      : a.unanswered >= kSilentPings         ? "answers nothing"
                                                             : nullptr;
    if (why) {
      // It holds a slot that a cabinet could race in, and keeps the others
      // from starting: it leaves, and its place in the session is free.
      platform::DebugPrintf("Network: player slot %d %s: it takes no part and leaves the linked game\n", s, why);
      DropPlayer(s, kLeaveQuit);
      continue;
    }
    Ping(id, 0);
    a.pings += 1;
    a.lastPingMs = now;
  }
}

// Drops the players who are not ready only when at least one other player is; with none ready,
// everyone keeps their slot. Does nothing outside the host's lobby.
void NetGame::LeaveOutPlayersNotReady() {
  if (!IsHost() || state_ != NET_STATE_LOBBY) return;
  bool anyReady = false;
  for (int s = 0; s < kNetSlots; ++s)
    if (s != localSlot_ && Db().IsPlayerActive(s) && Db().IsPlayerReady(s)) anyReady = true;
  for (int s = 0; anyReady && s < kNetSlots; ++s)
    if (s != localSlot_ && Db().IsPlayerActive(s) && !Db().IsPlayerReady(s)) {
      platform::DebugPrintf("Network: player slot %d is not ready as the race starts: it takes no part and leaves "
                            "the linked game\n",
                            s);
      DropPlayer(s, kLeaveQuit);
    }
}

// Gives false on every path, so the frame is held until RacingStep takes over. The host waits for
// every other player, then measures the network, or starts at once with default settings when it
// is the only active player. A client reports once: moving to the client-ready state keeps it from
// sending again.
bool NetGame::WaitReadyStep() {
  if (IsHost()) {
    for (int s = 0; s < kNetSlots; ++s)
      if (s != localSlot_ && Db().IsPlayerActive(s) && !blocks_[s].quit && !blocks_[s].ready)
        return false;
    for (auto& b : blocks_) b.ready = 0;
    if (Db().CountActivePlayers() == 1) {
      settings_.Defaults();
      StartRacing();
    } else {
      pings_.entries.Clear();
      pingRounds_ = 0;
      state_ = NET_STATE_MEASURING;
    }
    return false;
  }
  if (IsConnected()) SendGame(NET_MSG_READY, HostPlayerId(), nullptr, 0, true);
  state_ = NET_STATE_CLIENT_READY;
  return false;
}

// Pings the players and starts the race once each has 30 replies or the limit is passed. The
// settings follow the slowest player: averages of 40 and 70 give a latency of 70. Players who quit
// are skipped, and with nobody left to measure the first step completes with latency 0.
bool NetGame::MeasuringStep() {
  if (pingRounds_ < kPingRounds) Ping(0, 0);
  bool complete = true;
  uint32_t latency = 0;
  for (int s = 0; s < kNetSlots; ++s) {
    if (s == localSlot_ || !Db().IsPlayerActive(s) || blocks_[s].quit) continue;
    const LmPingEntry* entry = FindPingEntry(static_cast<DPID>(Db().GetPlayerNetId(s)));
    if (!entry || entry->replies < kMeasuredReplies) complete = false;
    if (entry) latency = std::max(latency, entry->Average());
  }
  if (complete || pingRounds_ > kMeasuringLimit) {
    settings_.Defaults();
    settings_.UseAuto = 1;
    settings_.ReadRegistry();
    keepAliveTimeOut = settings_.KeepAliveTimeOut;
    keepAliveRetries = static_cast<int32_t>(settings_.KeepAliveRetries);
    // Set after Defaults and ReadRegistry so that neither can replace the measured value, and
    // before Clamp and AutoTune so that both work with it in place.
    settings_.latency = latency;
    settings_.Clamp();
    if (settings_.UseAuto) settings_.AutoTune(kNetworkFramesPerSecond);
    if (IsConnected()) {
      uint8_t record[kNetSettingsBytes];
      settings_.Write(record);
      SendGame(NET_MSG_SETTINGS, 0, record, sizeof record, true);
    }
    StartRacing();
  }
  pingRounds_ += 1;
  return false;
}

// Needs LeadFrames already set, as it becomes each block's write index. The ready flag survives
// the reset.
void NetGame::ResetBlocks() {
  for (auto& b : blocks_) {
    uint8_t ready = b.ready;
    // A player the host dropped since its race set-up went out stays quit,
    // so that the first merged group tells every machine.
    uint8_t quit = IsHost() ? b.quit : 0;
    b = NetPlayerBlock{};
    b.ready = ready;
    b.quit = quit;
    b.writeIndex = settings_.LeadFrames;
  }
}

void NetGame::KeepAliveForStart(bool starting) {
  // A cabinet on its way to the green light answers between the lines its
  // loader reads: a second without a word, four times over, and it is gone.
  constexpr uint32_t kStartKeepAliveMs = 1000;
  constexpr int32_t kStartKeepAliveRetries = 4;
  keepAliveTimeOut = starting ? kStartKeepAliveMs : settings_.KeepAliveTimeOut;
  keepAliveRetries = starting ? kStartKeepAliveRetries : static_cast<int32_t>(settings_.KeepAliveRetries);
}

void NetGame::StartRacing() {
  KeepAliveForStart(false);
  readIndex_ = 0;
  // With Lead 2 and Ratio 3 this gives 9: reading starts at 0 while merging and each block's
  // writing start at 9. It has to come before the next two lines, which use it.
  settings_.LeadFrames = (settings_.Lead + 1) * settings_.Ratio;
  mergeIndex_ = settings_.LeadFrames;
  ResetBlocks();
  racingFrames_ = 0;
  checkChain_ = 2166136261u;
  racingSince_ = Now();
  state_ = NET_STATE_RACING;
  if (gServices.selectRaceCamera)
    gServices.selectRaceCamera();
  else
    LogOnce("race camera");
  if (gServices.setRenderPassEnabled)
    gServices.setRenderPassEnabled(1, true);
  else
    LogOnce("render pass");
}

// --- the operations on gNetGame ---

namespace {
bool NetworkGame() { return gRaceSelection.IsNetworkGame(); }
}  // namespace

bool NetPoll(bool pumpOnly) {
  if (!NetworkGame() || !gNetGame.IsConnected()) return true;
  return gNetGame.Poll(pumpOnly);
}

void NetServeHeldFrames() {
  if (!NetworkGame() || !gNetGame.IsConnected()) return;
  const uint32_t state = gNetGame.State();
  // The full step runs only in the states where Update has no waiting or racing step to take, so
  // lobby pings and the keep-alive go on. In the other states messages are taken in and nothing
  // more, so held frames do not move the race on.
  gNetGame.Poll(!(state == NET_STATE_LOBBY || state == NET_STATE_STARTING || state == NET_STATE_FINISHED));
}

void NetFrameEnd() {
  if (!NetworkGame()) return;
  // Every machine of a race checks its world on every racing frame and logs,
  // every 60 frames, that frame's check and the fold of all checks so far:
  // both are the same on every machine while the race stays in step.
  constexpr uint32_t kCheckEvery = 60;
  // The check is folded before FrameEndStep raises the frame number, so the first one belongs to
  // frame 0 and the log lines fall on frames 0, 60, 120 and so on.
  if (gNetGame.State() == NET_STATE_RACING) {
    uint32_t check = 0;
    NetComputeSyncCheck(&check);
    gNetGame.FoldRaceCheck(check);
    if (gNetGame.RacingFrames() % kCheckEvery == 0)
      platform::DebugPrintf("Network: frame %u check %08X, every frame so far %08X\n", gNetGame.RacingFrames(), check,
                            gNetGame.RaceCheckChain());
  }
  gNetGame.FrameEndStep();
  if (gServices.hudClearMessage)
    gServices.hudClearMessage();
  else
    LogOnce("HUD clear message");
}

void NetCaptureLocalInput(const NetInputFrame& frame) { gNetGame.CaptureLocalInput(frame); }

void NetRaceEnd() {
  if (NetworkGame()) gNetGame.RaceEnd();
}

bool NetLeave(int32_t leaveCode) { return gNetGame.Leave(leaveCode); }
void NetResetSlots() { gNetGame.ResetSlots(); }
void NetClearSlots() { gNetGame.ClearSlots(); }
void NetStoreLocalRecord() { gNetGame.StoreLocalRecord(); }
void NetSetPlayerFlag(int32_t slot, bool ready) { gNetGame.SetPlayerFlag(slot, ready); }
void NetSetTransport(int32_t transport) { gNetGame.SetTransport(transport); }
bool NetInitTransport() { return gNetGame.InitTransport(); }
bool NetHostSession() { return gNetGame.HostGame(); }
int32_t NetEnumSessions() { return gNetGame.EnumGameSessions(); }
bool NetJoinSession(int32_t index) { return gNetGame.JoinGame(index); }
bool NetCreateLocalPlayer() { return gNetGame.CreateLocalPlayer(); }
bool NetSendJoinRequest() { return gNetGame.SendJoinRequest(); }
bool NetStartRace() { return gNetGame.StartRace(); }
void NetCloseSession() { gNetGame.CloseSession(); }
void NetShutdown() { gNetGame.ShutdownGame(); }

void NetOnRaceStart() {
  if (NetworkGame()) gNetGame.OnRaceStart();
}

int32_t NetGetLocalSlot() { return gNetGame.LocalSlot(); }
bool NetIsLocalSlot(int32_t slot) { return slot == gNetGame.LocalSlot(); }

void NetComputeSyncCheck(uint32_t* check) {
  if (!check) return;
  *check = 0;
  if (!NetworkGame()) return;
  uint32_t hash = 2166136261u;
  Mob* list = GetMobList();
  // The list is a ring: the walk starts after the head, ends on coming back to it, and leaves the
  // head itself out of the hash.
  for (Mob* m = list ? list->next : nullptr; m && m != list; m = m->next) {
    // A mob without a model carries a sound: the race camera's ear follows
    // each cabinet's own view, so none of them counts.
    if (m->model < 0) continue;
    uint8_t bytes[32];
    // Model, position and orientation go in byte for byte and in list order, with no tolerance: a
    // difference in the last bit, or in the order of two mobs, enters the hash.
    std::memcpy(bytes, &m->model, 4);
    std::memcpy(bytes + 4, m->position, 12);
    std::memcpy(bytes + 16, m->orientation, 16);
    hash = Fnv1a(bytes, sizeof bytes, hash);
  }
  // Two cabinets whose cars stand in the same places can still race apart:
  // a lap counted or a time run out on one only.
  uint8_t standing[kNetRaceStandingBytes];
  // The size the hook reports is clipped to the buffer, so the hash never reads past the end of
  // standing.
  if (gServices.raceStanding)
    hash = Fnv1a(standing, std::min(gServices.raceStanding(standing, sizeof standing), sizeof standing), hash);
  else
    LogOnce("race standing");
  *check = hash;
}
