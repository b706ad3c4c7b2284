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

// Presses that come before the reader looks (a reader held up, events
// queued meanwhile) each count; the async state still reports them once.
TEST(Keys, EveryPressBeforeAReadCounts) {
  platform::KeyResetAll();
  for (int i = 0; i < 3; ++i) platform::KeyPress('C');
  platform::KeySetDown('C', true);  // held: auto-repeat adds nothing
  platform::KeySetDown('C', true);
  EXPECT_EQ(platform::KeyTakePresses('C'), 4);
  EXPECT_EQ(platform::KeyTakePresses('C'), 0);
  platform::KeySetDown('C', false);
  platform::KeyPress('C');
  platform::KeyPress('C');
  EXPECT_EQ(platform::KeyAsyncState('C'), 0x0001);
  EXPECT_EQ(platform::KeyTakePresses('C'), 0);
  // A script's presses are counted apart, the same way.
  platform::KeyNoteScripted('C', true);
  platform::KeyNoteScripted('C', false);
  platform::KeyNoteScripted('C', true);
  EXPECT_EQ(platform::KeyTakeScriptedPresses('C'), 2);
  EXPECT_EQ(platform::KeyTakePresses('C'), 0);
  platform::KeyResetAll();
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
