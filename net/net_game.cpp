#include "net/net_game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gamedata/gamedb.h"
#include "gamedata/gamedb_layout.h"
#include "gamedata/race_selection.h"
#include "kernel/frame_timing.h"
#include "kernel/mob.h"
#include "kernel/texts.h"
#include "math/random.h"
#include "net/lib/lzrw1.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

NetGame gNetGame;

namespace {

constexpr uint32_t kRecordSizes[5] = {1, 5, 2, 1, 1};
constexpr uint32_t kPlayerRecordBytes = 176;
constexpr uint32_t kSetupBytes = 46056;
constexpr uint32_t kSnapshotBytes = 128;
constexpr uint32_t kSendPacketBytes = 10240;
constexpr uint32_t kStartWaitMs = 10000;
constexpr uint32_t kNetworkFramesPerSecond = 30;
constexpr uint32_t kMeasuredReplies = 30;
constexpr uint32_t kPingRounds = 30;
constexpr uint32_t kMeasuringLimit = 60;
constexpr uint32_t kBatchBytes = 1 + kNetQueueEntries * 5;
constexpr uint32_t kMergeBytes = 1 + kNetSlots * (2 + kNetQueueEntries * 5);
// A reliable send is tried this often before its caller hears of the failure.
constexpr int kReliableSendTries = 3;
// The program's version in the build stamp.
constexpr uint32_t kProgramVersion = 0x00010000;
constexpr uint32_t kHostPlayerFlag = 0x100;
constexpr uint32_t kEnumAvailable = 0x1;

NetServices gServices;

uint32_t Now() {
  uint32_t now = platform::ClockTickMs();
  return now ? now : 1;
}

void LogOnce(const char* what) {
  static std::set<std::string> logged;
  if (logged.insert(what).second)
    platform::DebugPrintf("Network: no %s hook is installed\n", what);
}

uint32_t Ring(uint32_t index) { return index % kNetRingEntries; }
uint32_t RingDistance(uint32_t to, uint32_t from) {
  return (to + kNetRingEntries - from % kNetRingEntries) % kNetRingEntries;
}

uint32_t Fnv1a(const uint8_t* bytes, size_t size, uint32_t hash = 2166136261u) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

int8_t AxisByte(float axis) {
  // NaN and values past full lock both travel as the nearest valid value.
  if (!(axis >= -1.0f)) axis = axis > 0.0f ? 1.0f : -1.0f;
  if (axis > 1.0f) axis = 1.0f;
  return static_cast<int8_t>(std::trunc(axis * 127.0f));
}

}  // namespace

uint32_t InputRecordSize(uint8_t type) { return type < 5 ? kRecordSizes[type] : 0; }

InputRecord EncodeInput(const NetInputFrame& frame) {
  InputRecord r;
  r.bytes[0] = kInputControl;
  r.bytes[1] = static_cast<uint8_t>(frame.commands);
  r.bytes[2] = static_cast<uint8_t>(frame.commands >> 8);
  r.bytes[3] = static_cast<uint8_t>(AxisByte(frame.axisA));
  r.bytes[4] = static_cast<uint8_t>(AxisByte(frame.axisB));
  return r;
}

NetInputFrame DecodeInput(const InputRecord& r) {
  constexpr float kScale = 0.007874016f;
  return {ReadU16(r.bytes + 1), static_cast<int8_t>(r.bytes[3]) * kScale,
          static_cast<int8_t>(r.bytes[4]) * kScale};
}

void BuildStamp(uint32_t out[kBuildStampWords], const GameDb& db) {
  std::vector<uint8_t> cars(static_cast<size_t>(kCarRecords) * 1128);
  db.CopyCarSection(cars.data());
  out[0] = 40;
  out[1] = 37;
  out[2] = 0;
  out[3] = 80;
  out[4] = kProgramVersion;
  out[5] = Fnv1a(cars.data(), cars.size());
  out[6] = kSetupBytes;
  out[7] = kPlayerRecordBytes;
  out[8] = kNetSettingsBytes;
  out[9] = kSlotTableBytes;
}

void NetSetServices(const NetServices& services) { gServices = services; }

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

bool NetGame::FromHost(DPID from) const {
  return !IsHost() && from != kLmNoPlayer && from == HostPlayerId();
}

// The race set-up and the join answer change this cabinet's game. They are
// taken from the host only as it sends them, reliable: the transport vouches
// for a reliable packet's sender, and one of another kind could come from
// anyone on the network in the host's name.
bool NetGame::FromHostReliable(const LmPacket* packet, const char* what) {
  if (packet->Kind() == PACKET_RELIABLE && FromHost(packet->from)) return true;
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
  joinState_ = kJoinRequested;
  if (!IsConnected()) return false;
  uint8_t request[kJoinRequestBytes];
  GameDb::WritePlayerRecord(*Db().GetLocalProfile(), request);
  uint32_t stamp[kBuildStampWords];
  BuildStamp(stamp, Db());
  for (uint32_t i = 0; i < kBuildStampWords; ++i)
    LmWriteU32(request + kPlayerRecordBytes + 4 * i, stamp[i]);
  LmWriteU32(request + kPlayerRecordBytes + 4 * kBuildStampWords, Db().CopyCarSection(nullptr));
  return SendGame(NET_MSG_JOIN_REQUEST, HostPlayerId(), request, sizeof request, true);
}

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
    table[0] = static_cast<uint8_t>(s);
    SendCompressed(NET_MSG_SLOT_TABLE, static_cast<DPID>(Db().GetPlayerNetId(s)), table,
                   sizeof table);
  }
  OnPlayersChanged();
}

