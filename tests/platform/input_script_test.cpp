#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/debug_output.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "tests/temp_folder.h"

namespace {

class InputScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::JoystickSetSource(platform::JoystickSource::kSdl);
    platform::InputScriptClear();
    platform::JoystickScriptClear();
    platform::KeyResetAll();
  }
  void TearDown() override {
    platform::JoysticksClose();
    platform::InputScriptClear();
    platform::JoystickScriptClear();
    platform::JoystickSetSource(platform::JoystickSource::kSdl);
  }
};

const char kScript[] =
    "# a wheel and a pad\r\n"
    "device wheel \"Cabinet Wheel\" axes xyr buttons 10 povs 1 forcefeedback\n"
    "device gamepad \"Pad\"\n"
    "\n"
    "  # indented comment\n"
    "2 key S press\n"
    "1 axis 0 x 49152\n"
    "1 button 0 3 down\n"
    "1 pov 0 0 27000\n"
    "3 key b down\n"
    "4 key 0x42 up\n"
    "4 axis 1 r 7\n"
    "5 pov 0 0 centre\n"
    "5 button 0 3 up\n";

TEST_F(InputScriptTest, DevicesAndEventsApplyFrameByFrame) {
  std::string error;
  ASSERT_TRUE(platform::InputScriptParse(kScript, &error)) << error;
  EXPECT_EQ(platform::JoystickGetSource(), platform::JoystickSource::kScripted);
  ASSERT_EQ(platform::JoysticksOpen(), 2);
  platform::JoystickInfo info;
  ASSERT_TRUE(platform::JoystickGetInfo(0, &info));
  EXPECT_EQ(info.name, "Cabinet Wheel");
  EXPECT_EQ(info.type, platform::JoystickType::kWheel);
  EXPECT_EQ(info.axes, platform::kJoystickAxisX | platform::kJoystickAxisY | platform::kJoystickAxisRz);
  EXPECT_EQ(info.buttons, 10);
  EXPECT_EQ(info.povs, 1);
  EXPECT_TRUE(info.forceFeedback);
  ASSERT_TRUE(platform::JoystickGetInfo(1, &info));
  EXPECT_EQ(info.type, platform::JoystickType::kGamepad);
  EXPECT_EQ(info.axes, platform::kJoystickAxisX | platform::kJoystickAxisY);
  ASSERT_TRUE(platform::JoystickAcquire(0, nullptr));
  ASSERT_TRUE(platform::JoystickAcquire(1, nullptr));

  platform::JoystickState state;
  platform::InputBeginFrame(nullptr);  // frame 0: nothing
  ASSERT_EQ(platform::JoystickRead(0, &state), platform::JoystickReadResult::kOk);
  EXPECT_EQ(state.x, 32768);
  EXPECT_EQ(state.pov[0], platform::kPovCentred);

  platform::InputBeginFrame(nullptr);  // frame 1
  platform::JoystickRead(0, &state);
  EXPECT_EQ(state.x, 49152);
  EXPECT_EQ(state.buttons[3], platform::kButtonDown);
  EXPECT_EQ(state.pov[0], 27000u);

  platform::InputBeginFrame(nullptr);  // frame 2: a press, without a window straight to the key state
  EXPECT_EQ(platform::KeyAsyncState('S'), 0x0001);
  platform::InputBeginFrame(nullptr);  // frame 3
  EXPECT_TRUE(platform::KeyIsDown('B'));
  platform::InputBeginFrame(nullptr);  // frame 4
  EXPECT_FALSE(platform::KeyIsDown('B'));
  platform::JoystickRead(1, &state);
  EXPECT_EQ(state.rz, 7);
  platform::InputBeginFrame(nullptr);  // frame 5
  platform::JoystickRead(0, &state);
  EXPECT_EQ(state.pov[0], platform::kPovCentred);
  EXPECT_EQ(state.buttons[3], 0);
  EXPECT_EQ(state.x, 49152);  // kept
}

// A headless window whose procedure keeps the key, text and activation
// messages the script's frames bring it.
using Seen = std::vector<std::pair<platform::MessageKind, uint64_t>>;
Seen gSeen;

platform::Window* SeeingWindow() {
  gSeen.clear();
  platform::WindowSetBackend(platform::WindowBackend::kHeadless);
  return platform::WindowCreate(
      "t", 640, 480, [](platform::Window*, platform::MessageKind kind, uint64_t wparam, int64_t) -> int64_t {
        using K = platform::MessageKind;
        if (kind == K::kKeyDown || kind == K::kChar || kind == K::kActivate || kind == K::kKillFocus)
          gSeen.emplace_back(kind, wparam);
        return 0;
      });
}

// Runs the script's next frame and hands the window what it queued.
void RunScriptFrame(platform::Window* window) {
  platform::InputBeginFrame(window);
  platform::Message message;
  while (platform::WindowPeekMessage(&message)) {
    platform::WindowGetMessage(&message);
    platform::WindowDispatch(message);
  }
}

