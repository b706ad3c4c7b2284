/*
 * Runs the line editor on scripted key codes and checks the buffer, the result and the last
 * redraw. Outside a process the editor gets its keys by calling the pump service: FakePump puts
 * the next code of gKeys in the keyboard queue and returns 1, or returns 0 when none is left,
 * which makes the editor give up. Inside a process it takes its keys frame by frame instead.
 */
#include "input/text_entry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/input_services.h"
#include "input/keyboard.h"
#include "kernel/process.h"
#include "platform/clock.h"

namespace {

// A code holds the scan code in its high byte and the character in its low byte; the arrow and
// editing keys have 0xE0 there, such as 0x4BE0 for left.
constexpr uint16_t kEsc = 0x011B, kEnter = 0x1C0D, kPadEnter = 0xE00D, kBack = 0x0E08,
                   kDel = 0x53E0, kHome = 0x47E0, kEnd = 0x4FE0, kLeft = 0x4BE0,
                   kRight = 0x4DE0, kIns = 0x52E0, kUp = 0x48E0, kDown = 0x50E0;

// A typed character: the scan code does not matter to the editor.
constexpr uint16_t Ch(char c) { return static_cast<uint16_t>(0x2000 | static_cast<uint8_t>(c)); }

// The keys the message pump delivers, one per turn; once they run out the
// program stops running.
std::vector<uint16_t> gKeys;
size_t gNextKey = 0;
int gPumps = 0;
int gRedraws = 0;
std::string gShownText;
int gShownCursor = -1;

int FakePump() {
  ++gPumps;
  if (gNextKey >= gKeys.size()) return 0;
  uint16_t code = gKeys[gNextKey++];
  // Splits the code as the queue expects it: 0x1C0D becomes character 0x0D and 0x1C shifted to bit
  // 16.
  KeyboardQueueChar(code & 0xFF, int64_t{code >> 8} << 16);
  return 1;
}

void Redraw(const char* text, int cursor) {
  ++gRedraws;
  gShownText = text;
  gShownCursor = cursor;
}

class TextEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClockInstall(&clock_);
    gKeys.clear();
    gNextKey = 0;
    gPumps = gRedraws = 0;
    gShownText.clear();
    gShownCursor = -1;
    InputServices services;
    services.pumpMessages = FakePump;
    SetInputServices(services);
    TextEntrySetKeyFilter(nullptr);
    TextEntrySetCharFilter(nullptr);
    KeyboardStart();
  }
  void TearDown() override {
    KeyboardStop();
    SetInputServices(InputServices{});
    TextEntrySetKeyFilter(nullptr);
    TextEntrySetCharFilter(nullptr);
    // clock_ is destroyed with the fixture, so the installed pointer to it has to be taken back
    // first.
    platform::ClockInstall(nullptr);
  }
  platform::ManualClock clock_;
};

struct EditCase {
  const char* name;
  const char* start;
  int max;
  int cursor;
  std::vector<uint16_t> keys;
  bool accepted;
  const char* text;
  int finalCursor;
};

TEST_F(TextEntryTest, EditsByTheTableOfKeys) {
  // Cursor rules that are easy to miss: deleting the last character moves the cursor back onto the
  // new last one (2 to 1), while deleting inside leaves it. Esc brings back the text, even the
  // part beyond max, but not the starting cursor: after x and two backspaces it ends at 0, not 1.
  const EditCase cases[] = {
      {"typing overwrites", "ABC", 8, 1, {Ch('x'), kEnter}, true, "AxC", 2},
      {"full text at max", "ABC", 3, 3, {Ch('x'), kEnter}, true, "ABC", 3},
      {"typing at the end appends", "AB", 5, 2, {Ch('c'), Ch('d'), kPadEnter}, true, "ABcd", 4},
      {"backspace at 0", "ABC", 8, 0, {kBack, kEnter}, true, "ABC", 0},
      {"backspace", "ABC", 8, 2, {kBack, kEnter}, true, "AC", 1},
      {"delete at the end", "ABC", 8, 3, {kDel, kEnter}, true, "ABC", 3},
      {"delete inside", "ABC", 8, 1, {kDel, kEnter}, true, "AC", 1},
      {"delete the last", "ABC", 8, 2, {kDel, kEnter}, true, "AB", 1},
      {"home", "ABC", 8, 2, {kHome, Ch('x'), kEnter}, true, "xBC", 1},
      {"end", "ABC", 8, 0, {kEnd, Ch('x'), kEnter}, true, "ABCx", 4},
      {"left stops at 0", "ABC", 8, 1, {kLeft, kLeft, Ch('x'), kEnter}, true, "xBC", 1},
      {"right stops at the end", "ABC", 8, 2, {kRight, kRight, kEnter}, true, "ABC", 3},
      {"right stops at max", "ABCD", 2, 1, {kRight, kRight, kEnter}, true, "AB", 2},
      {"insert is ignored", "ABC", 8, 1, {kIns, Ch('x'), kEnter}, true, "AxC", 2},
      {"up and down are filtered", "ABC", 8, 1, {kUp, kDown, kEnter}, true, "ABC", 1},
      {"refused characters", "AB", 8, 2, {Ch('-'), Ch('!'), Ch('.'), kEnter}, true, "AB.", 3},
      {"esc restores", "ABC", 8, 1, {Ch('x'), kBack, kBack, kEsc}, false, "ABC", 0},
      {"too long is cut", "ABCDEF", 3, 1, {kEnter}, true, "ABC", 1},
      {"esc restores the uncut text", "ABCDEF", 3, 1, {Ch('x'), kEsc}, false, "ABCDEF", 2},
      {"cursor beyond the end", "AB", 8, 7, {Ch('c'), kEnter}, true, "ABc", 3},
      {"no more keys gives up", "AB", 8, 2, {Ch('c')}, false, "AB", 2},
  };
  for (const EditCase& c : cases) {
    // The cases share one test, so the state is reset by hand; otherwise gNextKey would start past
    // the new keys. This must come before gKeys is filled, because SetUp clears it.
    SetUp();
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s", c.start);
    gKeys = c.keys;
    bool accepted = TextEntryRun(buffer, c.max, Redraw, nullptr, c.cursor);
    EXPECT_EQ(accepted, c.accepted) << c.name;
    EXPECT_STREQ(buffer, c.text) << c.name;
    if (!accepted) {
      EXPECT_EQ(gShownText, c.text) << c.name;  // redrawn restored
    }
    EXPECT_EQ(gShownCursor, c.finalCursor) << c.name;
  }
}