bool NetGame::StartRace() {
  if (!IsHost()) {
    state_ = NET_STATE_LOBBY;
    return false;
  }
  SetRandSeed(0);
  SetJoinable(false);
  state_ = NET_STATE_STARTING;
  Db().CaptureSession();
  std::vector<uint8_t> setup(kSetupBytes);
  gamedb_layout::WriteSharedArea(Db(), setup.data());
  SendCompressed(NET_MSG_GAME_SETUP, 0, setup.data(), kSetupBytes);
  for (auto& b : blocks_) b.ready = 0;
  uint8_t seed[4] = {};
  if (!IsConnected() || !SendGame(NET_MSG_PREPARE_RACE, 0, seed, sizeof seed, true)) {
    state_ = NET_STATE_LOBBY;
    return false;
  }
  auto missing = [this] {
    for (int s = 0; s < kNetSlots; ++s)
      if (s != localSlot_ && Db().IsPlayerActive(s) && !blocks_[s].quit && !blocks_[s].ready)
        return true;
    return false;
  };
  uint32_t start = platform::ClockTickMs();
  while (missing() && platform::ClockTickMs() - start < kStartWaitMs) {
    if (gRaceSelection.IsNetworkGame()) {
      PumpReceive();
      Update(false);
      FrameEndStep();
    }
    if (gServices.hudClearMessage) gServices.hudClearMessage();
    Sleep(1);
  }
  bool ok = !missing();
  for (auto& b : blocks_) b.ready = 0;
  if (!ok) {
    platform::DebugPrintf("Network: a player did not acknowledge the race set-up\n");
    state_ = NET_STATE_LOBBY;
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

bool NetGame::Leave(int32_t leaveCode) {
  bool result = true;
  if (IsConnected()) {
    if (IsHost()) {
      result = SendGame(NET_MSG_HOST_QUIT, 0, nullptr, 0, true);
    } else if (!hostQuit_) {
      uint8_t code[4];
      LmWriteU32(code, static_cast<uint32_t>(leaveCode));
      result = SendGame(NET_MSG_CLIENT_LEAVE, HostPlayerId(), code, sizeof code, false);
    } else {
      result = false;
    }
  }
  if (transport_ != 0) Close();
  Shutdown();
  state_ = NET_STATE_OFF;
  return result;
}

void NetGame::CloseSession() {
  if (transport_ != 0) Close();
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
  if (frameCounter_ >= settings_.Ratio) {
    frameCounter_ = 0;
    if (IsHost())
      QueueOwnInput();
    else
      SendBatch();
  }
}

void NetGame::FoldRaceCheck(uint32_t check) {
  uint8_t bytes[4];
  std::memcpy(bytes, &check, 4);
  checkChain_ = Fnv1a(bytes, sizeof bytes, checkChain_);
}

void NetGame::RaceEnd() {
  for (int32_t i = 0; i < sentStore_.Capacity(); ++i) {
    LmPacket* p = sentStore_.Slot(i);
    if (sentStore_.IsUsed(i) && !p->released && p->Kind() == PACKET_SEQUENCED)
      sentStore_.Release(p);
  }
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

void NetGame::ResetBlocks() {
  for (auto& b : blocks_) {
    uint8_t ready = b.ready;
    b = NetPlayerBlock{};
    b.ready = ready;
    b.writeIndex = settings_.LeadFrames;
  }
}

void NetGame::StartRacing() {
  readIndex_ = 0;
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

// --- the lockstep race ---

uint32_t NetGame::ClientAvailable() {
  uint32_t n = RingDistance(blocks_[hostSlot_].writeIndex, readIndex_);
  if (n > settings_.LeadFrames && catchUpCountdown_ <= 0) {
    catchUpCountdown_ = static_cast<int32_t>(settings_.Ratio);
    SetCatchUpMode(true);
  }
  if (catchUpCountdown_ > 0) {
    catchUpCountdown_ -= 1;
    if (catchUpCountdown_ == 0) SetCatchUpMode(false);
  }
  return n;
}

bool NetGame::RacingStep() {
  uint32_t now = Now();
  bool host = IsHost();
  uint32_t available = host ? RingDistance(mergeIndex_, readIndex_) : ClientAvailable();
  bool alive = true;
  if (host) {
    for (int s = 0; s < kNetSlots && alive; ++s)
      if (s != localSlot_ && Db().IsPlayerActive(s) && !blocks_[s].quit)
        alive = CheckTimeout(now, s);
  } else {
    alive = CheckTimeout(now, hostSlot_);
  }
  if (state_ == NET_STATE_RACING && !host && hostQuit_) LoseHost();
  if (state_ != NET_STATE_RACING) return false;  // the host was lost
  if (!host && available == 0) Nudge(now, hostSlot_);
  bool run = false;
  if (available > 0 && alive && frameCounter_ < settings_.Ratio) {
    for (int s = 0; s < kNetSlots; ++s)
      if (Db().IsPlayerActive(s)) frameInputs_[s] = blocks_[s].ring[readIndex_];
    readIndex_ = Ring(readIndex_ + 1);
    run = true;
  }
  if (host) MergeAndRelay();
  return run;
}

void NetGame::Nudge(uint32_t now, int32_t slot) {
  // A machine waiting for a player asks it for the packet it expects next,
  // well before the time-out: with the lead of a few frames one lost packet
  // would otherwise hold every machine until then.
  uint32_t interval = std::max<uint32_t>(settings_.Timeout / 4, 10);
  if (now - nudgedAt_[slot] < interval) return;
  nudgedAt_[slot] = now;
  // The host asks for a batch it misses inside a re-send of one of its own
  // groups, and it makes its first group of the race only from the
  // clients' first batches: until that group has come, every batch of the
  // race goes again, or a client whose first batch was lost with its
  // copies would wait on a host that cannot ask for it.
  if (!IsHost() && blocks_[slot].sequence == 0) {
    SendRecentAgain(slot, sentStore_.Capacity());
    return;
  }
  SendWrappedResend(slot);
}

uint32_t NetGame::SilentLimitMs() const {
  // About a second of racing; a client gives its host half as long again:
  // the host may itself be waiting out a silent client, and must drop it
  // before the others give up.
  uint32_t limit = std::max<uint32_t>(1000, 2 * settings_.Timeout);
  return IsHost() ? limit : limit + limit / 2;
}

bool NetGame::CheckTimeout(uint32_t now, int32_t slot) {
  if (now == 0) now = Now();
  NetPlayerBlock& b = blocks_[slot];
  if (now - b.lastHeard <= settings_.Timeout) return true;
  uint32_t limit = IsHost() ? settings_.Retries : 2 * settings_.Retries;
  // Any packet from the player, a copy or a packet still waiting for its
  // turn included, shows it is there; a player still loading when this
  // machine was has had nothing to send before the race.
  const LmPlayer* player = FindPlayer(static_cast<DPID>(Db().GetPlayerNetId(slot)));
  uint32_t heard = player ? player->lastHeard : 0;
  if (heard == 0 || static_cast<int32_t>(heard - racingSince_) < 0) heard = racingSince_;
  uint32_t silent = static_cast<int32_t>(now - heard) > 0 ? now - heard : 0;
  // Silent for long and past a few re-sends this machine made meanwhile: a
  // machine that was itself held up has not yet asked often enough.
  constexpr uint32_t kSilentResends = 4;
  bool silentTooLong = silent > SilentLimitMs() && b.retries >= kSilentResends;
  if (b.retries >= limit || !player || silentTooLong) {
    b.lastHeard = now;
    b.spare = 0;
    platform::DebugPrintf("Network: player slot %d lost after %u re-sends, %u ms silent\n", slot,
                          b.retries, silent);
    LosePlayer(slot);
    return false;
  }
  b.lastHeard = now;
  b.spare = 0;
  // A silent period counts whether or not a re-send could go out.
  SendWrappedResend(slot);
  b.retries += 1;
  return true;
}

void NetGame::QueueOwnInput() {
  NetPlayerBlock& own = blocks_[localSlot_];
  uint32_t s = own.writeIndex;
  own.writeIndex = Ring(s + settings_.Ratio);
  for (uint32_t k = 0; k < settings_.Ratio; ++k) {
    InputRecord& entry = own.ring[Ring(s + k)];
    if (queueUsed_[queueRead_]) {
      entry = queue_[queueRead_];
      queueUsed_[queueRead_] = 0;
      queueRead_ = (queueRead_ + 1) % kNetQueueEntries;
    } else {
      entry = InputRecord{};
    }
  }
}

void NetGame::SendBatch() {
  uint8_t batch[kBatchBytes] = {};
  uint32_t n = 0, pos = 1;
  while (n < kNetQueueEntries && queueUsed_[queueRead_]) {
    const InputRecord& r = queue_[queueRead_];
    uint32_t size = InputRecordSize(r.Type());
    std::memcpy(batch + pos, r.bytes, size);
    pos += size;
    queueUsed_[queueRead_] = 0;
    queueRead_ = (queueRead_ + 1) % kNetQueueEntries;
    n += 1;
  }
  batch[0] = static_cast<uint8_t>(n);
  if (settings_.UseBumpUpEvents) BumpUp(batch, pos);
  if (!IsConnected()) return;
  // The batches before this one go again, wrapped: a lost packet is made
  // good by the next ones instead of by a time-out.
  SendRecentAgain(hostSlot_);
  SendGame(NET_MSG_INPUT_BATCH, HostPlayerId(), batch, pos, false);
}

void NetGame::BumpUp(uint8_t* batch, uint32_t length) {
  struct Accumulator {
    float sumA = 0, sumB = 0;
    int32_t pair1 = 0, pair2 = 0, count = 0;
  } acc[kNetQueueEntries];
  uint32_t n = batch[0];
  if (n == 0 || batch[1] != kInputControl) return;
  uint32_t events = 0;
  int32_t j = 0;
  auto add = [](Accumulator& a, uint32_t bits, float u, float w) {
    a.sumA += u;
    a.sumB += w;
    a.pair1 += ((bits & 2) ? 1 : 0) - ((bits & 1) ? 1 : 0);
    a.pair2 += ((bits & 0x20) ? 1 : 0) - ((bits & 0x10) ? 1 : 0);
    a.count += 1;
  };
  constexpr float kScale = 0.007874016f;
  uint32_t pos = 1;
  for (uint32_t k = 0; k < n && pos < length; ++k) {
    uint8_t type = batch[pos];
    if (type == kInputControl && pos + 5 <= length && j < static_cast<int32_t>(kNetQueueEntries)) {
      uint32_t bits = ReadU16(batch + pos + 1);
      float u = static_cast<int8_t>(batch[pos + 3]) * kScale;
      float w = static_cast<int8_t>(batch[pos + 4]) * kScale;
      events |= bits & 0xC00;
      add(acc[j], bits, u, w);
      if (j >= 1) add(acc[j - 1], bits, u, w);
      j += 1;
    }
    uint32_t size = InputRecordSize(type);
    if (size == 0) break;
    pos += size;
  }
  if (j == 0) return;
  j = 0;
  pos = 1;
  for (uint32_t k = 0; k < n && pos < length; ++k) {
    uint8_t type = batch[pos];
    if (type == kInputControl && pos + 5 <= length && j < static_cast<int32_t>(kNetQueueEntries)) {
      uint32_t bits = ReadU16(batch + pos + 1);
      bits = k == 0 ? (bits | events) : (bits & ~0xC00u);
      int8_t a = static_cast<int8_t>(batch[pos + 3]);
      int8_t b = static_cast<int8_t>(batch[pos + 4]);
      const Accumulator& c = acc[j];
      if (c.count > 0) {
        bits &= ~0x33u;
        float u = c.sumA / static_cast<float>(c.count);
        float w = c.sumB / static_cast<float>(c.count);
        float p = static_cast<float>(c.pair1) / static_cast<float>(c.count);
        float q = static_cast<float>(c.pair2) / static_cast<float>(c.count);
        if (p > 0) bits |= 2;
        if (p < 0) bits |= 1;
        if (q > 0) bits |= 0x20;
        if (q < 0) bits |= 0x10;
        a = static_cast<int8_t>(std::trunc(u * 127.0f));
        b = static_cast<int8_t>(std::trunc(w * 127.0f));
      }
      batch[pos + 1] = static_cast<uint8_t>(bits);
      batch[pos + 2] = static_cast<uint8_t>(bits >> 8);
      batch[pos + 3] = static_cast<uint8_t>(a);
      batch[pos + 4] = static_cast<uint8_t>(b);
      j += 1;
    }
    uint32_t size = InputRecordSize(type);
    if (size == 0) break;
    pos += size;
  }
}

void NetGame::StoreClientBatch(int32_t slot, const uint8_t* payload, uint32_t length) {
  if (!IsHost() || slot < 0 || slot >= kNetSlots || slot == localSlot_ || length < 1) return;
  NetPlayerBlock& b = blocks_[slot];
  uint32_t n = std::min<uint32_t>(payload[0], settings_.Ratio);
  uint32_t pos = 1, stored = 0;
  for (; stored < n; ++stored) {
    uint32_t size = pos < length ? InputRecordSize(payload[pos]) : 0;
    if (size == 0 || pos + size > length) {
      platform::DebugPrintf("Network: input batch of slot %d cut short after %u records\n",
                            slot, stored);
      break;
    }
    InputRecord& entry = b.ring[Ring(b.writeIndex + stored)];
    entry = InputRecord{};
    std::memcpy(entry.bytes, payload + pos, size);
    pos += size;
  }
  for (uint32_t k = stored; k < settings_.Ratio; ++k)
    b.ring[Ring(b.writeIndex + k)].SetType(kInputNone);
  b.lastHeard = Now();
  b.spare = 0;
  b.retries = 0;
  b.writeIndex = Ring(b.writeIndex + settings_.Ratio);
}

void NetGame::MergeAndRelay() {
  NetPlayerBlock& own = blocks_[localSlot_];
  if (own.writeIndex == mergeIndex_) {
    own.stallCount += 1;
    return;
  }
  const uint32_t ratio = settings_.Ratio;
  for (int s = 0; s < kNetSlots; ++s) {
    NetPlayerBlock& b = blocks_[s];
    if (s == localSlot_ || !Db().IsPlayerActive(s) || b.quit) continue;
    uint32_t v = RingDistance(b.writeIndex, mergeIndex_);
    if (v == 0) {
      Nudge(Now(), s);
      if (settings_.ClientWait) {
        b.stallCount += 1;
        return;
      }
      b.waitCount += 1;
      // Every period skipped and not taken back is a period the client
      // lags behind the merged groups; one more than its ring holds would
      // overwrite inputs it has not run yet, so then the host waits for it.
      bool roomForSkip =
          (b.skipCount + 2) * ratio + settings_.LeadFrames < kNetRingEntries;
      if (b.waitCount <= settings_.ClientSkipThresh || !roomForSkip) {
        b.stallCount += 1;
        return;
      }
      for (uint32_t k = 0; k < ratio; ++k) b.ring[Ring(b.writeIndex + k)].SetType(kInputNone);
      b.skipCount += 1;
      b.waitCount = 0;
      b.skipping = 1;
      b.writeIndex = Ring(b.writeIndex + ratio);
      b.stallCount += 1;
    } else {
      b.waitCount = 0;
      b.skipping = 0;
      if (b.skipCount > 0 && v > settings_.LeadFrames) {
        b.skipCount -= 1;
        b.writeIndex = Ring(b.writeIndex + kNetRingEntries - ratio);
        for (uint32_t k = 0; k < ratio; ++k) b.ring[Ring(b.writeIndex + k)].SetType(kInputNone);
      }
    }
  }
  uint8_t merged[kMergeBytes];
  uint32_t pos = 1, sections = 0;
  for (int s = 0; s < kNetSlots; ++s) {
    NetPlayerBlock& b = blocks_[s];
    if (!Db().IsPlayerActive(s) || b.skipping) continue;
    uint32_t start = pos, count = 0;
    merged[pos] = static_cast<uint8_t>(s);
    merged[pos + 1] = 0;
    pos += 2;
    for (uint32_t k = 0; k < ratio; ++k) {
      InputRecord& e = b.ring[Ring(mergeIndex_ + k)];
      if (b.quit) {
        e = InputRecord{};
        e.bytes[0] = kInputQuit;
        e.bytes[1] = static_cast<uint8_t>(s);
      }
      if (e.Type() == kInputNone) break;
      uint32_t size = InputRecordSize(e.Type());
      std::memcpy(merged + pos, e.bytes, size);
      pos += size;
      count += 1;
    }
    if (count == 0) {
      pos = start;
    } else {
      merged[start + 1] = static_cast<uint8_t>(count);
      sections += 1;
    }
  }
  merged[0] = static_cast<uint8_t>(sections);
  mergeIndex_ = Ring(mergeIndex_ + ratio);
  if (!IsConnected()) return;
  // Each client gets the groups before this one again, wrapped: a lost
  // packet is made good by the next ones instead of by a time-out.
  for (int s = 0; s < kNetSlots; ++s)
    if (s != localSlot_ && Db().IsPlayerActive(s) && !blocks_[s].quit) SendRecentAgain(s);
  SendGame(NET_MSG_MERGED_INPUT, 0, merged, pos, false);
}

void NetGame::ApplyMergedGroup(const uint8_t* payload, uint32_t length) {
  if (IsHost() || length < 1) return;
  const uint32_t ratio = settings_.Ratio;
  if (RingDistance(blocks_[hostSlot_].writeIndex, readIndex_) + ratio >= kNetRingEntries) {
    // The group would overwrite frames this machine has not run: its race
    // can no longer stay the host's.
    platform::DebugPrintf("Network: a merged group ran past the frames not yet run\n");
    LoseHost();
    return;
  }
  for (auto& b : blocks_)
    for (uint32_t k = 0; k < ratio; ++k) b.ring[Ring(b.writeIndex + k)].SetType(kInputNone);
  blocks_[hostSlot_].lastHeard = Now();
  blocks_[hostSlot_].spare = 0;
  uint32_t sections = payload[0], pos = 1;
  bool cut = false;
  for (uint32_t i = 0; i < sections && !cut; ++i) {
    if (pos + 2 > length) {
      cut = true;
      break;
    }
    uint32_t s = payload[pos], n = payload[pos + 1];
    pos += 2;
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t size = pos < length ? InputRecordSize(payload[pos]) : 0;
      if (size == 0 || pos + size > length) {
        cut = true;
        break;
      }
      if (s < kNetSlots && k < ratio) {
        InputRecord& entry = blocks_[s].ring[Ring(blocks_[s].writeIndex + k)];
        entry = InputRecord{};
        std::memcpy(entry.bytes, payload + pos, size);
      }
      pos += size;
    }
    if (s < kNetSlots) blocks_[s].retries = 0;
  }
  if (cut) platform::DebugPrintf("Network: merged input group cut short\n");
  for (auto& b : blocks_) b.writeIndex = Ring(b.writeIndex + ratio);
}

// --- packets ---

bool NetGame::SendGame(uint8_t type, DPID to, const void* data, uint32_t length, bool reliable) {
  if (transport_ == 0) return true;
  uint8_t padded[100];
  if (settings_.AntiNiggle > length && settings_.AntiNiggle <= sizeof padded) {
    std::memset(padded, 0, sizeof padded);
    if (length) std::memcpy(padded, data, length);
    data = padded;
    length = settings_.AntiNiggle;
  }
  if (length > 0xFFFF) return false;
  uint8_t kind = reliable ? PACKET_RELIABLE : PACKET_SEQUENCED;
  uint32_t flags = reliable ? reliableSendFlags : 0;
  int tries = reliable ? kReliableSendTries : 1;
  for (int t = 0; t < tries; ++t) {
    if (Send(type, data, static_cast<uint16_t>(length), to, kind, flags) >= 0) return true;
    if (state_ < NET_STATE_LOBBY || state_ > NET_STATE_FINISHED) break;
  }
  if (reliable)
    platform::DebugPrintf("Network: message %u to player %u not sent\n", type, to);
  return false;
}

bool NetGame::SendWrappedResend(int32_t slot) {
  int32_t last = sentStore_.LastWritten();
  if (last < 0 || !sentStore_.IsUsed(last)) return true;
  return SendWrapped(slot, sentStore_.Slot(last));
}

void NetGame::SendRecentAgain(int32_t slot, int32_t most) {
  // The last sequenced packets, newest first: a packet is lost for good
  // only when every copy of it is.
  int32_t capacity = sentStore_.Capacity(), last = sentStore_.LastWritten();
  int copies = 0;
  for (int32_t k = 0; k < capacity && copies < most && last >= 0; ++k) {
    int32_t i = (last - k + capacity) % capacity;
    const LmPacket* p = sentStore_.Slot(i);
    if (!sentStore_.IsUsed(i) || p->Kind() != PACKET_SEQUENCED) continue;
    SendWrapped(slot, p);
    copies += 1;
  }
}

bool NetGame::SendWrapped(int32_t slot, const LmPacket* stored) {
  if (slot < 0 || slot >= kNetSlots) return true;
  if (!stored || stored->Kind() != PACKET_SEQUENCED || stored->length < kLmHeaderSize) return true;
  DPID to = static_cast<DPID>(Db().GetPlayerNetId(slot));
  if (!FindPlayer(to)) return true;
  uint32_t payload = stored->length - kLmHeaderSize;
  std::vector<uint8_t> wrapped(stored->length + kLmHeaderSize);
  wrapped[0] = PACKET_SEQUENCED;
  LmWriteU32(wrapped.data() + 1, stored->Sequence());
  wrapped[5] = NET_MSG_WRAPPED_RESEND;
  wrapped[6] = static_cast<uint8_t>(payload + kLmHeaderSize);
  wrapped[7] = static_cast<uint8_t>((payload + kLmHeaderSize) >> 8);
  std::memcpy(wrapped.data() + kLmHeaderSize, stored->buffer.Bytes(), stored->length);
  LmWriteU32(wrapped.data() + kLmHeaderSize + 1, blocks_[slot].sequence);
  if (SendTo(to, wrapped.data(), static_cast<uint32_t>(wrapped.size()), 0) < 0) return true;
  blocks_[slot].resendCount += 1;
  return false;
}

void NetGame::OnWrappedArrival(LmPacket* packet) {
  uint32_t length = packet->PayloadLength();
  const uint8_t* inner = packet->Payload();
  if (!inner || length < kLmHeaderSize) {
    platform::DebugPrintf("Network: wrapped packet of %u bytes dropped\n", length);
    return;
  }
  uint32_t wanted = LmReadU32(inner + 1);
  // The packet asked for goes again; when it has not been sent yet the
  // newest one does, as a sign of life for a machine that waits for this
  // one while it waits for another.
  const LmPacket* answer = nullptr;
  const int32_t capacity = sentStore_.Capacity(), last = sentStore_.LastWritten();
  for (int32_t k = 0; k < capacity && last >= 0; ++k) {
    int32_t i = (last - k + capacity) % capacity;
    const LmPacket* p = sentStore_.Slot(i);
    if (!sentStore_.IsUsed(i) || p->Kind() != PACKET_SEQUENCED) continue;
    if (!answer || p->Sequence() == wanted) answer = p;
    if (p->Sequence() == wanted) break;
  }
  if (answer) SendTo(packet->from, answer->buffer.Bytes(), answer->length, 0);
  // The wrapped message itself is taken when the in-order dispatch reaches
  // the outer packet. Only sequenced packets are wrapped: a join answer or a
  // race set-up, which travel reliable, is never taken from one.
  const uint8_t type = inner[5];
  if ((type == NET_MSG_JOIN_ACCEPTED || type == NET_MSG_GAME_SETUP) && droppedControl_++ % 100 == 0)
    platform::DebugPrintf("Network: wrapped message %u from player %u dropped: it travels reliable\n", type,
                          packet->from);
}

void NetGame::KeepForDispatch(LmPacket* packet) {
  uint8_t kind = packet->Kind();
  if (packet->from == 0 || (kind != PACKET_RELIABLE && kind != PACKET_SEQUENCED)) return;
  LmPacketStore& store = receivedStore_;
  bool fits = packet->length <= store.LargestPacket();
  bool full = store.Count() >= store.Capacity();
  if (fits && !full) {
    store.Add(*packet);
    return;
  }
  if (kind == PACKET_RELIABLE) {
    // Already acknowledged: it is handled now rather than lost.
    OnGameMessage(packet->from, packet->Type(), packet->Payload(), packet->PayloadLength(),
                  Db().FindPlayerByNetId(static_cast<int32_t>(packet->from)),
                  packet->Sequence());
    return;
  }
  // The packet the full store waits for goes through now: it is next in
  // order. Any other sequenced packet is not acknowledged, so the time-out's
  // wrapped re-send brings it again once there is room.
  int32_t slot = Db().FindPlayerByNetId(static_cast<int32_t>(packet->from));
  bool early = state_ >= NET_STATE_WAIT_READY && state_ <= NET_STATE_MEASURING;
  if (slot < kNetSlots && !early && packet->Sequence() == blocks_[slot].sequence) {
    blocks_[slot].sequence += 1;
    OnGameMessage(packet->from, packet->Type(), packet->Payload(), packet->PayloadLength(), slot,
                  packet->Sequence());
    return;
  }
  if (droppedFullStore_++ % 100 == 0)
    platform::DebugPrintf("Network: received store full, sequenced packet %u dropped\n",
                          packet->Sequence());
}

void NetGame::OnMessage(LmPacket* packet) {
  uint8_t type = packet->Type();
  const uint8_t* payload = packet->Payload();
  uint32_t length = packet->PayloadLength();
  switch (type) {
    case NET_MSG_GAME_SETUP: {
      if (!FromHostReliable(packet, "race set-up")) return;
      static std::vector<uint8_t> setup(kSetupBytes);
      uint32_t unpacked = kSetupBytes;
      if (ReadCompressed(payload, length, setup.data(), &unpacked) || unpacked != kSetupBytes) {
        platform::DebugPrintf("Network: race set-up of %u bytes dropped\n", length);
        return;
      }
      Db().ApplyHostSession(setup.data(), unpacked);
      return;
    }
    case NET_MSG_JOIN_ACCEPTED:
      if (!FromHostReliable(packet, "join answer")) return;
      if (length < kSnapshotBytes) {
        platform::DebugPrintf("Network: join answer of %u bytes dropped\n", length);
        return;
      }
      Db().ApplyRaceSnapshot(payload);
      return;
    case NET_MSG_WRAPPED_RESEND:
      OnWrappedArrival(packet);
      KeepForDispatch(packet);
      return;
    case NET_MSG_PREPARE_RACE:
    case NET_MSG_SETUP_RECEIVED:
    case NET_MSG_READY:
    case NET_MSG_HOST_QUIT:
    case NET_MSG_CLIENT_LEAVE:
    case 38:
    case NET_MSG_SLOT_TABLE:
    case NET_MSG_PLAYER_INFO:
    case NET_MSG_JOIN_REFUSED:
    case NET_MSG_INPUT_BATCH:
    case NET_MSG_MERGED_INPUT:
    case NET_MSG_JOIN_REQUEST:
    case NET_MSG_SETTINGS:
    case 47:
    case 48:
      KeepForDispatch(packet);
      return;
    default:
      LinkmeshSession::OnMessage(packet);
  }
}

uint32_t NetGame::NextSequenced(DPID to) { return blocks_[localSlot_].sequence++; }

int32_t NetGame::CountAwaitingAck(uint32_t sequence) {
  // Nothing waits: the transport delivers a guaranteed packet itself, and the
  // acknowledgement clears the player's awaiting mark when it comes.
  return 0;
}

bool NetGame::Decompress(const uint8_t* input, uint32_t length, uint8_t* output,
                         uint32_t* outLength) {
  return LzrwDecompress(input, length, output, outLength);
}

void NetGame::Compress(const uint8_t* input, uint32_t length, uint8_t* output,
                       uint32_t* outLength) {
  LzrwCompress(input, length, output, outLength);
}

void NetGame::DispatchReceived() {
  LmPacketStore& store = receivedStore_;
  const uint32_t generation = store.Generation();
  const int32_t capacity = store.Capacity();
  // Passes go on while one dispatched something: a packet that filled a gap
  // lets the newer ones behind it through in the same update.
  bool progress = true;
  for (int32_t pass = 0; progress && pass <= capacity && store.Count() > 0; ++pass) {
    progress = false;
    int32_t start = store.LastWritten() + 1;
    for (int32_t k = 0; k < capacity && store.Count() > 0; ++k) {
      int32_t i = (start + k) % capacity;
      if (!store.IsUsed(i)) continue;
      LmPacket* p = store.Slot(i);
      if (p->released) continue;
      uint32_t now = Now();
      if (settings_.UseFakeLatency && now - p->time < settings_.FakeLatencyMs) continue;
      int32_t slot = Db().FindPlayerByNetId(static_cast<int32_t>(p->from));
      uint8_t type = p->Type();
      uint32_t n = p->Sequence();
      if (p->Kind() == PACKET_SEQUENCED && slot < kNetSlots) {
        // Racing messages wait in the store until this machine races too.
        bool early = state_ >= NET_STATE_WAIT_READY && state_ <= NET_STATE_MEASURING;
        if (early && type != NET_MSG_CLIENT_LEAVE) continue;
        NetPlayerBlock& b = blocks_[slot];
        if (n != b.sequence) {
          if (static_cast<int32_t>(b.sequence - n) > 0) {
            b.lastHeard = now;
            b.spare = 0;
            b.retries = 0;
            store.Release(p);
          }
          continue;
        }
        b.sequence += 1;
      }
      uint8_t payload[kLmHeaderSize + 268];
      uint32_t length = std::min<uint32_t>(p->PayloadLength(), sizeof payload);
      if (length) std::memcpy(payload, p->Payload(), length);
      DPID from = p->from;
      store.Release(p);
      OnGameMessage(from, type, payload, length, slot, n);
      progress = true;
      if (store.Generation() != generation) return;
    }
  }
}

// --- game messages ---

void NetGame::OnGameMessage(DPID from, uint8_t type, const uint8_t* payload, uint32_t length,
                            int32_t slot, uint32_t sequence) {
  if (type == NET_MSG_CLIENT_LEAVE) {
    if (IsHost() && slot >= 0 && slot < kNetSlots && slot != localSlot_) {
      uint32_t code = length >= 4 ? LmReadU32(payload) : 0;
      DropPlayer(slot, static_cast<int32_t>(code));
    }
    return;
  }
  if (type == NET_MSG_JOIN_REQUEST && IsHost() && state_ != NET_STATE_LOBBY) {
    // Every join is answered: the joining cabinet goes on at once.
    if (slot >= kNetSlots) RefuseJoin(from, kRefuseStarted);
    return;
  }
  switch (state_) {
    case NET_STATE_LOBBY:
      switch (type) {
        case NET_MSG_PREPARE_RACE:
          if (FromHost(from)) ClientRaceStart(payload, length);
          return;
        case NET_MSG_HOST_QUIT:
          if (FromHost(from)) MarkHostQuit();
          return;
        case NET_MSG_SLOT_TABLE:
          if (FromHost(from)) ApplySlotTable(payload, length);
          return;
        case NET_MSG_PLAYER_INFO:
          if (IsHost()) StorePlayerRecord(from, payload, length, slot);
          return;
        case NET_MSG_JOIN_REFUSED:
          if (FromHost(from)) {
            joinState_ = kJoinRefused;
            refusalReason_ = length >= 4 ? LmReadU32(payload) : 0;
          }
          return;
        case NET_MSG_JOIN_REQUEST:
          if (IsHost()) JoinRequest(from, payload, length);
          return;
        default: return;
      }
    case NET_STATE_STARTING:
    case NET_STATE_WAIT_READY:
      if ((type == NET_MSG_READY ||
           (type == NET_MSG_SETUP_RECEIVED && state_ == NET_STATE_STARTING)) &&
          IsHost() && slot >= 0 && slot < kNetSlots && Db().IsPlayerActive(slot))
        blocks_[slot].ready = 1;
      return;
    case NET_STATE_CLIENT_READY:
      if (type == NET_MSG_SETTINGS && FromHost(from)) {
        if (length < kNetSettingsBytes) {
          platform::DebugPrintf("Network: settings of %u bytes dropped\n", length);
          return;
        }
        settings_.Read(payload);
        settings_.Clamp();
        StartRacing();
      }
      return;
    case NET_STATE_RACING:
      switch (type) {
        case NET_MSG_HOST_QUIT:
          if (FromHost(from)) MarkHostQuit();
          return;
        case NET_MSG_SLOT_TABLE:
          if (FromHost(from)) ApplySlotTable(payload, length);
          return;
        case NET_MSG_INPUT_BATCH:
          StoreClientBatch(slot, payload, length);
          return;
        case NET_MSG_MERGED_INPUT:
          if (FromHost(from)) ApplyMergedGroup(payload, length);
          return;
        case NET_MSG_WRAPPED_RESEND: {
          if (length < kLmHeaderSize) return;
          uint8_t inner = payload[5];
          uint32_t innerLength = std::min<uint32_t>(ReadU16(payload + 6), length - kLmHeaderSize);
          if (inner != NET_MSG_WRAPPED_RESEND)
            OnGameMessage(from, inner, payload + kLmHeaderSize, innerLength, slot, sequence);
          return;
        }
        default: return;
      }
    case NET_STATE_FINISHED:
      if (type == NET_MSG_HOST_QUIT && FromHost(from)) MarkHostQuit();
      return;
    default: return;
  }
}

void NetGame::DestroyPlayer(DPID id) {
  if (!IsHost() && id != kLmNoPlayer && id == HostPlayerId()) MarkHostQuit();
  LinkmeshSession::DestroyPlayer(id);
}

void NetGame::OnSysSessionLost(const LmPacket& message) {
  if (!IsHost()) MarkHostQuit();
}

void NetGame::MarkHostQuit() {
  hostQuit_ = 1;
  blocks_[hostSlot_].quit = 1;
}

void NetGame::ClientRaceStart(const uint8_t* payload, uint32_t length) {
  if (IsHost()) return;
  if (length < 4) {
    platform::DebugPrintf("Network: race start of %u bytes dropped\n", length);
    return;
  }
  SetRandSeed(LmReadU32(payload));
  if (IsConnected()) SendGame(NET_MSG_SETUP_RECEIVED, HostPlayerId(), nullptr, 0, true);
  state_ = NET_STATE_STARTING;
  if (gServices.takeLobbyShown && gServices.takeLobbyShown()) {
    if (gServices.gotoLoadingPage)
      gServices.gotoLoadingPage();
    else
      LogOnce("loading page");
  } else if (gServices.setStartPending) {
    gServices.setStartPending();
  } else {
    LogOnce("start pending");
  }
}

void NetGame::ApplySlotTable(const uint8_t* payload, uint32_t length) {
  uint8_t table[kSlotTableBytes];
  uint32_t unpacked = sizeof table;
  if (ReadCompressed(payload, length, table, &unpacked) || unpacked != sizeof table) {
    platform::DebugPrintf("Network: slot table of %u bytes dropped\n", length);
    return;
  }
  int32_t local = table[0], host = table[1];
  bool valid = local < kNetSlots && host < kNetSlots && local != host;
  PlayerSlot records[kNetSlots];
  for (int s = 0; valid && s < kNetSlots; ++s)
    GameDb::ReadPlayerRecord(table + 2 + s * kPlayerRecordBytes, &records[s]);
  // The table must give this machine the slot that holds its own player.
  if (valid) valid = records[local].netId == static_cast<int32_t>(LocalPlayerId());
  // While racing the slots cannot move.
  if (valid && state_ == NET_STATE_RACING) valid = local == localSlot_ && host == hostSlot_;
  if (!valid) {
    platform::DebugPrintf("Network: slot table naming slots %d and %d dropped\n", local, host);
    return;
  }
  joinState_ = kJoinAccepted;
  localSlot_ = local;
  hostSlot_ = host;
  for (int s = 0; s < kNetSlots; ++s) Db().PutPlayerProfile(s, records[s]);
  Db().TakePlayerProfile(localSlot_);
  OnPlayersChanged();
}

void NetGame::StorePlayerRecord(DPID from, const uint8_t* payload, uint32_t length,
                                int32_t slot) {
  if (length < 1 + kPlayerRecordBytes || payload[0] >= kNetSlots || payload[0] != slot) {
    platform::DebugPrintf("Network: player record from player %u dropped\n", from);
    return;
  }
  PlayerSlot record;
  GameDb::ReadPlayerRecord(payload + 1, &record);
  // What the host decides about a slot stays the host's.
  const PlayerSlot& held = *Db().GetPlayerSlot(slot);
  record.active = held.active;
  record.netId = held.netId;
  record.netState = held.netState;
  record.colourIndex = held.colourIndex;
  Db().StorePlayerProfile(slot, record);
  SendSlotTable();
}

void NetGame::JoinRequest(DPID from, const uint8_t* payload, uint32_t length) {
  if (length < kJoinRequestBytes) {
    platform::DebugPrintf("Network: join request of %u bytes dropped\n", length);
    return;
  }
  if (Db().FindPlayerByNetId(static_cast<int32_t>(from)) < kNetSlots) return;
  int32_t free = -1;
  for (int s = 0; s < kNetSlots && free < 0; ++s)
    if (!Db().IsPlayerActive(s) && Db().GetPlayerState(s) == 0) free = s;
  uint32_t reason = 0;
  if (free < 0) reason = kRefuseNoSlot;
  if (LmReadU32(payload + kPlayerRecordBytes + 4 * kBuildStampWords) !=
      Db().CopyCarSection(nullptr))
    reason = kRefuseCarData;
  uint32_t stamp[kBuildStampWords];
  BuildStamp(stamp, Db());
  for (uint32_t i = 0; i < kBuildStampWords; ++i)
    if (LmReadU32(payload + kPlayerRecordBytes + 4 * i) != stamp[i]) reason = kRefuseBuildStamp;
  if (reason) {
    RefuseJoin(from, reason);
    return;
  }
  PlayerSlot record;
  GameDb::ReadPlayerRecord(payload, &record);
  Db().ResetPlayerSlot(free);
  Db().SetPlayerName(free, record.name);
  Db().SetPlayerActive(free);
  Db().AssignPlayerColour(free);
  Db().SetPlayerState(free, 2);
  Db().SetPlayerNetId(free, static_cast<int32_t>(from));
  Db().SetPlayerTransmission(free, record.transmission != 0);
  SendSlotTable();
  gRaceSelection.aiCarCount = std::min(gRaceSelection.aiCarCount, 16);
  uint8_t snapshot[kSnapshotBytes];
  Db().BuildRaceSnapshot(snapshot);
  if (IsConnected()) SendGame(NET_MSG_JOIN_ACCEPTED, from, snapshot, sizeof snapshot, true);
}

void NetGame::RefuseJoin(DPID from, uint32_t reason) {
  platform::DebugPrintf("Network: join of player %u refused (reason %u)\n", from, reason);
  uint8_t word[4];
  LmWriteU32(word, reason);
  if (IsConnected()) SendGame(NET_MSG_JOIN_REFUSED, from, word, sizeof word, true);
}

void NetGame::DropPlayer(int32_t slot, int32_t leaveCode) {
  if (slot < 0 || slot >= kNetSlots) return;
  DPID id = static_cast<DPID>(Db().GetPlayerNetId(slot));
  platform::DebugPrintf("Network: player slot %d leaves (code %d)\n", slot, leaveCode);
  if (state_ == NET_STATE_LOBBY) {
    Db().ResetPlayerSlot(slot);
    SendSlotTable();
  } else if (state_ == NET_STATE_RACING) {
    // The slot stays in the race until the quit record that the next merged
    // group carries has reached every machine at the same frame; frames
    // already merged keep the player's inputs everywhere.
    blocks_[slot].quit = 1;
  } else {
    blocks_[slot].quit = 1;
    Db().ResetPlayerSlot(slot);
    Db().SetPlayerState(slot, 3);
  }
  DestroyPlayer(id);
}

bool NetGame::OnPlayerLost(DPID id) {
  int32_t slot = Db().FindPlayerByNetId(static_cast<int32_t>(id));
  if (slot < kNetSlots) LosePlayer(slot);
  return false;
}

void NetGame::LosePlayer(int32_t slot) {
  if (IsHost())
    DropPlayer(slot, kLeaveTimeout);
  else
    LoseHost();
}

void NetGame::LoseHost() {
  if (state_ == NET_STATE_RACING) {
    // As when the host quits: the race ends here, its results show and the
    // results pages leave the linked game.
    platform::DebugPrintf("Network: the host has left the race: this cabinet's race ends\n");
    MarkHostQuit();
    if (gServices.endRace)
      gServices.endRace();
    else
      LogOnce("end race");
    if (state_ == NET_STATE_RACING) OnRaceFinished();
    if (state_ == NET_STATE_RACING) state_ = NET_STATE_FINISHED;
  } else if (state_ == NET_STATE_LOBBY || state_ == NET_STATE_FINISHED) {
    // Between races: the results pages and the lobby watch the host-quit
    // flag and leave the linked game themselves, so that a name being
    // entered, the records and the results still show.
    if (!hostQuit_) platform::DebugPrintf("Network: the host has left the linked game\n");
    MarkHostQuit();
  } else if (gServices.endRaceAndLeave) {
    gServices.endRaceAndLeave(kLeaveTimeout);
  } else {
    LogOnce("end race and leave");
    Leave(kLeaveTimeout);
  }
}

// --- the operations on gNetGame ---

namespace {
bool NetworkGame() { return gRaceSelection.IsNetworkGame(); }
}  // namespace

bool NetPoll(bool pumpOnly) {
  if (!NetworkGame() || !gNetGame.IsConnected()) return true;
  return gNetGame.Poll(pumpOnly);
}

void NetFrameEnd() {
  if (!NetworkGame()) return;
  // Every machine of a race checks its world on every racing frame and logs,
  // every 60 frames, that frame's check and the fold of all checks so far:
  // both are the same on every machine while the race stays in step.
  constexpr uint32_t kCheckEvery = 60;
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
  for (Mob* m = list ? list->next : nullptr; m && m != list; m = m->next) {
    // A mob without a model carries a sound: the race camera's ear follows
    // each cabinet's own view, so none of them counts.
    if (m->model < 0) continue;
    uint8_t bytes[32];
    std::memcpy(bytes, &m->model, 4);
    std::memcpy(bytes + 4, m->position, 12);
    std::memcpy(bytes + 16, m->orientation, 16);
    hash = Fnv1a(bytes, sizeof bytes, hash);
  }
  *check = hash;
}
