/*
 * Exercises a bounded string, an owning list, a flagged slot array, packets and packet stores
 * through their public calls, with edge cases beside normal use. The packet tests share
 * MakePacket, which builds a packet in the order its layout needs: reserve, reset, append type,
 * length and payload, then stamp kind and sequence. The store tests pass such packets to Add and
 * compare the returned slot pointers, since the slot taken is what sets the three configurations
 * apart. Several sizes sit one byte either side of a limit and so depend on the 8-byte header.
 */
#include "net/lib/lm_containers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(LmString, EditsAndFormatting) {
  LmString text;
  EXPECT_STREQ(text.Text(), "");
  text.Assign(nullptr);
  EXPECT_STREQ(text.Text(), "");
  text.Assign("User[2] left");
  // Erase takes a start and a count: 3 characters from index 4 cut out "[2]" and close the gap.
  text.Erase(4, 3);
  EXPECT_STREQ(text.Text(), "User left");
  text.Erase(5, 100);  // clipped to the text
  EXPECT_STREQ(text.Text(), "User ");
  text.Erase(50, 1);
  EXPECT_STREQ(text.Text(), "User ");
  text.Format("%s %d", "lap", 3);
  EXPECT_STREQ(text.Text(), "lap 3");
  std::string longText(3000, 'x');
  text.Format("%s", longText.c_str());
  EXPECT_EQ(text.Length(), 1024u);
}

TEST(LmPtrList, IndexOrderAndNullPastTheEnd) {
  LmPtrList<int> list;
  EXPECT_EQ(list.At(0), nullptr);
  EXPECT_EQ(list.Add(std::make_unique<int>(10)), 0);
  EXPECT_EQ(list.Add(std::make_unique<int>(20)), 1);
  EXPECT_EQ(list.Add(std::make_unique<int>(20)), 2);
  EXPECT_EQ(list.At(list.Count()), nullptr);
  EXPECT_EQ(list.At(-1), nullptr);
  EXPECT_EQ(list.IndexOf([](int v) { return v == 20; }), 1);  // first match
  // Removal closes the gap: the 20 at index 1 moves to index 0, so an index held across a removal
  // goes stale.
  list.RemoveAt(0);
  EXPECT_EQ(*list.At(0), 20);
  EXPECT_EQ(list.Count(), 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Find([](int) { return true; }), nullptr);
}

TEST(LmSlotArray, NextFreeSkipsTakenSlotsAndEndsFull) {
  int a = 1, b = 2, c = 3;
  // The slots hold plain pointers to these locals, so the array must not free them.
  LmSlotArray<int> slots;
  slots.Init(3);
  EXPECT_EQ(slots.Add(&a, true), 0);
  EXPECT_EQ(slots.Add(&b, false), 1);
  // Slot 1 has a pointer but a false flag, so only slot 0 counts: the flag decides use, not the
  // pointer.
  EXPECT_EQ(slots.CountUsed(), 1);
  slots.SetFlag(1, true);
  EXPECT_TRUE(slots.IsUsed(1));
  EXPECT_EQ(slots.Add(&c, true), 2);
  EXPECT_EQ(slots.NextFree(), -1);
  EXPECT_EQ(slots.Add(&c, true), -1);
  EXPECT_EQ(slots.Get(3), nullptr);
  EXPECT_FALSE(slots.IsUsed(7));
  EXPECT_EQ(slots.CountUsed(), 3);
}

// A packet of kind, sequence and a payload of n bytes.
LmPacket MakePacket(uint8_t kind, uint32_t sequence, uint8_t type, uint32_t n,
                    uint32_t capacity = 1000) {
  LmPacket packet;
  packet.buffer.Reserve(capacity);
  // Reset leaves length at 5, past the bytes for kind and sequence that Stamp fills in last, so
  // appending begins at the type byte.
  packet.Reset();
  packet.AppendU8(type);
  packet.AppendU16(static_cast<uint16_t>(n));
  std::string payload(n, static_cast<char>(type));
  packet.Append(payload.data(), n);
  packet.Stamp(kind, sequence);
  return packet;
}

TEST(LmPacket, HeaderWrittenAndReadLittleEndian) {
  LmPacket packet = MakePacket(PACKET_SEQUENCED, 0x01020304, 42, 3);
  // 5 bytes of kind and sequence, 1 of type, 2 of payload length and 3 of payload make 11.
  ASSERT_EQ(packet.length, 11u);
  const uint8_t* bytes = packet.buffer.Bytes();
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[1], 0x04);
  EXPECT_EQ(bytes[4], 0x01);
  EXPECT_EQ(bytes[5], 42);
  EXPECT_EQ(bytes[6], 3);
  EXPECT_EQ(bytes[7], 0);
  EXPECT_EQ(packet.Kind(), PACKET_SEQUENCED);
  EXPECT_EQ(packet.Sequence(), 0x01020304u);
  EXPECT_EQ(packet.Type(), 42);
  EXPECT_EQ(packet.PayloadLength(), 3);
  EXPECT_EQ(packet.Payload(), bytes + 8);
}

