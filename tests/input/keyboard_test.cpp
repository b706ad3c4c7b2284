/*
 * Presses simulated keys and checks the keyboard's record and the services its poll calls. The
 * fixture's services write their calls to gCalls.log in order, and gCalls also holds the answers
 * the services give back, so a test sets an answer, polls and reads the log. Later tests use the
 * character queue and the key map, which work beside the polled record and depend on the keyboard
 * being started.
 */
#include "input/keyboard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/input/input_fixture.h"

namespace {

// What the keyboard poll asked of the game above it.
struct Calls {
  std::vector<std::string> log;
  bool coin = false;
  bool demoSound = false;
  bool lamps = false;
};
Calls gCalls;

class KeyboardTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    gCalls = Calls{};
    InputServices services;
    services.lampsActive = [] { return gCalls.lamps; };
    services.updateLamps = [] { gCalls.log.push_back("lamps"); };
    // Clears the flag as it is read, so one coin is answered by a single poll.
    services.takeCoinInserted = [] {
      bool coin = gCalls.coin;
      gCalls.coin = false;
      return coin;
    };
    services.demoSound = [] { return gCalls.demoSound; };
    services.setSoundEnabled = [](int32_t flag) { gCalls.log.push_back("sound " + std::to_string(flag)); };
    services.setDemoSoundFrames = [](int32_t frames) {
      gCalls.log.push_back("demo frames " + std::to_string(frames));
    };
    services.playEffectAlways = [](int32_t id, int32_t loop, int32_t priority, int32_t category,
                                   int32_t pan) {
      gCalls.log.push_back("play " + std::to_string(id) + " " + std::to_string(loop) + " " +
                           std::to_string(priority) + " " + std::to_string(category) + " " +
                           std::to_string(pan));
    };
    SetInputServices(services);
    ASSERT_TRUE(InputStart());
    InputEnableDevice(kInputKeyboard, 0);
  }
  static InputDevice Poll() { return PollDevice(kInputKeyboard); }
};

TEST_F(KeyboardTest, StartsPresentWithAxesAndKindFour) {
  InputDevice keyboard = Device(kInputKeyboard);
  EXPECT_EQ(keyboard.flags, kInputPresent | kInputEnabled | kInputAxisX | kInputAxisY);
  EXPECT_EQ(keyboard.kind, 4);
  EXPECT_EQ(keyboard.storedValue, 4);
  EXPECT_EQ(keyboard.z, -1);
  EXPECT_EQ(keyboard.pov, -1);
  EXPECT_EQ(Device(kInputMouse).flags, 0u);  // the mouse is never started
}

TEST_F(KeyboardTest, OperatorKeysGiveTheirCommandWords) {
  struct Case {
    int key;
    uint8_t menuKeys, viewBlocked;
    uint32_t held;
  };
  // S and V double as up and down while gOperatorMenuKeys is set. gViewKeyBlocked removes V's own
  // 0x400 but not its down bit.
  const Case cases[] = {
      {platform::kKeyEscape, 0, 0, 0x1000},
      {'T', 0, 0, 0x4000},
      {'S', 0, 0, 0x10000},
      {'S', 1, 0, 0x10000 | kCommandUp},
      {'V', 0, 0, 0x400},
      {'V', 1, 0, 0x400 | kCommandDown},
      {'V', 0, 1, 0},
      {'V', 1, 1, kCommandDown},
      {'C', 0, 0, 0},  // the coin key is the coin thread's
      {'A', 0, 0, 0},
  };
  for (const Case& c : cases) {
    gOperatorMenuKeys = c.menuKeys;
    gViewKeyBlocked = c.viewBlocked;
    // An idle poll first, so the last case's key is released; S or V again on the very next poll
    // would otherwise be put off by one poll.
    Poll();
    platform::KeyPress(c.key);
    EXPECT_EQ(Poll().held, c.held) << c.key << " " << int(c.menuKeys) << int(c.viewBlocked);
  }
}

TEST_F(KeyboardTest, DirectionBitsSetTheAxes) {
  EXPECT_EQ(Poll().steering, 32768);
  EXPECT_EQ(Device(kInputKeyboard).pedal, 32768);
  gOperatorMenuKeys = 1;
  platform::KeyPress('S');
  InputDevice up = Poll();
  EXPECT_EQ(up.pedal, 0);
  // The up bit moves the pedal axis to 0, but the keyboard's direction index stays unset.
  EXPECT_EQ(up.direction, -1);
  Poll();
  platform::KeyPress('V');
  EXPECT_EQ(Poll().pedal, 65535);
}

TEST_F(KeyboardTest, BCountsWhileHeld) {
  platform::KeySetDown('B', true);
  EXPECT_EQ(Poll().held, 0x800u);
  EXPECT_EQ(Poll().held, 0x800u);
  platform::KeySetDown('B', false);
  EXPECT_EQ(Poll().released, 0x800u);
}

