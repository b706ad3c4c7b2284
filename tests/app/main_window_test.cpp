/*
 * Drives MainWndProc through a headless window and checks what each message leaves in the shell's
 * global flags, the window state and the queue. The first fixture sends messages directly, so
 * their effect can be read as soon as the send returns. The second posts them to a window with a
 * counting procedure, so that PumpMessages is judged by how many it lets through before it
 * returns. The flags are process-wide and ShellTest resets them around each test; gMaximizeWindow
 * and the game folder lie outside that reset, so the tests that change them put them back.
 */
#include "app/main_window.h"

#include <filesystem>
#include <vector>

#include "app/command_line.h"
#include "platform/home.h"
#include "shell_fixture.h"
#include "tests/bmp_file.h"
#include "tests/temp_folder.h"

namespace {

using platform::MessageKind;
using platform::ShowMode;

int gQuitCalls = 0;
void CountQuit() { ++gQuitCalls; }

class MainWindow : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    gQuitCalls = 0;
    window_ = platform::WindowCreate("x", 640, 480, MainWndProc);
    ASSERT_NE(window_, nullptr);
    // The base TearDown destroys whichever window gMainWindow names, so this fixture needs no
    // TearDown of its own.
    gMainWindow = window_;
    platform::WindowClearQueue();
  }
  int64_t Send(MessageKind kind, uint64_t wparam = 0) {
    return platform::WindowSend(window_, kind, wparam, 0);
  }
  ShowMode Mode() { return platform::WindowGetState(window_).mode; }
  platform::Window* window_ = nullptr;
};

TEST_F(MainWindow, CreationNamesTheWindowAndLoadsTheConfiguration) {
  EXPECT_EQ(platform::WindowGetState(window_).title, "Blazecore");
  // Both flags start at 1 so that the zeros below can only come from the creation of the second
  // window.
  gQuitGame = 1;
  gQuitPending = 1;
  platform::Window* second = platform::WindowCreate("x", 640, 480, MainWndProc);
  EXPECT_EQ(gQuitGame, 0);  // the configuration load forgets an earlier quit
  EXPECT_EQ(gQuitPending, 0);
  platform::WindowDestroy(second);
}

TEST_F(MainWindow, CreationReadsTheStartupPictureTopDown) {
  TempFolder game;
  std::string saved = platform::GameFolder();
  // The folder has to be set and the picture written before the window is created, because
  // creation is what reads Data/pleaseWait.bmp.
  ASSERT_TRUE(platform::SetGameFolder(game.path()));
  std::filesystem::create_directory(game.path() + "/Data");
  // Palette indices 0, 1 form the top row and 2, 2 the bottom one. Write stores the bottom row
  // first and pads each row to 4 bytes, so a reader that kept file order would give blue, blue,
  // red, green.
  BmpFile picture{2, 2, 8, 3, {0x00FF0000, 0x0000FF00, 0x000000FF}, {0, 1, 2, 2}};
  picture.Write(game.path() + "/Data/pleaseWait.bmp");
  platform::Window* second = platform::WindowCreate("x", 640, 480, MainWndProc);
  const StartupPicture& shown = GetStartupPicture();
  EXPECT_EQ(shown.width, 2);
  EXPECT_EQ(shown.pixels, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x0000FF}));
  platform::WindowRepaint(second);  // paints it (nothing to see headless)
  DeleteStartupPicture();
  EXPECT_TRUE(GetStartupPicture().pixels.empty());
  platform::WindowDestroy(second);
  platform::SetGameFolder(saved);
}

TEST_F(MainWindow, CloseAsksTheGameToQuitAndKeepsTheWindow) {
  SetWindowGameHooks({nullptr, CountQuit});
  Send(MessageKind::kClose);
  EXPECT_EQ(gQuitCalls, 1);
  EXPECT_EQ(gWindowClosing, 1);
  EXPECT_TRUE(platform::WindowIsAlive(window_));
}

TEST_F(MainWindow, KeysAndSystemKeys) {
  Send(MessageKind::kKeyDown, 'Q');
  EXPECT_EQ(GetLastKey(), static_cast<uint32_t>('Q'));
  // Alt and F10 would open the system menu: swallowed, the last key stays.
  Send(MessageKind::kSysKeyDown, platform::kKeyMenu);
  Send(MessageKind::kSysKeyDown, platform::kKeyF10);
  EXPECT_EQ(GetLastKey(), static_cast<uint32_t>('Q'));
  Send(MessageKind::kSysKeyDown, 'X');
  EXPECT_EQ(GetLastKey(), static_cast<uint32_t>('X'));
  SetLastKey(7);
  EXPECT_EQ(GetLastKey(), 7u);
  EXPECT_EQ(Send(MessageKind::kSysCommand, platform::kSysCommandScreenSave), 0);
  EXPECT_TRUE(platform::WindowIsAlive(window_));
}

