#include "platform/keys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(Keys, LatchReportsAPressOnceAndDownWhileHeld) {
  platform::KeyResetAll();
  EXPECT_EQ(platform::KeyAsyncState('C'), 0);
  platform::KeyPress('C');
  EXPECT_EQ(platform::KeyAsyncState('C'), 0x0001);  // pressed since the last read, up now
  EXPECT_EQ(platform::KeyAsyncState('C'), 0);       // the read cleared the latch
  platform::KeySetDown('C', true);
  EXPECT_EQ(platform::KeyAsyncState('C'), 0x8001);
  EXPECT_EQ(platform::KeyAsyncState('C'), 0x8000);
  platform::KeySetDown('C', false);
  EXPECT_FALSE(platform::KeyIsDown('C'));
  // Codes outside the table are ignored, not out of bounds.
  platform::KeySetDown(-1, true);
  platform::KeySetDown(256, true);
  EXPECT_EQ(platform::KeyAsyncState(256), 0);
}

TEST(Keys, NoPressIsLostOrDoubledAcrossThreads) {
  platform::KeyResetAll();
  constexpr int kPresses = 2000;
  std::atomic<int> seen{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) seen += platform::KeyAsyncState('C') & 1;
  });
  for (int i = 0; i < kPresses; ++i) {
    platform::KeyPress('C');
    // Wait until the reader has taken this press before making the next, so
    // each press is one latch.
    while (seen.load() < i + 1) std::this_thread::yield();
  }
  done = true;
  reader.join();
  EXPECT_EQ(seen.load(), kPresses);
}

}  // namespace
