/*
 * Feeds native events and posted messages through the platform's queue and checks what reaches a
 * window procedure. Record serves as the procedure of the windows created here: it logs to gSeen,
 * then passes the message to the default procedure, and Drain empties the queue through it and
 * returns the log. The fixture repeats its cases on both backends, while the queue test makes its
 * own headless window. The log and the creation answer are globals shared with Record, so they are
 * set before a window is created.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/keys.h"

namespace {

using platform::MessageKind;
using platform::NativeEvent;
using platform::NativeEventKind;
using platform::Window;

using Seen = std::vector<std::pair<MessageKind, uint64_t>>;
// Holds kind and wparam only; lparam is not kept, so no expectation here covers it.
Seen gSeen;
// Record's answer to kCreate: 0 lets the creation go on, -1 makes WindowCreate return null.
int64_t gCreateResult = 0;

int64_t Record(Window* window, MessageKind kind, uint64_t wparam, int64_t lparam) {
  // Logged before the default procedure runs, because that can re-enter Record: a kClose destroys
  // the window, and its kDestroy must land after the kClose.
  gSeen.emplace_back(kind, wparam);
  if (kind == MessageKind::kCreate) return gCreateResult;
  return platform::WindowDefaultProc(window, kind, wparam, lparam);
}

// Takes and dispatches every waiting message.
Seen Drain() {
  // Also drops what was delivered without the queue, such as the kCreate sent during WindowCreate.
  gSeen.clear();
  platform::Message message;
  // Peeking leaves the message queued, so the get below has to take it or the loop would never
  // end.
  while (platform::WindowPeekMessage(&message)) {
    platform::WindowGetMessage(&message);
    platform::WindowDispatch(message);
  }
  return gSeen;
}

// Runs each case on both backends: headless, and SDL on its dummy video
// driver (no display needed).
class WindowBackends : public testing::TestWithParam<platform::WindowBackend> {
 protected:
  void SetUp() override {
    // Set before the backend is chosen, so that SDL's video finds it when it starts; the 1
    // overrides a value already in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(platform::WindowSetBackend(GetParam()));
    // The queue and the key state outlive a window, so leftovers of an earlier case would show up
    // in this one.
    platform::WindowClearQueue();
    platform::KeyResetAll();
    gCreateResult = 0;
    gSeen.clear();
    window_ = platform::WindowCreate("Blazecore", 640, 480, Record);
    ASSERT_NE(window_, nullptr);
    // Discards whatever the creation queued, so that a test's first Drain shows only its own
    // events.
    Drain();
  }
  void TearDown() override {
    platform::WindowDestroy(window_);
    platform::WindowClearQueue();
    platform::WindowSetBackend(platform::WindowBackend::kHeadless);
  }
  void Inject(NativeEventKind kind, int key = 0, char text = 0) {
    NativeEvent event;
    event.kind = kind;
    event.key = key;
    event.text = text;
    platform::WindowInjectNative(window_, event);
  }
  Window* window_ = nullptr;
};

TEST_P(WindowBackends, NativeEventsBecomeTheSameMessages) {
  Inject(NativeEventKind::kFocusGained);
  Inject(NativeEventKind::kKeyDown, 'A');
  Inject(NativeEventKind::kKeyUp, 'A');
  Inject(NativeEventKind::kText, 0, 'a');
  Inject(NativeEventKind::kKeyDown, platform::kKeyReturn);
  Inject(NativeEventKind::kKeyDown, platform::kKeyMenu);
  Inject(NativeEventKind::kKeyDown, 'X');  // with Alt held
  Inject(NativeEventKind::kKeyUp, platform::kKeyMenu);
  Inject(NativeEventKind::kKeyDown, platform::kKeyF10);
  Inject(NativeEventKind::kExposed);
  Inject(NativeEventKind::kFocusLost);
  Inject(NativeEventKind::kCloseRequest);
  // Twelve events give thirteen messages: each focus change makes two, Return adds its character
  // 0x0D, and the two key releases make none. F10 is a system key even after Alt is up.
  Seen expected = {
      {MessageKind::kActivate, platform::kActivateActive},
      {MessageKind::kSetFocus, 0},
      {MessageKind::kKeyDown, 'A'},
      {MessageKind::kChar, 'a'},
      {MessageKind::kKeyDown, platform::kKeyReturn},
      {MessageKind::kChar, 0x0D},
      {MessageKind::kSysKeyDown, platform::kKeyMenu},
      {MessageKind::kSysKeyDown, 'X'},
      {MessageKind::kSysKeyDown, platform::kKeyF10},
      {MessageKind::kPaint, 0},
      {MessageKind::kActivate, platform::kActivateInactive},
      {MessageKind::kKillFocus, 0},
      {MessageKind::kClose, 0},
  };
  Seen seen = Drain();
  // The default procedure destroys the window on close.
  EXPECT_EQ(seen.back().first, MessageKind::kDestroy);
  seen.pop_back();
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(platform::WindowIsAlive(window_));
  // Key events fed the key state on the way.
  EXPECT_EQ(platform::KeyAsyncState('A'), 0x0001);
  // 'A' was pressed and released, leaving only the low bit; F10 was never released, so the high
  // bit is set too, and losing the focus did not clear it.
  EXPECT_EQ(platform::KeyAsyncState(platform::kKeyF10), 0x8001);
}

TEST_P(WindowBackends, ShowModesReportSizesOnceEach) {
  // Each call drains the whole queue and drops the other kinds, so the next call sees only what
  // came later.
  auto sizes = [] {
    Seen only;
    for (auto& m : Drain())
      if (m.first == MessageKind::kSize) only.push_back(m);
    return only;
  };
  platform::WindowShow(window_, platform::ShowMode::kMaximize);
  platform::WindowShow(window_, platform::ShowMode::kMaximize);
  EXPECT_EQ(sizes(), (Seen{{MessageKind::kSize, platform::kSizeMaximized}}));
  platform::WindowShow(window_, platform::ShowMode::kMinimize);
  EXPECT_EQ(sizes(), (Seen{{MessageKind::kSize, platform::kSizeMinimized}}));
  // Restoring from the task bar brings back the maximised window.
  Inject(NativeEventKind::kRestored);
  EXPECT_EQ(sizes(), (Seen{{MessageKind::kSize, platform::kSizeMaximized}}));
  EXPECT_EQ(platform::WindowGetState(window_).mode, platform::ShowMode::kMaximize);
  // A restore of a window that is not minimised reports nothing.
  Inject(NativeEventKind::kRestored);
  EXPECT_EQ(sizes(), Seen{});
  platform::WindowShow(window_, platform::ShowMode::kNormal);
  platform::WindowCentre(window_, 640, 480);
  // Showing and centring at 640 by 480 together report one size, not two.
  EXPECT_EQ(sizes(), (Seen{{MessageKind::kSize, platform::kSizeRestored}}));
  platform::WindowState state = platform::WindowGetState(window_);
  EXPECT_TRUE(state.centred);
  EXPECT_EQ(state.clientWidth, 640);
  EXPECT_EQ(state.clientHeight, 480);
  EXPECT_EQ(platform::WindowNativeHandle(window_) != nullptr,
            GetParam() == platform::WindowBackend::kSdl);
}

// A window the system shows again from minimised, or from unmapped without
// a window manager, is activated as a restore activates a window: nobody
// else would give it the focus back, and the game would wait for ever.
TEST_P(WindowBackends, AWindowShownAgainFromMinimisedIsActivated) {
  platform::WindowShow(window_, platform::ShowMode::kMaximize);
  Inject(NativeEventKind::kFocusLost);
  Inject(NativeEventKind::kMinimized);
  // Empties the log of the maximise, focus loss and minimise, leaving the restore's messages alone
  // to compare, in order: size first, then activation and focus.
  Drain();
  Inject(NativeEventKind::kRestored);
  EXPECT_EQ(Drain(), (Seen{{MessageKind::kSize, platform::kSizeMaximized},
                           {MessageKind::kActivate, platform::kActivateActive},
                           {MessageKind::kSetFocus, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Both, WindowBackends,
                         testing::Values(platform::WindowBackend::kHeadless,
                                         platform::WindowBackend::kSdl),
                         [](const auto& info) {
                           // Becomes the suffix of the test names, which may hold only letters,
                           // digits and underscores.
                           return info.param == platform::WindowBackend::kSdl ? "Sdl" : "Headless";
                         });

TEST(WindowQueue, CreateDestroyAndQuitFollowTheQueue) {
  platform::WindowSetBackend(platform::WindowBackend::kHeadless);
  platform::WindowClearQueue();
  gSeen.clear();
  gCreateResult = -1;
  EXPECT_EQ(platform::WindowCreate("refused", 640, 480, Record), nullptr);
  // A refused window gets kCreate and nothing more, not even kDestroy.
  EXPECT_EQ(gSeen, (Seen{{MessageKind::kCreate, 0}}));
  gCreateResult = 0;
  Window* window = platform::WindowCreate("Blazecore", 640, 480, Record);
  ASSERT_NE(window, nullptr);

  platform::WindowPost(window, MessageKind::kUser, 1, 0);
  // Never taken below: it is still queued when the window is destroyed, which shows that the
  // destruction drops it.
  platform::WindowPost(window, MessageKind::kUserPlusOne, 0, 0);
  platform::Message message;
  ASSERT_TRUE(platform::WindowPeekMessage(&message));
  EXPECT_EQ(message.kind, MessageKind::kUser);
  ASSERT_TRUE(platform::WindowGetMessage(&message));  // peek did not take it
  EXPECT_EQ(message.kind, MessageKind::kUser);
  EXPECT_EQ(message.wparam, 1u);

  // Destroying the window drops what is queued for it; the quit comes last.
  gSeen.clear();
  platform::WindowDestroy(window);
  // kDestroy arrives during the call itself, with no dispatch.
  EXPECT_EQ(gSeen, (Seen{{MessageKind::kDestroy, 0}}));
  platform::WindowPostQuit(7);
  // False marks the quit, yet the message is still filled in, with the exit code 7 in wparam; the
  // get also takes it, so the peek below finds nothing.
  EXPECT_FALSE(platform::WindowGetMessage(&message));
  EXPECT_EQ(message.kind, MessageKind::kQuit);
  EXPECT_EQ(message.wparam, 7u);
  EXPECT_FALSE(platform::WindowPeekMessage(&message));
  EXPECT_EQ(platform::WindowDispatch(message), 0);
}

}  // namespace