TEST_F(MainWindow, ActivationChangesTheInactiveFlagOnlyWhileTheGameRuns) {
  // gGameRunning is still 0 here, so neither losing activation nor losing the focus may touch the
  // flag or minimise the window.
  Send(MessageKind::kActivate, platform::kActivateInactive);
  Send(MessageKind::kKillFocus);
  EXPECT_EQ(gAppInactive, 0);
  EXPECT_NE(Mode(), ShowMode::kMinimize);

  gGameRunning = 1;
  Send(MessageKind::kActivate, platform::kActivateInactive);
  EXPECT_EQ(gAppInactive, 1);
  EXPECT_EQ(Mode(), ShowMode::kMinimize);
  Send(MessageKind::kActivate, platform::kActivateActive);
  EXPECT_EQ(gAppInactive, 0);
  EXPECT_EQ(Mode(), ShowMode::kMaximize);
  Send(MessageKind::kCancelMode);
  EXPECT_EQ(gAppInactive, 1);
  Send(MessageKind::kSetFocus);
  EXPECT_EQ(gAppInactive, 0);
  Send(MessageKind::kKillFocus);
  EXPECT_EQ(gAppInactive, 1);

  // A closing window is not minimised when it loses the focus.
  Send(MessageKind::kActivate, platform::kActivateActive);
  // The activation just before maximised the window. With gWindowClosing set, the inactive flag
  // still changes but the mode stays as it was.
  gWindowClosing = 1;
  Send(MessageKind::kActivate, platform::kActivateInactive);
  EXPECT_EQ(gAppInactive, 1);
  EXPECT_EQ(Mode(), ShowMode::kMaximize);
}

// A close request (a stop signal's among them) that comes while the window
// is inactive ends the pump's wait: the game goes on to its shut-down, the
// pump handling its six messages as when active. (A wait that went on would
// take every message behind the request, the quit message too.)
TEST_F(MainWindow, ACloseRequestEndsTheWaitOfAnInactiveWindow) {
  SetWindowGameHooks({nullptr, CountQuit});
  gGameRunning = 1;
  Send(MessageKind::kActivate, platform::kActivateInactive);
  ASSERT_EQ(gAppInactive, 1);
  platform::WindowPost(window_, MessageKind::kClose, 0, 0);
  // Seven is one more than a pump handles once its wait is over: the first call takes the close
  // request and six of these, leaving the seventh and the quit for the second call.
  for (int i = 0; i < 7; ++i) platform::WindowPost(window_, MessageKind::kUserPlusOne, 0, 0);
  platform::WindowPostQuit(0);
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(gQuitCalls, 1);
  EXPECT_EQ(gAppInactive, 1);
  EXPECT_EQ(PumpMessages(), 0);  // the seventh, then the quit
}

TEST_F(MainWindow, NoMaximizeKeepsTheWindowItsSizeOnActivation) {
  gMaximizeWindow = false;
  gGameRunning = 1;
  Send(MessageKind::kActivate, platform::kActivateInactive);
  Send(MessageKind::kActivate, platform::kActivateActive);
  EXPECT_NE(Mode(), ShowMode::kMaximize);
  EXPECT_NE(Mode(), ShowMode::kMinimize);
  // Reset does not cover this flag, so later tests would otherwise run without maximising.
  gMaximizeWindow = true;
}

TEST_F(MainWindow, SizeMessagesFollowTheWindow) {
  platform::WindowShow(window_, ShowMode::kMaximize);
  Send(MessageKind::kSize, platform::kSizeMinimized);
  EXPECT_EQ(Mode(), ShowMode::kMinimize);
  Send(MessageKind::kSize, platform::kSizeRestored);
  EXPECT_EQ(Mode(), ShowMode::kMaximize);  // restored to what it was
}

int gGameResult = 0;
uint8_t gRunningInsideGame = 0;
int FakeGameMain() {
  // Copies the flag while the game is running, since it is back to 0 by the time the send returns.
  gRunningInsideGame = gGameRunning;
  return gGameResult;
}