TEST(LmPacket, InvalidOrShortHeadersReadAsNothing) {
  LmPacket packet;
  packet.buffer.Reserve(16);
  packet.Reset();
  EXPECT_FALSE(packet.Stamp(PACKET_RELIABLE, 1));  // never written
  packet.AppendU8(7);
  EXPECT_FALSE(packet.Stamp(0, 1));
  EXPECT_FALSE(packet.Stamp(5, 1));

  struct Case {
    const char* name;
    // The lengths are passed explicitly because the bytes contain zeros, at which a plain literal
    // would end.
    std::string bytes;
  } cases[] = {
      {"kind 0", std::string("\0\1\0\0\0\x10\2\0ab", 10)},
      {"kind 9", std::string("\x09\1\0\0\0\x10\2\0ab", 10)},
      {"length past the bytes", std::string("\x02\1\0\0\0\x10\x09\0ab", 10)},
      {"header cut short", std::string("\x02\1\0\0\0\x10", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bytes bypass Append and Stamp, so length must be set by hand. In the third case the
    // header claims 9 payload bytes but only 10 - 8 = 2 are there.
    std::memcpy(packet.buffer.Bytes(), c.bytes.data(), c.bytes.size());
    packet.length = static_cast<uint32_t>(c.bytes.size());
    EXPECT_EQ(packet.PayloadLength(), 0);
    EXPECT_EQ(packet.Payload(), nullptr);
  }
  // An acknowledgement is exactly kind and sequence.
  std::memcpy(packet.buffer.Bytes(), "\x01\x07\0\0\0", 5);
  packet.length = 5;
  EXPECT_EQ(packet.Kind(), PACKET_ACK);
  EXPECT_EQ(packet.Sequence(), 7u);
  // Byte 5 of the buffer still holds 0x10 from the cases above; the type reads as 0 because length
  // ends before it.
  EXPECT_EQ(packet.Type(), 0);
}

TEST(LmPacket, WritesPastTheBufferAndOversizeCopiesAreRefused) {
  LmPacket packet;
  packet.buffer.Reserve(9);
  packet.Reset();
  EXPECT_TRUE(packet.AppendU16(1));
  EXPECT_TRUE(packet.AppendU16(2));
  // The 9 bytes hold the 5 set aside by Reset plus two 16-bit values, so nothing more fits, and
  // the refusal leaves length unchanged.
  EXPECT_FALSE(packet.AppendU8(3));
  EXPECT_EQ(packet.length, 9u);
  LmPacket big = MakePacket(PACKET_RELIABLE, 1, 5, 20);
  LmPacket small;
  // The packet takes 8 + 20 = 28 bytes, so 27 is one short and 28 fits exactly.
  small.buffer.Reserve(27);
  EXPECT_FALSE(big.CopyTo(&small));
  small.buffer.Reserve(28);
  big.from = 9;
  ASSERT_TRUE(big.CopyTo(&small));
  EXPECT_EQ(small.from, 9u);
  EXPECT_EQ(small.Type(), 5);
}

TEST(LmPacketStore, OverwritingStoreTakesSlotsInTurn) {
  LmPacketStore store;
  // Three slots of 268 bytes: a payload of 260 plus the 8-byte header just fits, 261 does not.
  store.Configure(3, 268, false, false);
  EXPECT_EQ(store.Add(MakePacket(PACKET_SEQUENCED, 1, 1, 261)), nullptr);  // 269 bytes
  for (uint32_t n = 1; n <= 4; ++n) ASSERT_NE(store.Add(MakePacket(PACKET_SEQUENCED, n, 1, 260)), nullptr);
  EXPECT_EQ(store.LastWritten(), 0);  // the fourth wrapped onto slot 0
  EXPECT_EQ(store.FindBySequence(1), nullptr);
  EXPECT_EQ(store.FindBySequence(4), store.Slot(0));
  store.enabled = false;
  EXPECT_EQ(store.Add(MakePacket(PACKET_SEQUENCED, 5, 1, 1)), nullptr);
}

TEST(LmPacketStore, KeepModeReusesReleasedSlotsAndOverwritesNewestWhenFull) {
  LmPacketStore store;
  store.Configure(3, 268, true, false);
  LmPacket* first = store.Add(MakePacket(PACKET_RELIABLE, 1, 1, 4));
  store.Add(MakePacket(PACKET_RELIABLE, 2, 1, 4));
  LmPacket* third = store.Add(MakePacket(PACKET_RELIABLE, 3, 1, 4));
  EXPECT_EQ(store.Count(), 3);
  // Full: the newest (sequence 3) is the one replaced.
  EXPECT_EQ(store.Add(MakePacket(PACKET_RELIABLE, 4, 1, 4)), third);
  EXPECT_EQ(store.FindBySequence(3), nullptr);
  EXPECT_NE(store.FindBySequence(1), nullptr);
  EXPECT_EQ(store.Count(), 3);
  store.Release(first);
  store.Release(first);  // a second release changes nothing
  EXPECT_EQ(store.Count(), 2);
  // A released slot is taken before a held one is overwritten, and its released mark is cleared. A
  // pointer kept after Release may thus come to name another packet.
  EXPECT_EQ(store.Add(MakePacket(PACKET_RELIABLE, 5, 1, 4)), first);
  EXPECT_EQ(first->released, 0);
  EXPECT_EQ(store.Count(), 3);
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(store.FindBySequence(5), nullptr);
}

TEST(LmPacketStore, CompletionModeTakesCompletedSends) {
  LmPacketStore store;
  store.Configure(2, 268, false, true);
  LmPacket sent = MakePacket(PACKET_RELIABLE, 1, 1, 4);
  sent.messageId = 77;
  LmPacket* a = store.Add(sent);
  LmPacket* b = store.Add(MakePacket(PACKET_RELIABLE, 2, 1, 4));
  EXPECT_EQ(store.FindByMessageId(77), a);
  a->status = 0;  // completed
  EXPECT_EQ(store.Add(MakePacket(PACKET_RELIABLE, 3, 1, 4)), a);
  // Packet 4 lands on a again, replacing packet 3 rather than the pending packet 2 in b.
  EXPECT_EQ(store.Add(MakePacket(PACKET_RELIABLE, 4, 1, 4)), a);  // b still pending
  EXPECT_NE(b, a);
}

}  // namespace
