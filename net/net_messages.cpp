// The network game's messages: what each state takes from the host and the
// clients, the join and its refusal, the slot table and the players who
// leave or are lost.
#include <algorithm>
#include <string>

#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "math/random.h"
#include "net/net_game.h"
#include "net/net_game_parts.h"
#include "platform/debug_output.h"

using namespace net_game_parts;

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
  const bool listed = FindPlayer(id) != nullptr;
  const int32_t slot = Db().FindPlayerByNetId(static_cast<int32_t>(id));
  LinkmeshSession::DestroyPlayer(id);
  if (!listed || !IsHost() || slot >= kNetSlots || slot == localSlot_) return;
  // A player gone from the lobby frees its slot at once; one gone from the
  // race being started or raced leaves it, or the host would wait for its
  // word of being ready, which never comes.
  if (state_ == NET_STATE_LOBBY) {
    SendSlotTable();
  } else if (state_ >= NET_STATE_STARTING && state_ <= NET_STATE_RACING && !blocks_[slot].quit) {
    platform::DebugPrintf("Network: player slot %d has left the session\n", slot);
    DropPlayer(slot, kLeaveTimeout);
  }
}

void NetGame::OnSysSessionLost(const LmPacket& message) {
  if (!IsHost()) MarkHostQuit();
}

void NetGame::RefuseHostSetup() {
  // As on a refused join, the cabinet leaves the linked game: the host hears
  // it leave and goes on without it, and the lobby or the results pages
  // leave the session as when the host has quit.
  platform::DebugPrintf("Network: the host's race set-up is refused: this cabinet leaves the linked game\n");
  if (IsConnected() && !hostQuit_) SendClientLeave(kLeaveQuit);
  MarkHostQuit();
}

void NetGame::MarkHostQuit() {
  hostQuit_ = 1;
  blocks_[hostSlot_].quit = 1;
}

void NetGame::ClientRaceStart(const uint8_t* payload, uint32_t length) {
  if (IsHost()) return;
  // A host that has quit, or whose set-up was refused, starts no race here.
  if (hostQuit_) {
    platform::DebugPrintf("Network: race start of a host this cabinet has left ignored\n");
    return;
  }
  if (length < 4) {
    platform::DebugPrintf("Network: race start of %u bytes dropped\n", length);
    return;
  }
  SetRandSeed(LmReadU32(payload));
  if (IsConnected()) SendGame(NET_MSG_SETUP_RECEIVED, HostPlayerId(), nullptr, 0, true);
  state_ = NET_STATE_STARTING;
  KeepAliveForStart(true);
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
  // Every player of the table is one this cabinet can race with.
  for (int s = 0; s < kNetSlots; ++s) {
    if (!records[s].active) continue;
    if (std::string problem = GameDb::PlayerRecordProblem(records[s], "player"); !problem.empty()) {
      platform::DebugPrintf("Network: slot table dropped: slot %d holds %s\n", s, problem.c_str());
      return;
    }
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
  // A record the race cannot take is refused as it arrives, so that every
  // cabinet's set-up stays one the others accept: the slot keeps the record
  // it had.
  if (std::string problem = GameDb::PlayerRecordProblem(record, "player"); !problem.empty()) {
    platform::DebugPrintf("Network: player record of slot %d refused: %s; the slot keeps its record\n", slot,
                          problem.c_str());
    return;
  }
  const bool wasReady = Db().IsPlayerReady(slot);
  Db().StorePlayerProfile(slot, record);
  admitted_[slot].recordHeard = true;
  if (record.ready && !wasReady) platform::DebugPrintf("Network: the player of slot %d says it is ready\n", slot);
  SendSlotTable();
}

void NetGame::JoinRequest(DPID from, const uint8_t* payload, uint32_t length) {
  if (length < kJoinRequestBytes) {
    platform::DebugPrintf("Network: join request of %u bytes dropped\n", length);
    return;
  }
  if (Db().FindPlayerByNetId(static_cast<int32_t>(from)) < kNetSlots) return;
  uint32_t reason = 0;
  if (LmReadU32(payload + kPlayerRecordBytes + 4 * kBuildStampWords) !=
      Db().CopyCarSection(nullptr))
    reason = kRefuseCarData;
  uint32_t stamp[kBuildStampWords];
  BuildStamp(stamp, Db());
  for (uint32_t i = 0; i < kBuildStampWords; ++i)
    if (LmReadU32(payload + kPlayerRecordBytes + 4 * i) != stamp[i]) reason = kRefuseBuildStamp;
  int32_t free = -1;
  for (int s = 0; s < kNetSlots && free < 0; ++s)
    if (!Db().IsPlayerActive(s) && Db().GetPlayerState(s) == 0) free = s;
  if (free < 0 && !reason) reason = kRefuseNoSlot;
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
  admitted_[free] = Admission{from};
  KeepPlayer(from, true);
  platform::DebugPrintf("Network: player %u joins the linked game in slot %d\n", from, free);
  SendSlotTable();
  gRaceSelection.aiCarCount = std::min(gRaceSelection.aiCarCount, 16);
  uint8_t snapshot[kSnapshotBytes];
  Db().BuildRaceSnapshot(snapshot);
  if (IsConnected()) SendGame(NET_MSG_JOIN_ACCEPTED, from, snapshot, sizeof snapshot, true);
}

void NetGame::RefuseJoin(DPID from, uint32_t reason) {
  if (refusals_.First(std::to_string(from) + " " + std::to_string(reason)))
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
  } else if (state_ >= NET_STATE_STARTING && state_ <= NET_STATE_RACING) {
    // Every machine has the race set-up with this player in it: the slot
    // stays in the race until the quit record that the next merged group
    // carries has reached every machine at the same frame; frames already
    // merged keep the player's inputs everywhere.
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
  if (const LmPlayer* player = FindPlayer(id)) {
    const uint32_t silent = static_cast<uint32_t>(Now() - player->lastHeard);
    if (slot < kNetSlots)
      platform::DebugPrintf("Network: player slot %d is lost by the keep-alive after %u ms of silence\n", slot, silent);
    else
      platform::DebugPrintf("Network: player %u is lost by the keep-alive after %u ms of silence\n", id, silent);
  }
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
  // A race still counting down has not begun: it is lost as a race that
  // was still loading is, not ended for its results.
  const bool begun = !gServices.raceBeforeGreenLight || !gServices.raceBeforeGreenLight();
  if (state_ == NET_STATE_RACING && begun) {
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
  } else {
    // Before its race has begun: the race ends at once and the cabinet
    // leaves the linked game for the attract loop.
    platform::DebugPrintf("Network: the host was lost before the race began: this cabinet leaves the linked game "
                          "(code %d)\n", kLeaveTimeout);
    MarkHostQuit();
    if (gServices.endRaceAndLeave) {
      gServices.endRaceAndLeave(kLeaveTimeout);
    } else {
      LogOnce("end race and leave");
      Leave(kLeaveTimeout);
    }
    if (state_ == NET_STATE_WAIT_READY || state_ == NET_STATE_CLIENT_READY || state_ == NET_STATE_RACING)
      state_ = NET_STATE_FINISHED;
  }
}