TEST_F(MainWindow, StartMessageRunsTheGameAndClosesAfterIt) {
  SetWindowGameHooks({FakeGameMain, CountQuit});
  struct Case {
    int result;
    uint8_t quitPending;
    bool closes;
  };
  // The window survives only a result of 0 with no quit pending; a pending quit or a nonzero
  // result closes it. The trace value below tells the cases apart as 0, 1 and 10.
  for (Case c : {Case{0, 0, false}, Case{0, 1, true}, Case{1, 0, true}}) {
    SCOPED_TRACE(c.result * 10 + c.quitPending);
    // The second case destroys the window, so the third needs a new one. Creation clears
    // gQuitPending, which is why the case's value is stored only after this block.
    if (!platform::WindowIsAlive(window_)) {
      window_ = platform::WindowCreate("x", 640, 480, MainWndProc);
      gMainWindow = window_;
    }
    platform::WindowClearQueue();
    gGameResult = c.result;
    gQuitPending = c.quitPending;
    gRunningInsideGame = 0;
    Send(MessageKind::kUser, 1);
    EXPECT_EQ(gRunningInsideGame, 1);
    EXPECT_EQ(gGameRunning, 0);
    EXPECT_EQ(platform::WindowIsAlive(window_), !c.closes);
    EXPECT_EQ(gMainWindow == nullptr, c.closes);
    platform::Message message;
    if (c.closes) {
      // Destroyed, so the quit message follows: the loop ends with code 0,
      // or 1 when the game could not run.
      EXPECT_FALSE(platform::WindowGetMessage(&message));
      EXPECT_EQ(message.wparam, c.result != 0 ? 1u : 0u);
    } else {
      EXPECT_FALSE(platform::WindowPeekMessage(&message));
    }
  }
}

// Counts what it is sent.
std::vector<MessageKind> gCounted;
int64_t CountingProc(platform::Window*, MessageKind kind, uint64_t wparam, int64_t) {
  gCounted.push_back(kind);
  // Stands in for the activation handling of MainWndProc, so that a posted kActivate can end the
  // pump's wait.
  if (kind == MessageKind::kActivate) gAppInactive = wparam == platform::kActivateActive ? 0 : 1;
  return 0;
}

class Pump : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    gCounted.clear();
    window_ = platform::WindowCreate("count", 640, 480, CountingProc);
    // Drops whatever the creation itself sent, so that the counts start from zero.
    gCounted.clear();
  }
  void TearDown() override {
    // This window is never stored in gMainWindow, so the base TearDown would not destroy it.
    platform::WindowDestroy(window_);
    ShellTest::TearDown();
  }
  void Post(MessageKind kind, uint64_t wparam = 0) { platform::WindowPost(window_, kind, wparam, 0); }
  platform::Window* window_ = nullptr;
};

TEST_F(Pump, HandlesAtMostSixWaitingMessages) {
  // Ten messages take two calls, six and then four. The result 1 means that the program goes on,
  // not that messages are left.
  for (int i = 0; i < 10; ++i) Post(MessageKind::kUserPlusOne);
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(gCounted.size(), 6u);
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(gCounted.size(), 10u);
  EXPECT_EQ(PumpMessages(), 1);  // nothing waiting: returns at once
}

TEST_F(Pump, ReturnsAtOnceWhenNotRunning) {
  Post(MessageKind::kUserPlusOne);
  // The message is already queued, so the empty count shows that the running flag is checked
  // before anything is dispatched.
  gAppRunning = 0;
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_TRUE(gCounted.empty());
}

TEST_F(Pump, WaitsWhileInactiveThenHandlesSixMore) {
  gAppInactive = 1;
  Post(MessageKind::kUserPlusOne);
  Post(MessageKind::kActivate, platform::kActivateActive);
  for (int i = 0; i < 8; ++i) Post(MessageKind::kUserPlusOne);
  EXPECT_EQ(PumpMessages(), 1);
  // Two while inactive (the second made it active), then six.
  EXPECT_EQ(gCounted.size(), 8u);
  EXPECT_EQ(gAppInactive, 0);
}

TEST_F(Pump, QuitMessageEndsTheRun) {
  Post(MessageKind::kUserPlusOne);
  platform::WindowPostQuit(3);
  // Posted behind the quit, this message must stay unhandled: the count remains 1, also after a
  // further call, which returns 0 because gAppRunning is now 0.
  Post(MessageKind::kUserPlusOne);
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(gAppRunning, 0);
  EXPECT_EQ(gQuitExitCode, 3);
  EXPECT_EQ(gCounted.size(), 1u);
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(gCounted.size(), 1u);
  // While inactive, a quit ends the wait too.
  gAppRunning = 1;
  gAppInactive = 1;
  platform::WindowPostQuit(0);
  EXPECT_EQ(PumpMessages(), 0);
}

}  // namespace
