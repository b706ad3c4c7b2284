/*
 * Checks the LZRW1 compressor and decompressor against each other, against exact stream bytes and
 * against damaged streams. Pack and Unpack wrap the raw pointer calls in vectors, and the tests go
 * through them. A round trip alone would miss an error made alike on both sides, so the stream
 * test pins the format itself.
 */
#include "net/lib/lzrw1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Pack(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> packed(LzrwPackedBound(static_cast<uint32_t>(data.size())) + 1, 0xEE);
  uint32_t length = 0;
  LzrwCompress(data.data(), static_cast<uint32_t>(data.size()), packed.data(), &length);
  EXPECT_LE(length, LzrwPackedBound(static_cast<uint32_t>(data.size())));
  EXPECT_EQ(packed.back(), 0xEE);  // nothing written past the bound
  packed.resize(length);
  return packed;
}

std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed, uint32_t capacity, bool* valid) {
  std::vector<uint8_t> out(capacity);
  // length goes in as the room in out and comes back as the bytes written. The result is trimmed
  // to it even on failure, so a caller can see how far a bad stream got.
  uint32_t length = capacity;
  *valid = LzrwDecompress(packed.data(), static_cast<uint32_t>(packed.size()), out.data(), &length);
  out.resize(length);
  return out;
}

std::vector<uint8_t> SetUpLike() {
  // Mostly zero, with a few records of names and numbers, as the set-up is.
  std::vector<uint8_t> data(46056, 0);
  for (size_t i = 0; i < data.size(); i += 1200) std::memcpy(&data[i], "Player 1 Bay 3", 14);
  // The cast keeps the low 8 bits, so the values step by 7 and repeat every 256 bytes: position
  // 756 equals position 500.
  for (size_t i = 500; i < 900; ++i) data[i] = static_cast<uint8_t>(i * 7);
  return data;
}

TEST(Lzrw1, RoundTrips) {
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(5);
  std::vector<uint8_t> noise(5000);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> text;
  for (int i = 0; i < 300; ++i)
    for (const char* c = "lap time 1:02.35 "; *c; ++c) text.push_back(static_cast<uint8_t>(*c));
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"one byte", {9}},
      {"short", {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}},
      {"set-up", SetUpLike()},
      {"noise", noise},
      {"text", text},
      {"slot table", std::vector<uint8_t>(706, 0x20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> packed = Pack(c.data);
    bool valid = false;
    EXPECT_EQ(Unpack(packed, static_cast<uint32_t>(c.data.size()), &valid), c.data);
    EXPECT_TRUE(valid);
  }
  EXPECT_LT(Pack(SetUpLike()).size(), 46056u / 6);
}

TEST(Lzrw1, StreamForm) {
  // Fewer than 16 bytes: literals only, one control word of zero bits.
  std::vector<uint8_t> shortRun(15, 'a');
  std::vector<uint8_t> packed = Pack(shortRun);
  ASSERT_EQ(packed.size(), 17u);
  EXPECT_EQ(packed[0], 0);
  EXPECT_EQ(packed[1], 0);

  // 16 literals: one full control word and no spare one after them.
  std::vector<uint8_t> sixteen;
  for (uint8_t i = 0; i < 16; ++i) sixteen.push_back(i * 17);
  // 2 + 16 = 18; a spare control word would make it 20.
  EXPECT_EQ(Pack(sixteen).size(), 18u);

  // A run of one byte: a literal, then a copy of 16 from one byte back.
  std::vector<uint8_t> run(33, 'z');
  packed = Pack(run);
  ASSERT_GE(packed.size(), 5u);
  EXPECT_EQ(packed[0] & 0x3, 0x2);  // item 0 literal, item 1 copy
  EXPECT_EQ(packed[2], 'z');
  // The low four bits hold the length less one, so 15 means 16.
  EXPECT_EQ(packed[3], 0x0F);  // length 16
  // A copy of 16 from offset 1 reads bytes it has itself just written, so unpacking must go
  // forwards byte by byte.
  EXPECT_EQ(packed[4], 0x01);  // offset 1
}

TEST(Lzrw1, HostileStreamsStopInsideTheBuffers) {
  struct Case {
    const char* name;
    std::vector<uint8_t> packed;
    uint32_t capacity;
    // Bytes written before the stop. Literals go out singly, so 2 of 3 fit a capacity of 2; a copy
    // is refused whole, so 1 + 16 into 10 leaves just the 1.
    size_t produced;
  } cases[] = {
      {"copy before the start", {0x01, 0x00, 0x0F, 0x05}, 64, 0},
      {"copy of offset 0", {0x02, 0x00, 'a', 0x0F, 0x00}, 64, 1},
      {"copy item cut short", {0x02, 0x00, 'a', 0x0F}, 64, 1},
      {"control word cut short", {0x00}, 64, 0},
      {"literals past the capacity", {0x00, 0x00, 'a', 'b', 'c'}, 2, 2},
      {"copy past the capacity", {0x02, 0x00, 'a', 0x0F, 0x01}, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool valid = true;
    EXPECT_EQ(Unpack(c.packed, c.capacity, &valid).size(), c.produced);
    EXPECT_FALSE(valid);
  }
}

}  // namespace
