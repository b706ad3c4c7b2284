/*
 * Does the byte-level work behind the network library's strings, packets and packet stores. A
 * packet keeps its first five bytes free for kind and sequence, takes type, length and payload by
 * appending, and can be stamped once something was appended; the getters check kind and length
 * before they read the same layout back. LmPacketStore copies packets into buffers it allocates at
 * the first add after a clear, and picks the slot in ring order or by which slots are free.
 * Pointers it returns die at Clear.
 */
#include "net/lib/lm_containers.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

void LmString::Erase(size_t position, size_t count) {
  if (position >= text_.size()) return;
  text_.erase(position, std::min(count, text_.size() - position));
}

void LmString::Format(const char* format, ...) {
  char text[1025];
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  text_ = written < 0 ? "" : text;
}

void LmPacketBuffer::Reserve(uint32_t n) {
  // Zero bytes still allocate one, so Bytes() is non-null while Capacity() is 0. A failed
  // allocation gives null instead of an exception.
  bytes_.reset(new (std::nothrow) uint8_t[n ? n : 1]);
  capacity_ = bytes_ ? n : 0;
}

void LmPacketBuffer::Free() {
  bytes_.reset();
  capacity_ = 0;
}

namespace {

bool ValidKind(uint8_t kind) { return kind >= PACKET_ACK && kind <= PACKET_UNSEQUENCED; }

}  // namespace

// Leaves the buffer alone; only the state around it starts over. Length and write position begin
// at 5, so Stamp can fill bytes 0 to 4 later without changing the length.
void LmPacket::Reset() {
  written = 0;
  processed = 0;
  to = 0xFFFFFFFF;
  from = 0xFFFFFFFF;
  time = 0;
  messageId = 0;
  completionTime = 0;
  status = kLmSendPending;
  released = 1;
  length = kLmAckSize;
  writePosition = kLmAckSize;
}

bool LmPacket::Append(const void* data, uint32_t count) {
  // The first test keeps the subtraction from wrapping below zero. With a capacity of 10 and a
  // write position of 8, three bytes are refused because only two are left.
  if (writePosition > buffer.Capacity() || count > buffer.Capacity() - writePosition)
    return false;
  if (count) std::memcpy(buffer.Bytes() + writePosition, data, count);
  writePosition += count;
  length = writePosition;
  written = 1;
  return true;
}

bool LmPacket::AppendU8(uint8_t value) { return Append(&value, 1); }

bool LmPacket::AppendU16(uint16_t value) {
  uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return Append(bytes, 2);
}

bool LmPacket::Stamp(uint8_t kind, uint32_t sequence) {
  if (!written || !ValidKind(kind) || buffer.Capacity() < kLmAckSize) return false;
  buffer.Bytes()[0] = kind;
  LmWriteU32(buffer.Bytes() + 1, sequence);
  return true;
}

void LmPacket::SetSequence(uint32_t sequence) {
  if (Kind()) LmWriteU32(buffer.Bytes() + 1, sequence);
}

uint8_t LmPacket::Kind() const {
  // Reset sets length to 5 even when no buffer was allocated; the capacity test then returns
  // before null bytes are read.
  if (length < 1 || length > buffer.Capacity()) return 0;
  uint8_t kind = buffer.Bytes()[0];
  return ValidKind(kind) ? kind : 0;
}

uint32_t LmPacket::Sequence() const {
  if (!Kind() || length < kLmAckSize) return 0;
  return LmReadU32(buffer.Bytes() + 1);
}

uint8_t LmPacket::Type() const {
  if (!Kind() || length < kLmHeaderSize) return 0;
  return buffer.Bytes()[5];
}

uint16_t LmPacket::PayloadLength() const {
  if (!Kind() || length < kLmHeaderSize) return 0;
  uint16_t payload = static_cast<uint16_t>(buffer.Bytes()[6] | buffer.Bytes()[7] << 8);
  return payload <= length - kLmHeaderSize ? payload : 0;
}

// An empty payload gives a non-null pointer, so this tells a length of 0 from one that runs past
// the packet, where PayloadLength() gives 0 for both.
const uint8_t* LmPacket::Payload() const {
  if (!Kind() || length < kLmHeaderSize) return nullptr;
  uint16_t payload = static_cast<uint16_t>(buffer.Bytes()[6] | buffer.Bytes()[7] << 8);
  if (payload > length - kLmHeaderSize) return nullptr;
  return buffer.Bytes() + kLmHeaderSize;
}