TEST_F(KeyboardTest, StartHeldWithAutoRepeatIsPressedOnce) {
  platform::KeySetDown('S', true);
  int presses = 0;
  for (int frame = 0; frame < 10; ++frame) {
    // Repeats arrive on every second frame only; held must stay unbroken on the frames between
    // them, or each repeat would count as a new press.
    if (frame % 2 == 0) platform::KeySetDown('S', true);  // the key's auto-repeat
    presses += (Poll().pressed & 0x10000) ? 1 : 0;
  }
  EXPECT_EQ(presses, 1);
}

TEST_F(KeyboardTest, APressBetweenTwoPollsIsNotLost) {
  // Down and up again before the next poll.
  platform::KeyPress('S');
  EXPECT_EQ(Poll().pressed, 0x10000u);
  // A second press in the very next frame is held over by one poll rather
  // than merged with the first.
  platform::KeyPress('S');
  // pressed marks a bit that the previous poll did not hold. The poll that gives 0 makes that gap,
  // so the second press shows as a new edge on the poll after it.
  std::vector<uint32_t> pressed;
  for (int frame = 0; frame < 3; ++frame) pressed.push_back(Poll().pressed & 0x10000);
  EXPECT_EQ(pressed, (std::vector<uint32_t>{0, 0x10000, 0}));
}

TEST_F(KeyboardTest, PressesWhileTheWindowIsInactiveWaitForItToComeBack) {
  static bool active = true;
  active = true;
  // Starts from the installed services, so that the recording ones from SetUp stay in place.
  InputServices services = GetInputServices();
  services.windowActive = [] { return active; };
  SetInputServices(services);
  active = false;
  platform::KeyPress('V');
  EXPECT_EQ(Poll().held, 0u);
  active = true;
  EXPECT_EQ(Poll().pressed, 0x400u);
}

TEST_F(KeyboardTest, ACoinPlaysItsSoundAndWakesASilentDemo) {
  gCalls.coin = true;
  Poll();
  // With the demo silent, sound has to be switched on before the effect is played; the log checks
  // that order. With demo sound on, the play call is enough.
  EXPECT_EQ(gCalls.log, (std::vector<std::string>{"sound 1", "demo frames 20", "play 15 0 100 3 0"}));
  gCalls.log.clear();
  Poll();  // the flag was taken
  EXPECT_TRUE(gCalls.log.empty());
  gCalls.coin = gCalls.demoSound = true;
  Poll();
  EXPECT_EQ(gCalls.log, (std::vector<std::string>{"play 15 0 100 3 0"}));
}

TEST_F(KeyboardTest, LampsStepOnlyWhileDriven) {
  Poll();
  EXPECT_TRUE(gCalls.log.empty());
  gCalls.lamps = true;
  Poll();
  Poll();
  EXPECT_EQ(gCalls.log, (std::vector<std::string>{"lamps", "lamps"}));
}

TEST_F(KeyboardTest, TheQueueKeepsThirtyTwoCodesOldestFirst) {
  // Queues 35 codes into 32 places: the last three are lost and the oldest kept. A code is the
  // scan code above the character, so 0x1E and 'a' (0x61) give 0x1E61.
  for (int i = 0; i < kKeyQueueSize + 3; ++i)
    KeyboardQueueChar('a' + (i % 26), (int64_t{0x1E} << 16) | 1);
  EXPECT_EQ(KeyboardQueueCount(), kKeyQueueSize);
  EXPECT_EQ(KeyboardTakeCode(), 0x1E61);
  EXPECT_EQ(KeyboardTakeCode(), 0x1E62);
  KeyboardClearQueue();
  EXPECT_EQ(KeyboardTakeCode(), 0);
  KeyboardStop();
  KeyboardQueueChar('a', 0);
  EXPECT_EQ(KeyboardQueueCount(), 0);
}

TEST_F(KeyboardTest, DefaultKeyMapOnlyWhileTheQueueIsOn) {
  int count = 0;
  const KeyMapEntry* map = KeyboardGetKeyMap(&count);
  ASSERT_EQ(count, kDefaultKeyMapSize);
  EXPECT_EQ(map[0].key, uint32_t{'A'});
  EXPECT_EQ(map[11].bits, 0x40000000u);
  EXPECT_EQ(map[24].bits, 10u);
  const KeyMapEntry mine[] = {{'X', 0x1}, {'Y', 0x2}};
  KeyboardSetKeyMap(mine, 2);
  KeyboardStop();
  // Has no effect once the queue is stopped, so the two entries set before it are still returned.
  KeyboardSetKeyMap(nullptr, 0);
  map = KeyboardGetKeyMap(&count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(map[1].key, uint32_t{'Y'});
}

// The game reads no mouse: placing the pointer has no effect, said once.
TEST_F(KeyboardTest, PlacingTheMousePointerIsSaidOnceToDoNothing) {
  const std::string log = folder_.path() + "/input.log";
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  MouseSetPosition(kInputMouse, 10, 20);
  MouseSetPosition(kInputMouse, 30, 40);
  platform::DebugOutputSetFile("");
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The whole file is compared, so a second message from the second call would fail the test.
  const std::string line = "Input: the mouse pointer is not placed: the game reads no mouse\n";
  EXPECT_EQ(text, line);
}

}  // namespace
