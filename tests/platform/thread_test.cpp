// The one door every thread of the game starts through: a thread the system
// refuses is a result with the system's reason, never an exception, and its
// body does not run.
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/refused_threads.h"

namespace {

TEST(StartThread, RunsTheBodyDetachedOrJoinable) {
  std::atomic<int> ran{0};
  std::thread joinable;
  ASSERT_TRUE(platform::StartJoinableThread([&] { ran += 1; }, &joinable));
  joinable.join();
  EXPECT_EQ(ran.load(), 1);
  std::atomic<bool> done{false};
  const platform::ThreadStart started = platform::StartThread([&] { done = true; });
  EXPECT_TRUE(started.started);
  EXPECT_TRUE(started.problem.empty());
  while (!done) std::this_thread::yield();
}

// At the thread limit both kinds report the refusal (the child exits 0
// when they did, without running either body).
TEST(StartThread, AThreadTheSystemRefusesIsReportedNotThrown) {
  const pid_t child = fork();
  if (child == 0) {
    if (!RefuseNewThreads()) _exit(3);
    std::atomic<int> ran{0};
    std::thread joinable;
    const platform::ThreadStart detached = platform::StartThread([&] { ran += 1; });
    const platform::ThreadStart joined = platform::StartJoinableThread([&] { ran += 1; }, &joinable);
    const bool reported = !detached && !joined && !detached.problem.empty() && !joined.problem.empty();
    _exit(reported && !joinable.joinable() && ran == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

}  // namespace
