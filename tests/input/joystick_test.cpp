/*
 * Feeds scripted raw readings to the joystick device and checks the record that a poll leaves
 * behind. Poll sets one state and polls once; Steady repeats it until smoothing no longer shows,
 * so scaling is tested with Steady and timing with Poll. Devices, calibration and services are set
 * up first and Start is called after them, because a poll skips a device that is not started and
 * enabled. The calibration limits and the wheel switches are globals that the tests set directly.
 */
#include "input/joystick.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/input/input_fixture.h"

namespace {

// One wheel with pedals, ten buttons and a hat, started and enabled; the
// calibration is the identity (a reading scales to itself).
class JoystickTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    platform::JoystickInfo wheel;
    wheel.name = "Cabinet Wheel";
    wheel.type = platform::JoystickType::kWheel;
    wheel.axes = platform::kJoystickAxisX | platform::kJoystickAxisY | platform::kJoystickAxisZ;
    wheel.buttons = 10;
    wheel.povs = 1;
    platform::JoystickScriptAdd(wheel);
    SetCalibration(0, 32768, 65536, 0, 32768, 65536);
  }

  static void SetCalibration(uint32_t minX, uint32_t midX, uint32_t maxX, uint32_t minY,
                             uint32_t midY, uint32_t maxY) {
    gJoyMinX = minX;
    gJoyMidX = midX;
    gJoyMaxX = maxX;
    gJoyMinY = minY;
    gJoyMidY = midY;
    gJoyMaxY = maxY;
  }
  static void Start() {
    ASSERT_TRUE(InputStart());
    InputEnableDevice(0, 0);
  }
  static InputDevice Poll(int32_t x, int32_t y, uint32_t buttons = 0) {
    platform::JoystickState state;
    state.x = x;
    state.y = y;
    state.z = 1234;
    state.pov[0] = 9000;
    for (int b = 0; b < platform::kJoystickMaxButtons; ++b)
      state.buttons[b] = (buttons >> b) & 1 ? platform::kButtonDown : 0;
    platform::JoystickScriptSetState(0, state);
    return PollDevice(0);
  }
  // Polls a steady reading until the smoothing rings hold only it.
  static InputDevice Steady(int32_t x, int32_t y, uint32_t buttons = 0) {
    // Smoothing covers four samples: three polls here and the returned one push out older
    // readings. Button edges are spent by then, so pressed is already 0 in the returned record for
    // a button held throughout.
    for (int i = 0; i < 3; ++i) Poll(x, y, buttons);
    return Poll(x, y, buttons);
  }
};

TEST_F(JoystickTest, StartDescribesTheDeviceAndRecordsAwaitTheirFirstRead) {
  Start();
  InputDevice wheel = Device(0);
  EXPECT_EQ(wheel.flags, kInputPresent | kInputEnabled | kInputAxisX | kInputAxisY | kInputAxisZ |
                             kInputPov);
  EXPECT_EQ(wheel.kind, kJoystickKindWheel);
  EXPECT_EQ(wheel.storedValue, kJoystickKindWheel);  // nothing stored in the registry
  EXPECT_EQ(wheel.buttonCount, 10);
  EXPECT_EQ(wheel.povCount, 1);
  EXPECT_EQ(wheel.steering, -1);
  EXPECT_EQ(wheel.pedal, -1);
  EXPECT_EQ(wheel.pov, -1);
  EXPECT_EQ(Device(1).flags, 0u);  // no second joystick
  InputDevice record{};
  EXPECT_EQ(InputGetDevice(6, &record), 0);
  EXPECT_EQ(InputGetDevice(-1, &record), 0);
  InputShutdown();
  EXPECT_EQ(InputGetDevice(0, &record), 0);  // not started
  EXPECT_FALSE(platform::JoystickScriptAcquired(0));
}

TEST_F(JoystickTest, StoredRegistryValueAndForceFeedbackAreTakenAtStart) {
  const uint8_t stored[] = {7, 0, 0, 0};
  // The value name holds the device number 00 and the device name, so the wheel added below must
  // be called FF Wheel for the stored 7 to be found.
  ASSERT_TRUE(platform::RegistrySetValue(2, kJoystickRegistryKey, "Joystick_00_FF Wheel",
                                         platform::kRegDword, stored, sizeof stored));
  platform::JoystickScriptClear();
  platform::JoystickInfo wheel;
  wheel.name = "FF Wheel";
  wheel.type = platform::JoystickType::kWheel;
  wheel.forceFeedback = true;
  platform::JoystickScriptAdd(wheel);
  InputEnableForceFeedback(true);
  Start();
  InputDevice record = Device(0);
  EXPECT_EQ(record.storedValue, 7);
  EXPECT_TRUE(record.flags & kInputForceFeedback);
  EXPECT_FALSE(platform::JoystickScriptAutoCentre(0));
}

