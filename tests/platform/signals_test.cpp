// The signals table against the system's own signals: every signal whose
// default action ends a process (found by letting a child take each one's
// default) has its row, and a game process that installed the table either
// takes it as a stop or ignores it, as the row says; the game's own fault
// still ends it.
#include "platform/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

namespace {

using platform::SignalAction;

// What the system does by default with the signal: true when it ends the
// process. Signals the C library keeps for itself (below SIGRTMIN) and
// SIGKILL are left out: no program can set their action.
bool DefaultEndsTheProcess(int signal) {
  const pid_t child = fork();
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 2);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    sigset_t all;
    sigemptyset(&all);
    sigaddset(&all, signal);
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
    raise(signal);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
  }
  return WIFSIGNALED(status);
}

std::set<int> SignalsThatEndTheProcess() {
  std::set<int> ending;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (signal == SIGKILL || (signal > SIGSYS && signal < SIGRTMIN)) continue;
    if (DefaultEndsTheProcess(signal)) ending.insert(signal);
  }
  return ending;
}

TEST(SignalsTable, HasARowForEverySignalWhoseDefaultEndsTheProcess) {
  const std::set<int> ending = SignalsThatEndTheProcess();
  // signal(7)'s standard signals that end a process are among them.
  for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ, SIGUSR1, SIGQUIT, SIGSEGV, SIGRTMIN, SIGRTMAX})
    EXPECT_EQ(ending.count(signal), 1u) << platform::SignalName(signal);
  std::map<int, int> rows;
  std::set<std::string> names;
  for (const platform::SignalRule& rule : platform::SignalTable()) {
    ++rows[rule.signal];
    EXPECT_TRUE(names.insert(platform::SignalName(rule.signal)).second) << platform::SignalName(rule.signal);
  }
  for (int signal : ending) EXPECT_EQ(rows[signal], 1) << platform::SignalName(signal);
  for (const auto& [signal, count] : rows) EXPECT_EQ(ending.count(signal), 1u) << platform::SignalName(signal);
  EXPECT_EQ(platform::SignalName(SIGTERM), "SIGTERM");
  EXPECT_EQ(platform::SignalName(SIGRTMIN + 2), "SIGRTMIN+2");
}

// A process with the table installed, sent the signal by another process:
// 0 when it took a stop for exactly that signal, 1 when it ignored it (no
// stop), 2 for anything else; -1 when it ended by a signal.
int OutcomeOfASentSignal(int signal) {
  int ready[2], sent[2];
  if (pipe(ready) != 0 || pipe(sent) != 0) return -2;
  const pid_t child = fork();
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 2);
    platform::SignalsInstall();
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(3);
    while (read(sent[0], &byte, 1) != 1) {
    }
    const uint64_t stops = platform::SignalsTakeStops();
    if (stops == (uint64_t{1} << (signal - 1)) && platform::SignalsStopReceived()) _exit(0);
    _exit(stops == 0 && !platform::SignalsStopReceived() ? 1 : 2);
  }
  char byte = 0;
  EXPECT_EQ(read(ready[0], &byte, 1), 1);
  kill(child, signal);
  EXPECT_EQ(write(sent[1], &byte, 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  for (int end : {ready[0], ready[1], sent[0], sent[1]}) close(end);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SignalsTable, ASentSignalIsAStopOrIgnoredAsItsRowSays) {
  platform::SignalTable();
  for (const platform::SignalRule& rule : platform::SignalTable())
    EXPECT_EQ(OutcomeOfASentSignal(rule.signal), rule.action == SignalAction::kIgnore ? 1 : 0)
        << platform::SignalName(rule.signal);
}

// The game's own fault and its own abort are not a stop: they end the
// process as before the table was installed.
TEST(SignalsTable, TheGamesOwnFaultStillEndsIt) {
  platform::SignalTable();
  enum { kWriteToAPageWithoutAccess, kAbort, kRaise };
  constexpr int kWentOn = 40, kWentOnAsStopped = 41;
  for (int fault : {kWriteToAPageWithoutAccess, kAbort, kRaise}) {
    const pid_t child = fork();
    if (child == 0) {
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 2);
      platform::SignalsInstall();
      if (fault == kWriteToAPageWithoutAccess) {
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
      }
      if (fault == kAbort) abort();
      if (fault == kRaise) raise(SIGBUS);
      _exit(platform::SignalsStopReceived() ? kWentOnAsStopped : kWentOn);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Ended by the signal, or by the sanitizer's report of it.
    EXPECT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == kWentOn || WEXITSTATUS(status) == kWentOnAsStopped))
        << "fault " << fault << ", wait status " << status;
  }
}

}  // namespace
