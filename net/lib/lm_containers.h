// The network library's small containers: a string handle, owning lists of
// the session's records, an array of slots with used flags, the packet with
// its byte buffer, and the store of packets the session keeps of what it
// sent and received.
//
// Plain and single-threaded: the library uses them from the window thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One heap-held text. Reading it never gives null: an empty text when
// nothing is held.
class LmString {
 public:
  LmString() = default;
  explicit LmString(const char* text) { Assign(text); }

  void Assign(const char* text) { text_ = text ? text : ""; }
  void Assign(const LmString& other) { text_ = other.text_; }
  void Clear() { text_.clear(); }
  // Removes count characters from position (clipped to the text).
  void Erase(size_t position, size_t count);
  const char* Text() const { return text_.c_str(); }
  size_t Length() const { return text_.size(); }
  // printf-style; the result is cut at 1024 characters.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  std::string text_;
};

// A list of records in the order they were added, owning them: removing or
// clearing deletes the records. Index access gives null past the end.
template <typename T>
class LmPtrList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Adds at the end; returns the new element's index (count - 1).
  int32_t Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return Count() - 1;
  }
  T* At(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
  }
  void RemoveAt(int32_t index) {
    if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
  }
  void Clear() { items_.clear(); }
  // The first element (from the front) for which match is true; null when none.
  template <typename Match>
  T* Find(Match match) const {
    for (const auto& item : items_)
      if (match(*item)) return item.get();
    return nullptr;
  }
  template <typename Match>
  int32_t IndexOf(Match match) const {
    for (int32_t i = 0; i < Count(); ++i)
      if (match(*items_[static_cast<size_t>(i)])) return i;
    return -1;
  }

 private:
  std::vector<std::unique_ptr<T>> items_;
};

// A fixed array of item slots, each with a used flag. Items are added at the
// next free index; an index is used when it holds an item and its flag is
// set. The array does not own the items.
template <typename T>
class LmSlotArray {
 public:
  void Init(int32_t capacity) {
    items_.assign(static_cast<size_t>(capacity > 0 ? capacity : 0), nullptr);
    used_.assign(items_.size(), 0);
    nextFree_ = items_.empty() ? -1 : 0;
  }
  void Release() {
    items_.clear();
    used_.clear();
    nextFree_ = -1;
  }
  int32_t Capacity() const { return static_cast<int32_t>(items_.size()); }
  int32_t NextFree() const { return nextFree_; }
  // Adds at the next free index and returns it; -1 when the array is full.
  int32_t Add(T* item, bool flag) {
    int32_t index = nextFree_;
    if (index < 0) return -1;
    items_[static_cast<size_t>(index)] = item;
    used_[static_cast<size_t>(index)] = flag ? 1 : 0;
    nextFree_ = -1;
    for (int32_t i = index + 1; i < Capacity(); ++i)
      if (!items_[static_cast<size_t>(i)]) {
        nextFree_ = i;
        break;
      }
    return index;
  }
  // Sets the flag of an index that holds an item.
  void SetFlag(int32_t index, bool flag) {
    if (Get(index)) used_[static_cast<size_t>(index)] = flag ? 1 : 0;
  }
  bool IsUsed(int32_t index) const { return Get(index) && used_[static_cast<size_t>(index)]; }
  T* Get(int32_t index) const {
    if (index < 0 || index >= Capacity()) return nullptr;
    return items_[static_cast<size_t>(index)];
  }
  int32_t CountUsed() const {
    int32_t count = 0;
    for (int32_t i = 0; i < Capacity(); ++i) count += IsUsed(i) ? 1 : 0;
    return count;
  }

 private:
  std::vector<T*> items_;
  std::vector<uint8_t> used_;
  int32_t nextFree_ = -1;
};

// Little-endian words of the packet layouts.
inline uint32_t LmReadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
inline void LmWriteU32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Delivery kinds of the packet header.
enum : uint8_t {
  PACKET_ACK = 1,
  PACKET_RELIABLE = 2,
  PACKET_SEQUENCED = 3,
  PACKET_UNSEQUENCED = 4,
};