TEST_F(JoystickTest, SteadyReadingsScaleByTheCalibration) {
  SetCalibration(0, 30000, 60000, 0, 30000, 60000);
  Start();
  struct Case {
    int32_t raw;
    int32_t scaled;
  };
  // Each half is scaled on its own: 45000 gives 32768 + 15000 / 30000 x 32768 = 49152, and 15000
  // gives 15000 / 30000 x 32768 = 16384.
  const Case cases[] = {
      {45000, 49152},  // halfway from the centre to the maximum
      {15000, 16384},  // halfway from the minimum to the centre
      {30000, 32768},
      {60000, 65535},  // the maximum itself: 65536, clamped
      {65535, 65535},  // beyond the maximum
      {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Steady(c.raw, c.raw).steering, c.scaled) << c.raw;
  EXPECT_EQ(Steady(45000, 15000).pedal, 16384);
  InputDevice record = Steady(0, 0);
  EXPECT_EQ(record.z, 1234);  // raw
  EXPECT_EQ(record.pov, 9000);
}

TEST_F(JoystickTest, FourSamplesAreAveragedStartingFromTheCentre) {
  Start();
  std::vector<int32_t> seen;
  // Fractions are cut off, not rounded: the first average, 163839 / 4 = 40959.75, gives 40959, and
  // the second, 196606 / 4 = 49151.5, gives 49151.
  for (int i = 0; i < 5; ++i) seen.push_back(Poll(65535, 32768).steering);
  // (3 x 32768 + 65535) / 4, then two, three and four samples at 65535.
  EXPECT_EQ(seen, (std::vector<int32_t>{40959, 49151, 57343, 65535, 65535}));
}

TEST_F(JoystickTest, DeadZoneCentresValuesStrictlyInsideIt) {
  struct Case {
    float scaled;
    int32_t value;
  };
  // With d = 0.05 the zone is 31129.6 .. 34406.4, both ends open.
  const Case cases[] = {{31129.0f, 31129}, {31130.0f, 32768}, {34406.0f, 32768},
                        {34407.0f, 34407}, {-5.0f, 0},        {70000.0f, 65535}};
  for (const Case& c : cases) EXPECT_EQ(PlayAxisValue(c.scaled, 0.05f), c.value) << c.scaled;

  InputServices services;
  services.joyDeadZone = [] { return 0.05f; };
  SetInputServices(services);
  Start();
  // 33000 is 232 from the centre, inside the 1638.4 of the zone, and snaps to it. 35000 is outside
  // and passes unchanged: the zone is not subtracted from values beyond it.
  EXPECT_EQ(Steady(33000, 33000).steering, 32768);
  EXPECT_EQ(Steady(35000, 33000).steering, 35000);
}

TEST_F(JoystickTest, ACentreAtAnEndNeverDividesByZero) {
  struct Case {
    float raw, minimum, centre, maximum, scaled;
  };
  const Case cases[] = {
      {50000, 0, 40000, 40000, 65536},  // centre = maximum: beyond it is the end
      {40000, 0, 40000, 40000, 32768},
      {100, 100, 100, 60000, 32768},    // centre = minimum
      {50, 100, 100, 60000, 0},
      {500, 500, 500, 500, 32768},      // minimum = maximum
      {501, 500, 500, 500, 65536},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaleAxis(c.raw, c.minimum, c.centre, c.maximum), c.scaled) << c.raw;

  SetCalibration(1000, 1000, 1000, 1000, 1000, 1000);
  Start();
  InputDevice record = Steady(2000, 0);
  EXPECT_EQ(record.steering, 65535);
  EXPECT_EQ(record.pedal, 0);
  gJoyCalibrationStep = 1;
  Steady(2000, 0);
  // The cross swings 128 either side of (320, 256). Steering at its end gives 448; the pedal works
  // upside down, so its minimum gives 384.
  EXPECT_EQ(gJoyCursorX, 320 + 128);
  EXPECT_EQ(gJoyCursorY, 256 + 128);
}

TEST_F(JoystickTest, CalibrationStepsLearnTheRangeAndTheCentre) {
  SetCalibration(20000, 32768, 45000, 20000, 32768, 45000);
  Start();
  InputDevice before = Steady(32768, 32768);
  gJoyCalibrationStep = 2;
  Steady(60000, 10000);
  Steady(5000, 50000);
  EXPECT_EQ(gJoyMaxX, 60000u);
  EXPECT_EQ(gJoyMinX, 5000u);
  EXPECT_EQ(gJoyMaxY, 50000u);
  EXPECT_EQ(gJoyMinY, 10000u);
  EXPECT_EQ(gJoyMidX, 32768u);
  // Outside play the records keep their last play values.
  EXPECT_EQ(Device(0).steering, before.steering);
  EXPECT_EQ(gJoyCursorX, 320 - 128);  // at the minimum just learnt
  EXPECT_EQ(gJoyCursorY, 256 - 128);  // pedal at its maximum: the cross rises

  // Step 3 takes the current position as the centre, which is why the cross then stands exactly at
  // (320, 256) although neither axis is halfway along its range.
  gJoyCalibrationStep = 3;
  Steady(40000, 20000);
  EXPECT_EQ(gJoyMidX, 40000u);
  EXPECT_EQ(gJoyMidY, 20000u);
  EXPECT_EQ(gJoyCursorX, 320);
  EXPECT_EQ(gJoyCursorY, 256);

  gJoyCalibrationStep = 1;  // showing only: nothing learnt
  Steady(50000, 30000);
  EXPECT_EQ(gJoyCursorX, 320 + 64);  // halfway from the centre 40000 to 60000
  EXPECT_EQ(gJoyMidX, 40000u);

  gJoyCalibrationStep = 0;
  EXPECT_EQ(Steady(50000, 30000).steering, 49152);
}

TEST_F(JoystickTest, SteeringGivesDirectionsEveryTwentyFivePolls) {
  gWheelNavigation = 1;
  Start();
  Steady(32768, 32768);
  // The limit is 32768 + 3/4 x 32768 = 57344. The average at poll 2 is 57343, one short, so the
  // first direction comes at poll 3; the next two follow 25 polls apart, at 28 and 53.
  std::vector<int> rightPolls;
  for (int poll = 0; poll < 60; ++poll) {
    InputDevice record = Poll(65535, 32768);
    if (record.held & kCommandRight) {
      rightPolls.push_back(poll);
      EXPECT_EQ(record.direction, 2);
    }
    EXPECT_FALSE(record.held & kCommandLeft);
  }
  // The average passes three quarters of the way to the end at poll 3.
  EXPECT_EQ(rightPolls, (std::vector<int>{3, 28, 53}));

  // Back at the centre the counter runs out; swapped, the wheel's right
  // gives left.
  for (int i = 0; i < 30; ++i) Poll(32768, 32768);
  gWheelSwap = 1;
  InputDevice swapped = Steady(65535, 32768);
  EXPECT_TRUE(swapped.held & kCommandLeft);
  // Steady's fourth poll gave the direction and set the counter. Its 24 matches the 24 polls
  // without a direction between two hits, such as 4 to 27 above.
  EXPECT_EQ(gWheelRepeatDelay, 24);
  gWheelSwap = 0;
  for (int i = 0; i < 30; ++i) Poll(32768, 32768);
  // The direction has to come on exactly the fourth poll, since the repeat counter would keep one
  // given on the third out of the record returned here.
  EXPECT_TRUE(Steady(0, 32768).held & kCommandLeft);
}

TEST_F(JoystickTest, PedalGivesUpAndDownOnEveryPoll) {
  gWheelNavigation = 1;
  Start();
  // The mask 3 keeps the up and down bits. Steady returns its fourth poll, and the bit is there
  // each time, so the pedal has no repeat counter like the steering's.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Steady(32768, 65535).held & 3, kCommandDown);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Steady(32768, 0).held & 3, kCommandUp);
  EXPECT_EQ(Steady(32768, 50000).held & 3, 0u);  // not beyond three quarters
  gWheelNavigation = 0;
  EXPECT_EQ(Steady(32768, 65535).held, 0u);
}

TEST_F(JoystickTest, ButtonsBecomeCommandBits) {
  struct Case {
    int button;
    uint32_t plain, navigating;
  };
  // Navigating moves the first four buttons out of the low four bits, which then carry directions
  // from the wheel and pedal: 0x1 becomes 0x10, and button 2 loses 0x4 and keeps 0x40. Buttons 4
  // to 9 give the same bit in both modes.
  const Case cases[] = {
      {0, 0x1, 0x10},     {1, 0x2, 0x20},     {2, 0x44, 0x40},    {3, 0x8, 0x80},
      {4, 0x100, 0x100},  {5, 0x200, 0x200},  {6, 0x400, 0x400},  {7, 0x800, 0x800},
      {8, 0x1000, 0x1000}, {9, 0x2000, 0x2000}, {10, 0, 0},         {31, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoystickButtonCommands(1u << c.button, false), c.plain) << c.button;
    EXPECT_EQ(JoystickButtonCommands(1u << c.button, true), c.navigating) << c.button;
  }

  Start();
  InputDevice record = Steady(32768, 32768, 0x1 | 0x4 | 0x400);  // button 10 is beyond the count
  EXPECT_EQ(record.held, 0x1u | 0x44u);
  EXPECT_EQ(gJoyButtons, 0x5u);
  // The direction index comes from the axes only.
  EXPECT_EQ(record.direction, -1);
}

TEST(InputDirection, IndexOfEveryDirectionWord) {
  // Indexes go clockwise in eighths from up = 0, so right is 2, down 4 and left 6. Opposite
  // directions cancel: word 7, up, down and left, gives 6, and word 12, left and right, gives -1.
  const int32_t expected[16] = {-1, 0, 4, -1, 6, 7, 5, 6, 2, 1, 3, 2, -1, 0, 4, -1};
  for (uint32_t held = 0; held < 16; ++held)
    EXPECT_EQ(InputDirectionIndex(held | 0x100), expected[held]) << held;
}

TEST_F(JoystickTest, PressedAndReleasedFollowTheHeldBits) {
  Start();
  std::vector<InputDevice> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(Poll(32768, 32768, 1u << 4));
  frames.push_back(Poll(32768, 32768, 0));
  for (const InputDevice& frame : frames) EXPECT_EQ(frame.held & 0x100, &frame == &frames[3] ? 0u : 0x100u);
  EXPECT_EQ(frames[0].pressed, 0x100u);
  EXPECT_EQ(frames[1].pressed, 0u);
  EXPECT_EQ(frames[2].pressed, 0u);
  EXPECT_EQ(frames[3].released, 0x100u);
  EXPECT_EQ(frames[2].released, 0u);
}

TEST_F(JoystickTest, AnInactiveWindowReadsNothingAndReleasesWhatWasHeld) {
  static bool active = true;
  active = true;
  InputServices services;
  services.windowActive = [] { return active; };
  SetInputServices(services);
  Start();
  Steady(45000, 32768, 1u << 5);
  active = false;
  InputDevice first = Poll(60000, 32768, 1u << 5);
  EXPECT_EQ(first.held, 0u);
  // The release is reported once, on the first inactive poll, although the button stays down
  // throughout; on return the same button counts as a new press.
  EXPECT_EQ(first.released, 0x200u);
  EXPECT_EQ(first.steering, 45000);  // not read
  InputDevice second = Poll(60000, 32768, 1u << 5);
  EXPECT_EQ(second.released, 0u);
  active = true;
  EXPECT_EQ(Poll(60000, 32768, 1u << 5).pressed, 0x200u);
}

TEST_F(JoystickTest, OnlyPresentEnabledDevicesArePolled) {
  ASSERT_TRUE(InputStart());
  Steady(60000, 32768, 1);
  EXPECT_EQ(Device(0).steering, -1);  // not enabled: skipped
  InputEnableDevice(0, kInputForceFeedbackWanted);
  InputEnableDevice(0, 0);
  InputEnableDevice(kInputKeyboard, kInputForceFeedbackWanted);
  // Enables are counted, so two need two disables; the force feedback bit is not counted and
  // follows the latest call.
  EXPECT_EQ(Device(0).enableCount, 2);
  EXPECT_FALSE(Device(0).flags & kInputForceFeedbackWanted);  // the last enable's bit
  EXPECT_FALSE(Device(kInputKeyboard).flags & kInputForceFeedbackWanted);
  EXPECT_EQ(Steady(60000, 32768, 1).held, 1u);
  // Returns 1 only when the last enable is undone: the count goes 2, 1, 0, giving 0 and then 1.
  EXPECT_EQ(InputDisableDevice(0), 0);
  EXPECT_EQ(InputDisableDevice(0), 1);
  EXPECT_EQ(InputDisableDevice(0), 0);  // no longer enabled
  InputEnableDevice(1, 0);              // not present: nothing
  EXPECT_EQ(Device(1).enableCount, 0);
  InputDevice kept = Device(0);
  EXPECT_EQ(Poll(32768, 32768, 0).held, kept.held);  // record left as it was
}

TEST_F(JoystickTest, ALostDeviceIsTakenAgainAndAGoneOneReadsNothing) {
  Start();
  Steady(32768, 32768, 1);
  // The loss is repaired inside the next poll, which still reads the button, so play sees no false
  // release.
  platform::JoystickUnacquire(0);
  EXPECT_EQ(Poll(32768, 32768, 1).held, 1u);
  EXPECT_TRUE(platform::JoystickScriptAcquired(0));
  platform::JoystickScriptSetUnplugged(0, true);
  InputDevice gone = Poll(32768, 32768, 1);
  EXPECT_EQ(gone.held, 0u);
  EXPECT_EQ(gone.released, 1u);
}

TEST_F(JoystickTest, TheBannerNamesBothRevisions) {
  EXPECT_STREQ(GetInputBanner(), "JOY Independ:76 $ Dependent:26 $");
}

}  // namespace