TEST_F(TextEntryTest, KeysQueuedBeforeTheEditorStartsAreDropped) {
  // Had this Enter stayed in the queue, the editor would accept the empty text before reading q.
  KeyboardQueueChar(0x0D, int64_t{0x1C} << 16);
  gKeys = {Ch('q'), kEnter};
  char buffer[8] = "";
  EXPECT_TRUE(TextEntryRun(buffer, 4, Redraw, nullptr, 0));
  EXPECT_STREQ(buffer, "q");
}

TEST_F(TextEntryTest, OutsideAProcessItGivesUpWithoutAPump) {
  SetInputServices(InputServices{});
  char buffer[8] = "AB";
  EXPECT_FALSE(TextEntryRun(buffer, 4, Redraw, nullptr, 1));
  EXPECT_STREQ(buffer, "AB");
}

TEST_F(TextEntryTest, InsideAProcessItTakesOneKeyPerFrame) {
  ASSERT_TRUE(ProcessSystemStart(0));
  static char buffer[8];
  static int result;
  std::snprintf(buffer, sizeof buffer, "%s", "AB");
  // -1 means the editor is still running; the loop below waits for 0 or 1 and gives up after 10
  // frames.
  result = -1;
  ProcessSpawn(0, [](Process* p) -> uint32_t {
    result = TextEntryRun(buffer, 5, Redraw, p, 2) ? 1 : 0;
    return 0;
  }, 65536);
  RunProcesses(0);  // the editor starts and waits for its first frame
  EXPECT_EQ(gShownText, "AB");
  // Queued only after the first run, because the editor drops what is in the queue when it starts.
  KeyboardQueueChar('c', 0);
  KeyboardQueueChar('d', 0);
  KeyboardQueueChar(0x0D, int64_t{0x1C} << 16);
  int frames = 0;
  while (result < 0 && frames < 10) {
    RunProcesses(0);
    ++frames;
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(frames, 3);
  EXPECT_STREQ(buffer, "ABcd");
  EXPECT_EQ(gPumps, 0);  // a process never pumps
  ProcessSystemStop();
}

TEST(TextEntryFilters, DefaultFilters) {
  const uint32_t dropped[] = {0x48E0, 0x50E0, 0x8DE0, 0x91E0};
  for (uint32_t code : dropped) EXPECT_EQ(DefaultKeyFilter(code, 0, ""), 0u) << code;
  // 0x48E1 differs from the dropped 0x48E0 only in its low byte, so the filter must look at the
  // whole code.
  const uint32_t kept[] = {0x4BE0, 0x011B, 0x1C0D, 0x1E61, 0x48E1};
  for (uint32_t code : kept) EXPECT_EQ(DefaultKeyFilter(code, 0, ""), code) << code;
  for (int c : {'a', 'Z', '0', '9', '.', ' '}) EXPECT_TRUE(DefaultCharFilter(c, 0, "")) << c;
  for (int c : {int{'-'}, int{'!'}, int{'\t'}, 0xE9, 0xE0, 0})
    EXPECT_FALSE(DefaultCharFilter(c, 0, "")) << c;
}

TEST_F(TextEntryTest, InstalledFiltersDecide) {
  TextEntrySetKeyFilter([](uint32_t code, int, const char*) -> uint32_t {
    if ((code & 0xFF) == '+') return 0x1C0D;  // '+' accepts
    if ((code & 0xFF) == 'q') return 0;       // 'q' is dropped
    return code;
  });
  TextEntrySetCharFilter([](int c, int, const char*) { return c >= 'a' && c <= 'z'; });
  // q is dropped by the key filter and 1 refused by the character filter; x is typed; + is turned
  // into Enter, so the editor ends and y is not read.
  gKeys = {Ch('q'), Ch('1'), Ch('x'), Ch('+'), Ch('y')};
  char buffer[8] = "";
  EXPECT_TRUE(TextEntryRun(buffer, 4, Redraw, nullptr, 0));
  EXPECT_STREQ(buffer, "x");
}

}  // namespace
