#include "frontend/arcade/led_display.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/debug_output.h"
#include "platform/serial.h"
#include "race/hud.h"
#include "tests/pty_pair.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kIdleCredit = {0xfd, 0x0a, 0x0a, 0x0a, 0x01, 0x01, 0x01, 0x0a, 0x0b, 0xfe};
const Bytes kIdleNoCredit = {0xfd, 0x0a, 0x0a, 0x0a, 0x01, 0x01, 0x01, 0x0a, 0x0a, 0xfe};

Bytes Twice(const Bytes& frame) {
  Bytes both = frame;
  both.insert(both.end(), frame.begin(), frame.end());
  return both;
}

// The display's port is one side of a pseudo-terminal; the test reads the
// frames at the other side after every call.
class LedDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok());
    platform::SerialSetDevice("COM1", pty_.Slave());
    LedOpen();
    opened_ = pty_.ReadAvailable();
  }
  void TearDown() override {
    LedClose();
    platform::SerialSetDevice("COM1", "none");
    gLedEvent = 0;
  }
  // The calls (of n) on which a race frame with this energy went out.
  std::vector<int> SendingCalls(int n, int32_t energy) {
    std::vector<int> calls;
    for (int i = 0; i < n; ++i) {
      LedShowValue(100, 200, energy, 200, 11);
      if (!pty_.ReadAvailable().empty()) calls.push_back(i);
    }
    return calls;
  }

  PtyPair pty_;
  Bytes opened_;
};

TEST_F(LedDisplayTest, IdleFramesSayWhetherAGameCanBeStarted) {
  EXPECT_EQ(opened_, kIdleNoCredit);
  LedShowIdle(true);
  EXPECT_EQ(pty_.ReadAvailable(), Twice(kIdleCredit));
  LedShowIdle(false);
  EXPECT_EQ(pty_.ReadAvailable(), Twice(kIdleNoCredit));
}

TEST_F(LedDisplayTest, RaceFrameCarriesDigitsLevelsAndTheEventOnce) {
  LedShowIdle(true);
  pty_.ReadAvailable();
  gLedEvent = 2;
  LedShowValue(123, 150, 200, 7, 0x10c);
  EXPECT_EQ(pty_.ReadAvailable(),
            (Bytes{0xfd, 0x0b, 0x0c, 0x0d, 150, 200, 7, 0x0c, 15, 0xfe}));
  EXPECT_EQ(gLedEvent, 0);
  for (int i = 0; i < 3; ++i) LedShowValue(0, 1, 200, 1, 9);
  gLedEvent = 1;  // set between two sending calls: shown by the next frame
  EXPECT_TRUE(pty_.ReadAvailable().empty());
  LedShowValue(0, 1, 200, 1, 9);
  EXPECT_EQ(pty_.ReadAvailable(), (Bytes{0xfd, 0x0a, 0x0a, 0x0a, 1, 200, 1, 9, 13, 0xfe}));
  for (int i = 0; i < 4; ++i) LedShowValue(0, 1, 200, 1, 9);
  EXPECT_EQ(pty_.ReadAvailable()[8], 11);
}

TEST_F(LedDisplayTest, LowEnergySendsEveryThirdCallAndBlinksDark) {
  EXPECT_EQ(SendingCalls(9, 200), (std::vector<int>{0, 4, 8}));
  LedShowIdle(false);
  pty_.ReadAvailable();
  EXPECT_EQ(SendingCalls(9, 30), (std::vector<int>{0, 3, 6}));
  // Through one blink period at energy 30 the frames sent while the counter
  // stands above 30 in its period of 65 are dark.
  LedShowIdle(false);
  std::vector<int> modes;
  for (int i = 0; i < 96; ++i) {
    LedShowValue(100, 200, 30, 200, 11);
    if (i % 3 == 0) modes.push_back(gLedFrame[8]);
  }
  for (size_t k = 0; k < modes.size(); ++k)
    EXPECT_EQ(modes[k], k * 4 % 65 > 30 ? 10 : 11) << k;
}

TEST_F(LedDisplayTest, RaceValuesBecomeTheDigitsAndLevelsOfTheFrame) {
  struct Case {
    HudLedValues values;
    Bytes frame;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      // 123.9 km/h, half energy, full gun, a seeker held (kind 3 + 9).
      {{123.9f, 57, 0.5f, 1.0f, 12}, {0xfd, 0x0b, 0x0c, 0x0d, 57, 100, 200, 12, 11, 0xfe}},
      // Out-of-range inputs stay within the display: 999 at most, levels 1..200.
      {{4200.0f, 250, 1.7f, -0.3f, 19}, {0xfd, 0x13, 0x13, 0x13, 200, 200, 1, 19, 11, 0xfe}},
      {{nan, 1, nan, nan, 10}, {0xfd, 0x0a, 0x0a, 0x0a, 1, 1, 1, 10, 11, 0xfe}},
  };
  for (const Case& c : cases) {
    LedShowIdle(false);
    pty_.ReadAvailable();
    LedShowRaceValues(c.values);
    EXPECT_EQ(pty_.ReadAvailable(), c.frame) << c.values.speed;
  }
}

TEST(LedDisplayNoPort, EverySendIsSkippedWhenThePortDoesNotOpen) {
  platform::DebugOutputSetQuiet(true);
  platform::SerialSetDevice("COM1", "/nonexistent/tty");
  LedOpen();
  LedShowIdle(true);
  gLedEvent = 3;
  LedShowValue(999, 1, 1, 1, 1);
  EXPECT_EQ(gLedEvent, 0);
  LedClose();
  platform::SerialSetDevice("COM1", "none");
  platform::DebugOutputSetQuiet(false);
}

}  // namespace
