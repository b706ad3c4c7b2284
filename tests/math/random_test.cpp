/*
 * Checks a 16-bit linear congruential generator that has two separate streams. Each draw replaces
 * the stream's seed with 3141 * seed + 13867, cut to 16 bits, and returns it. The tests fix the
 * first values, the full period and the independence of the streams.
 */
#include "math/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Random, StreamARunsTheGamesSequenceFromZero) {
  SetRandSeed(0);
  EXPECT_EQ(RandA(), 13867u);
  // 3141 * 13867 + 13867 = 43570114, and its low 16 bits are 54210.
  EXPECT_EQ(RandA(), 54210u);
  EXPECT_EQ(RandA(), 24949u);
  EXPECT_EQ(RandA(), 63156u);
  SetRandSeed(0);
  float f = RandFloat();
  EXPECT_EQ(f, 13867.0f * 1.5259022e-5f);
  EXPECT_NEAR(f, 0.21160, 1e-5);
  EXPECT_EQ(GetRandSeed(), 13867u);
}

TEST(Random, EveryStateComesRoundOnceAndRandFloatSpansZeroToOne) {
  std::vector<bool> seen(65536);
  SetRandSeed(0);
  // Both start outside the range of the draws, so the first draw replaces them.
  float lowest = 2.0f, highest = -1.0f;
  for (int i = 0; i < 65536; ++i) {
    float f = RandFloat();
    uint32_t x = GetRandSeed();
    ASSERT_LT(x, 65536u);
    ASSERT_FALSE(seen[x]) << i;
    seen[x] = true;
    lowest = std::min(lowest, f);
    highest = std::max(highest, f);
  }
  // After 65536 distinct states the sequence is back at its starting seed.
  EXPECT_EQ(GetRandSeed(), 0u);
  EXPECT_EQ(lowest, 0.0f);
  EXPECT_EQ(highest, 65535.0f * 1.5259022e-5f);
  EXPECT_LE(highest, 1.0f);
}

TEST(Random, StreamsAreIndependentAndSeedsRoundTrip) {
  SetRandSeed(1234);
  gRandSeedB = 0;
  uint32_t b1 = RandB();
  uint32_t a = GetRandSeed();
  SetRandSeed(a);
  EXPECT_EQ(GetRandSeed(), 1234u);
  EXPECT_EQ(b1, 13867u);
  EXPECT_EQ(RandBAlt(), 54210u);  // the second entry draws from the same stream
  EXPECT_EQ(GetRandSeed(), 1234u);
  RandA();
  EXPECT_EQ(gRandSeedB, 54210u);
  // A seed from the network is stored as it came and still yields 16-bit values.
  SetRandSeed(0x12345678u);
  EXPECT_EQ(GetRandSeed(), 0x12345678u);
  // Unsigned overflow drops bits above the 32nd, so the low 16 bits stay exact.
  EXPECT_EQ(RandA(), (3141u * 0x12345678u + 13867u) & 0xFFFFu);
}

}  // namespace