TEST_F(InputScriptTest, KeysAndTextAreTypedIntoTheWindow) {
  platform::Window* window = SeeingWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(platform::InputScriptParse("0 key Enter press\n0 text Bo b\n", nullptr));
  RunScriptFrame(window);
  using K = platform::MessageKind;
  EXPECT_EQ(gSeen, (Seen{{K::kKeyDown, platform::kKeyReturn},
                         {K::kChar, 0x0D},
                         {K::kChar, 'B'},
                         {K::kChar, 'o'},
                         {K::kChar, ' '},
                         {K::kChar, 'b'}}));
  EXPECT_EQ(platform::KeyAsyncState(platform::kKeyReturn), 0x0001);
  platform::WindowDestroy(window);
}

// A window line takes the focus from the window at its frame, as the
// system does when it minimises it.
TEST_F(InputScriptTest, AWindowLineMakesTheWindowInactiveAtItsFrame) {
  platform::Window* window = SeeingWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(platform::InputScriptParse("1 window inactive\n", nullptr));
  RunScriptFrame(window);
  EXPECT_TRUE(gSeen.empty());
  RunScriptFrame(window);
  using K = platform::MessageKind;
  EXPECT_EQ(gSeen, (Seen{{K::kActivate, platform::kActivateInactive}, {K::kKillFocus, 0}}));
  platform::WindowDestroy(window);
}

TEST_F(InputScriptTest, BadLinesAreRefusedWithTheirNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"x key S press\n", "line 1"},
      {"\n0 key NoSuchKey press\n", "line 2"},
      {"0 key S sideways\n", "line 1"},
      {"0 axis 0 x 1\n", "line 1"},  // no device declared
      {"device wheel \"W\"\n0 axis 0 x 70000\n", "line 2"},
      {"device wheel \"W\"\n0 button 0 32 down\n", "line 2"},
      {"device wheel \"W\"\n0 pov 0 4 0\n", "line 2"},
      {"device wheel \"W\"\n0 pov 0 0 36000\n", "line 2"},
      {"device wheel \"W\" buttons 33\n", "line 1"},
      {"device lever \"W\"\n", "line 1"},
      {"device wheel \"unterminated\n", "line 1"},
      {"0 text\n", "line 1"},
      {"0 key S press extra\n", "line 1"},
      {"-1 key S press\n", "line 1"},
      {"0 hook give\n", "line 1"},
      {"0 hook give eight\n", "line 1"},
      {"0 hook give 8 9\n", "line 1"},
      {"0 wait /tmp/go\n", "line 1"},
      {"0 wait 3601 /tmp/go\n", "line 1"},
      {"0 hold /tmp/go\n", "line 1"},
      {"0 hold 3601 /tmp/go\n", "line 1"},
      {"0 window\n", "line 1"},
      {"0 window minimised\n", "line 1"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::InputScriptParse(c.first, &error)) << c.first;
    EXPECT_EQ(error.rfind(c.second, 0), 0u) << c.first << " gave " << error;
  }
  // A refused script changes nothing.
  EXPECT_EQ(platform::JoystickGetSource(), platform::JoystickSource::kSdl);
}

// A hook line calls the test hook at its frame, once, with its name and
// value; with no hook set it is passed over.
TEST_F(InputScriptTest, HookLinesCallTheTestHookAtTheirFrame) {
  static std::vector<std::pair<std::string, int64_t>> calls;
  calls.clear();
  ASSERT_TRUE(platform::InputScriptParse("2 hook give 8\n2 hook give -3\n0 hook lost 1\n", nullptr));
  platform::InputBeginFrame(nullptr);  // frame 0: no hook set yet
  platform::InputScriptSetHook([](const std::string& name, int64_t value) { calls.emplace_back(name, value); });
  platform::InputBeginFrame(nullptr);
  EXPECT_TRUE(calls.empty());
  platform::InputBeginFrame(nullptr);  // frame 2
  platform::InputBeginFrame(nullptr);
  platform::InputScriptSetHook(nullptr);
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, int64_t>>{{"give", 8}, {"give", -3}}));
}

// A wait line holds its frame until its file is there, or its time is up.
TEST_F(InputScriptTest, WaitLinesHoldTheirFrameUntilTheFileIsThere) {
  TempFolder folder;
  const std::string go = folder.path() + "/go";
  ASSERT_TRUE(platform::InputScriptParse("device wheel \"W\" buttons 1\n0 wait 30 " + go + "\n1 button 0 0 down\n",
                                         nullptr));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ofstream(go) << "";
  });
  platform::InputBeginFrame(nullptr);
  EXPECT_TRUE(std::filesystem::exists(go));  // not before the file was there
  release.join();
  platform::InputBeginFrame(nullptr);
  EXPECT_EQ(platform::JoystickScriptGetState(0).buttons[0], platform::kButtonDown);
  // With no file the frame goes on once the time is up.
  ASSERT_TRUE(platform::InputScriptParse("0 wait 0 " + folder.path() + "/never\n", nullptr));
  platform::InputBeginFrame(nullptr);
}

