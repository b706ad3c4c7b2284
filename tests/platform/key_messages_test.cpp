// The key data of the window's key and character messages, which the game's
// typed-key queue turns into (scan code << 8) | character.
#include <gtest/gtest.h>

#include <vector>

#include "platform/keys.h"
#include "platform/window.h"

namespace {

using platform::MessageKind;
using platform::NativeEvent;
using platform::NativeEventKind;

// One recorded message. The defaulted equality lets a test compare a whole sequence at once, so a
// missing, extra or reordered message fails it too.
struct Seen {
  MessageKind kind;
  uint64_t wparam;
  int scan;
  bool operator==(const Seen&) const = default;
};
// Record is a plain function with no link to the fixture, so it leaves what it saw here.
std::vector<Seen> gSeen;

int64_t Record(platform::Window*, MessageKind kind, uint64_t wparam, int64_t lparam) {
  // Key releases are not recorded, so letting go of Control adds no entry to a test's list. The
  // scan code is bits 16 to 23 of lparam: 0x001E0001 gives 0x1E.
  if (kind == MessageKind::kKeyDown || kind == MessageKind::kChar || kind == MessageKind::kSysKeyDown)
    gSeen.push_back({kind, wparam, static_cast<int>((lparam >> 16) & 0xFF)});
  return 0;
}

class KeyMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::WindowSetBackend(platform::WindowBackend::kHeadless);
    // Key state outlives a window, so a Control left down by an earlier test would change the
    // characters seen here.
    platform::KeyResetAll();
    window_ = platform::WindowCreate("keys", 640, 480, Record);
    ASSERT_NE(window_, nullptr);
    gSeen.clear();
  }
  void TearDown() override {
    platform::WindowDestroy(window_);
    platform::KeyResetAll();
  }
  void Key(int key, bool down = true) {
    NativeEvent event;
    event.kind = down ? NativeEventKind::kKeyDown : NativeEventKind::kKeyUp;
    event.key = key;
    platform::WindowInjectNative(window_, event);
  }
  void Text(char c) {
    NativeEvent event;
    event.kind = NativeEventKind::kText;
    event.text = c;
    platform::WindowInjectNative(window_, event);
  }
  std::vector<Seen> Drain() {
    gSeen.clear();
    platform::Message message;
    // The peek only tells whether a message waits, and the get takes it off the queue. Dispatch
    // then reaches Record, which fills the list cleared above, so the result holds this drain's
    // messages alone.
    while (platform::WindowPeekMessage(&message)) {
      platform::WindowGetMessage(&message);
      platform::WindowDispatch(message);
    }
    return gSeen;
  }
  platform::Window* window_ = nullptr;
};

TEST_F(KeyMessagesTest, KeysCarryTheirScanCodesAndEditingKeysTypeE0) {
  Key('A');
  Text('a');
  Key(platform::kKeyEscape);
  Key(platform::kKeyReturn);
  Key(platform::kKeyBack);
  Key(platform::kKeyLeft);
  Key(platform::kKeyDelete);
  Key(platform::kKeyControl);
  Key(platform::kKeyUp);
  Key(platform::kKeyDown);
  // With Control up again, the next Up must go back from 0x8D to its plain scan code 0x48.
  Key(platform::kKeyControl, false);
  Key(platform::kKeyUp);
  Text('!');
  using K = MessageKind;
  // In the queue's form the first character is 0x1E61 and Left is 0x4BE0. Control gives a key
  // message but no character. The final '!' comes without a key press of its own, so its scan code
  // is 0.
  std::vector<Seen> expected = {
      {K::kKeyDown, 'A', 0x1E},   {K::kChar, 'a', 0x1E},
      {K::kKeyDown, 0x1B, 0x01},  {K::kChar, 0x1B, 0x01},
      {K::kKeyDown, 0x0D, 0x1C},  {K::kChar, 0x0D, 0x1C},
      {K::kKeyDown, 0x08, 0x0E},  {K::kChar, 0x08, 0x0E},
      {K::kKeyDown, 0x25, 0x4B},  {K::kChar, 0xE0, 0x4B},
      {K::kKeyDown, 0x2E, 0x53},  {K::kChar, 0xE0, 0x53},
      {K::kKeyDown, 0x11, 0x1D},
      {K::kKeyDown, 0x26, 0x48},  {K::kChar, 0xE0, 0x8D},  // Ctrl+Up
      {K::kKeyDown, 0x28, 0x50},  {K::kChar, 0xE0, 0x91},  // Ctrl+Down
      {K::kKeyDown, 0x26, 0x48},  {K::kChar, 0xE0, 0x48},
      {K::kChar, '!', 0},
  };
  EXPECT_EQ(Drain(), expected);
}

TEST_F(KeyMessagesTest, AltKeysTypeNothing) {
  Key(platform::kKeyMenu);
  Key(platform::kKeyLeft);
  std::vector<Seen> seen = Drain();
  // One message for each of the two keys; a typed character would make it three. The assertion
  // stops the test before seen[1] could be read out of range.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].kind, MessageKind::kSysKeyDown);
}

TEST(KeyState, AutoRepeatOfAHeldKeyIsNoNewPress) {
  platform::KeyResetAll();
  platform::KeySetDown('S', true);
  EXPECT_EQ(platform::KeyAsyncState('S'), 0x8001);
  // The read above cleared the low bit, and setting a key that is already down must not set it
  // again, leaving 0x8000. Only the release and new press below bring back 0x8001.
  platform::KeySetDown('S', true);
  EXPECT_EQ(platform::KeyAsyncState('S'), 0x8000);
  platform::KeySetDown('S', false);
  platform::KeySetDown('S', true);
  EXPECT_EQ(platform::KeyAsyncState('S'), 0x8001);
  platform::KeyResetAll();
}

}  // namespace
