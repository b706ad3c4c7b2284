// The lockstep race: the input records as they travel, each machine's
// batches of its own input, the host's merged groups of every player's
// input, and the step that runs a frame once every input for it is known.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gamedata/gamedb.h"
#include "kernel/frame_timing.h"
#include "net/net_game.h"
#include "net/net_game_parts.h"
#include "platform/debug_output.h"

using namespace net_game_parts;

namespace {

constexpr uint32_t kRecordSizes[5] = {1, 5, 2, 1, 1};
constexpr uint32_t kBatchBytes = 1 + kNetQueueEntries * 5;
constexpr uint32_t kMergeBytes = 1 + kNetSlots * (2 + kNetQueueEntries * 5);

uint32_t Ring(uint32_t index) { return index % kNetRingEntries; }
uint32_t RingDistance(uint32_t to, uint32_t from) {
  return (to + kNetRingEntries - from % kNetRingEntries) % kNetRingEntries;
}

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