bool LmPacket::CopyTo(LmPacket* destination) const {
  if (length > destination->buffer.Capacity() || length > buffer.Capacity()) return false;
  destination->length = length;
  destination->writePosition = length;
  destination->written = written;
  destination->to = to;
  destination->from = from;
  destination->time = time;
  destination->messageId = messageId;
  destination->status = status;
  if (length) std::memcpy(destination->buffer.Bytes(), buffer.Bytes(), length);
  return true;
}

void LmPacketStore::Configure(int32_t capacity, uint32_t largestPacket, bool keepUntilReleased,
                              bool waitForCompletion) {
  Clear();
  capacity_ = capacity;
  largest_ = largestPacket;
  keepUntilReleased_ = keepUntilReleased;
  waitForCompletion_ = waitForCompletion;
}

LmPacket* LmPacketStore::Add(const LmPacket& packet) {
  if (!enabled || capacity_ <= 0 || packet.length > largest_) return nullptr;
  if (packets_.empty()) {
    slots_.Init(capacity_);
    for (int32_t i = 0; i < capacity_; ++i) {
      auto stored = std::make_unique<LmPacket>();
      stored->Reset();
      stored->buffer.Reserve(largest_);
      if (stored->buffer.Capacity() < largest_) {
        Clear();
        return nullptr;
      }
      // The slots enter with their flag unset, so the search below takes them as free although
      // Reset left their status pending.
      slots_.Add(stored.get(), false);
      packets_.push_back(std::move(stored));
    }
  }
  int32_t slot = (lastWritten_ + 1) % capacity_;
  if (keepUntilReleased_ || waitForCompletion_) {
    // The slot examined last, when all are taken, is the newest packet.
    int32_t found = -1;
    for (int32_t i = 0; i < capacity_ && found < 0; ++i) {
      int32_t index = (slot + i) % capacity_;
      const LmPacket* candidate = slots_.Get(index);
      bool free = keepUntilReleased_ ? candidate->released != 0
                                     : candidate->status != kLmSendPending;
      if (free || !slots_.IsUsed(index)) found = index;
    }
    // With four slots, all taken, and slot 1 written last, the search runs 2, 3, 0, 1 and finds
    // none; (2 + 4 - 1) % 4 gives slot 1 again.
    slot = found >= 0 ? found : (slot + capacity_ - 1) % capacity_;
    LmPacket* stored = slots_.Get(slot);
    bool wasHeld = slots_.IsUsed(slot) && !stored->released;
    packet.CopyTo(stored);
    stored->released = 0;
    slots_.SetFlag(slot, true);
    if (!wasHeld) count_ = std::min(count_ + 1, capacity_);
    lastWritten_ = slot;
    return stored;
  }
  // With neither mode set the store is a plain ring: the oldest slot is overwritten and count_
  // stays 0.
  LmPacket* stored = slots_.Get(slot);
  packet.CopyTo(stored);
  slots_.SetFlag(slot, true);
  lastWritten_ = slot;
  return stored;
}

// The released test keeps a second call from lowering the count again. The used flag stays set, so
// the finders still return the packet until its slot is taken again.
void LmPacketStore::Release(LmPacket* packet) {
  if (!packet || packet->released || count_ <= 0) return;
  packet->released = 1;
  count_ -= 1;
}

LmPacket* LmPacketStore::FindBySequence(uint32_t sequence) const {
  for (int32_t i = 0; i < slots_.Capacity(); ++i)
    if (slots_.IsUsed(i) && slots_.Get(i)->Sequence() == sequence) return slots_.Get(i);
  return nullptr;
}

LmPacket* LmPacketStore::FindByMessageId(uint32_t messageId) const {
  for (int32_t i = 0; i < slots_.Capacity(); ++i)
    if (slots_.IsUsed(i) && slots_.Get(i)->messageId == messageId) return slots_.Get(i);
  return nullptr;
}

void LmPacketStore::Clear() {
  slots_.Release();
  packets_.clear();
  lastWritten_ = -1;
  count_ = 0;
  ++generation_;
}
