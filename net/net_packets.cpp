// The network game's packets: sending a game message, the wrapped re-sends
// of the sequenced packets, what arrives from the session and the in-order
// dispatch of what waits in the received store.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/gamedb.h"
#include "gamedata/gamedb_layout.h"
#include "gamedata/race_selection.h"
#include "net/lib/lzrw1.h"
#include "net/net_game.h"
#include "net/net_game_parts.h"
#include "platform/debug_output.h"

using namespace net_game_parts;

namespace {

// A reliable send is tried this often before its caller hears of the failure.
constexpr int kReliableSendTries = 3;

}  // namespace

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
      // The host's level and difficulty are those of a race it can choose;
      // any other set-up sets up no race here.
      const int32_t level = static_cast<int32_t>(LmReadU32(setup.data() + kSetupAreaBytes));
      const int32_t difficulty = static_cast<int32_t>(LmReadU32(setup.data() + kSetupAreaBytes + 4));
      if (level < 0 || level > kComputerCarLevelMax || OperatorSettingInRange("Difficulty", difficulty) != difficulty) {
        platform::DebugPrintf("Network: race set-up refused: computer-car level %d, difficulty %d\n", level, difficulty);
        RefuseHostSetup();
        return;
      }
      if (!Db().ApplyHostSession(setup.data(), kSetupAreaBytes)) {
        RefuseHostSetup();
        return;
      }
      gRaceSelection.carAI = level;
      gRaceSelection.difficulty = difficulty;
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