// Size of the header before the payload: kind, sequence, type, length.
constexpr uint32_t kLmHeaderSize = 8;
// An acknowledgement: kind and the sequence it acknowledges.
constexpr uint32_t kLmAckSize = 5;
// Send status of a packet whose send has not completed yet.
constexpr int32_t kLmSendPending = static_cast<int32_t>(0x8000000A);

// The bytes of one packet.
class LmPacketBuffer {
 public:
  // Replaces the bytes by n new ones (not cleared); capacity 0 when n bytes
  // cannot be had.
  void Reserve(uint32_t n);
  void Free();
  uint8_t* Bytes() { return bytes_.get(); }
  const uint8_t* Bytes() const { return bytes_.get(); }
  uint32_t Capacity() const { return capacity_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t capacity_ = 0;
};

// One packet in memory: header and payload bytes, who it goes to or came
// from, and the state of its send.
struct LmPacket {
  LmPacketBuffer buffer;
  uint8_t written = 0;
  uint8_t processed = 0;
  uint32_t length = 0;
  uint32_t writePosition = 0;
  uint32_t to = 0xFFFFFFFF;    // destination player id
  uint32_t from = 0xFFFFFFFF;  // sender player id
  uint32_t time = 0;           // tick of sending or receiving
  uint32_t messageId = 0;      // id of an asynchronous send
  uint32_t completionTime = 0;
  int32_t status = kLmSendPending;
  uint8_t released = 1;  // the store may reuse this packet's slot

  // Ready to write a new packet: type, length and payload go after the 5
  // bytes of kind and sequence.
  void Reset();
  // Appends at the write position; false (nothing written) when the bytes
  // do not fit the buffer.
  bool Append(const void* data, uint32_t count);
  bool AppendU8(uint8_t value);
  bool AppendU16(uint16_t value);
  // Writes kind and sequence; false for a packet never written, a kind
  // outside 1..4 or a buffer too small for them.
  bool Stamp(uint8_t kind, uint32_t sequence);
  void SetSequence(uint32_t sequence);

  // The header as received. Each gives 0 (or null) when the kind is not 1..4
  // or the packet is too short for the field; the payload also when its
  // length runs past the packet's bytes.
  uint8_t Kind() const;
  uint32_t Sequence() const;
  uint8_t Type() const;
  uint16_t PayloadLength() const;
  const uint8_t* Payload() const;

  // Copies this packet into destination; false when it does not fit.
  bool CopyTo(LmPacket* destination) const;
};

// A fixed number of packet copies kept by the session: what it sent (for
// re-sends) and what it received (for in-order delivery to the game).
class LmPacketStore {
 public:
  void Configure(int32_t capacity, uint32_t largestPacket, bool keepUntilReleased,
                 bool waitForCompletion);
  // Stores a copy of packet and returns it; null when the store is disabled
  // or the packet is larger than the largest packet kept.
  LmPacket* Add(const LmPacket& packet);
  // Gives a kept packet's slot back (keep-until-released mode).
  void Release(LmPacket* packet);
  LmPacket* FindBySequence(uint32_t sequence) const;
  LmPacket* FindByMessageId(uint32_t messageId) const;
  // Frees every packet; the next add creates them again.
  void Clear();
  // Changes at every clear: a kept pointer to a stored packet is good only
  // while the generation is the one it was stored in.
  uint32_t Generation() const { return generation_; }

  bool enabled = true;
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  int32_t LastWritten() const { return lastWritten_; }
  uint32_t LargestPacket() const { return largest_; }
  // Slot access for walks over the store in slot order.
  bool IsUsed(int32_t index) const { return slots_.IsUsed(index); }
  LmPacket* Slot(int32_t index) const { return slots_.Get(index); }

 private:
  LmSlotArray<LmPacket> slots_;
  std::vector<std::unique_ptr<LmPacket>> packets_;
  int32_t capacity_ = 0;
  uint32_t largest_ = 0;
  bool keepUntilReleased_ = false;
  bool waitForCompletion_ = false;
  int32_t lastWritten_ = -1;
  int32_t count_ = 0;
  uint32_t generation_ = 0;
};