// While a wait holds its frame the wait pump runs, over and over: here it
// is what makes the file the wait is for.
TEST_F(InputScriptTest, AWaitRunsTheWaitPumpUntilItEnds) {
  TempFolder folder;
  static std::string go;
  static int pumps = 0;
  go = folder.path() + "/go";
  pumps = 0;
  platform::InputScriptSetWaitPump([] {
    if (++pumps == 3) std::ofstream(go) << "";
  });
  ASSERT_TRUE(platform::InputScriptParse("0 wait 30 " + go + "\n", nullptr));
  platform::InputBeginFrame(nullptr);
  platform::InputScriptSetWaitPump(nullptr);
  EXPECT_EQ(pumps, 3);
}

// A hold line stops the script, not the frames: each poll returns, the
// lines of its frame after it and the later frames' come once the file is
// there, or at once when its time is up.
TEST_F(InputScriptTest, HoldLinesStopTheScriptUntilTheFileIsThere) {
  TempFolder folder;
  const std::string go = folder.path() + "/go";
  ASSERT_TRUE(platform::InputScriptParse("device wheel \"W\" buttons 2\n0 hold 30 " + go +
                                             "\n0 button 0 0 down\n1 button 0 1 down\n",
                                         nullptr));
  for (int poll = 0; poll < 3; ++poll) platform::InputBeginFrame(nullptr);
  EXPECT_EQ(platform::JoystickScriptGetState(0).buttons[0], 0);
  std::ofstream(go) << "";
  platform::InputBeginFrame(nullptr);
  EXPECT_EQ(platform::JoystickScriptGetState(0).buttons[0], platform::kButtonDown);
  EXPECT_EQ(platform::JoystickScriptGetState(0).buttons[1], 0);
  platform::InputBeginFrame(nullptr);
  EXPECT_EQ(platform::JoystickScriptGetState(0).buttons[1], platform::kButtonDown);
  // No time left: the same poll goes on.
  ASSERT_TRUE(platform::InputScriptParse("device wheel \"W\" buttons 1\n0 hold 0 " + folder.path() +
                                             "/never\n0 button 0 0 down\n",
                                         nullptr));
  platform::InputBeginFrame(nullptr);
  EXPECT_EQ(platform::JoystickScriptGetState(0).buttons[0], platform::kButtonDown);
}

// The marks: each line logged leaves a file that a hold line can wait on,
// named by the line's text before its first digit and counted, holding the
// poll the line came in and the line.
TEST_F(InputScriptTest, MarksNameEachLoggedLineForHoldLinesToWaitOn) {
  TempFolder folder;
  const std::string marks = folder.path() + "/marks";
  ASSERT_TRUE(platform::InputScriptParse(
      "device wheel \"W\" buttons 1\n0 hold 30 " + marks + "/Page__Name_Screen.2\n0 button 0 0 down\n", nullptr));
  ASSERT_TRUE(platform::InputScriptWriteMarks(marks));
  platform::DebugOutputSetQuiet(true);
  platform::InputBeginFrame(nullptr);
  platform::DebugOutput("Page: Name Screen\n");
  platform::InputBeginFrame(nullptr);
  platform::DebugOutput("Race: a player's car begins lap 2 after 37.27 s of racing\n");
  platform::DebugOutput("Page: Name Screen\n");
  EXPECT_EQ(platform::JoystickScriptGetState(0).buttons[0], 0) << "held until the second Name page";
  platform::InputBeginFrame(nullptr);
  EXPECT_EQ(platform::JoystickScriptGetState(0).buttons[0], platform::kButtonDown);
  const auto read = [&](const std::string& name) {
    std::ifstream in(marks + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string first = read("Page__Name_Screen.1"), second = read("Page__Name_Screen.2");
  ASSERT_NE(first.find("\tPage: Name Screen\n"), std::string::npos) << first;
  EXPECT_EQ(std::stoll(second), std::stoll(first) + 1) << "one poll later";
  EXPECT_NE(read("Race__a_player_s_car_begins_lap_.1").find("after 37.27 s"), std::string::npos);
  // The engine's frame statistics go to the debugger's output alone, never
  // to the log, and leave their marks all the same.
  platform::DebuggerOutput("Polys drawn  120 (  128 frames  60/sec)\n");
  EXPECT_NE(read("Polys_drawn__.1").find("\tPolys drawn  120 (  128 frames  60/sec)\n"), std::string::npos);
  // Stopped, a line leaves none.
  ASSERT_TRUE(platform::InputScriptWriteMarks(""));
  platform::DebugOutput("Page: Score\n");
  EXPECT_FALSE(std::filesystem::exists(marks + "/Page__Score.1"));
  platform::DebugOutputSetQuiet(false);
}

TEST_F(InputScriptTest, LoadsFromAFile) {
  TempFolder folder;
  std::string path = folder.path() + "/demo.txt";
  std::ofstream(path) << "device joystick \"Stick\" axes x\n0 axis 0 x 0\n";
  std::string error;
  ASSERT_TRUE(platform::InputScriptLoad(path, &error)) << error;
  EXPECT_EQ(platform::JoysticksOpen(), 1);
  EXPECT_FALSE(platform::InputScriptLoad(folder.path() + "/missing.txt", &error));
  EXPECT_NE(error.find("missing.txt"), std::string::npos);
}

}  // namespace
