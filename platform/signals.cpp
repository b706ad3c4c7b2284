#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {
namespace {

std::atomic<uint64_t> gStops{0};
std::atomic<bool> gStopReceived{false};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "set from a signal handler");

// What was set for a fault signal before the table's handler: the game's
// own fault goes back to it.
struct sigaction gBefore[65];

bool IsFault(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGSYS:
    case SIGABRT:
      return true;
    default:
      return false;
  }
}

// A fault the processor raised repeats when the handler returns, so that
// what was set before sees it as it happened.
bool RepeatsOnReturn(int signal, const siginfo_t* info) {
  return info && info->si_code > 0 &&
         (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL);
}

extern "C" void OnSignal(int signal, siginfo_t* info, void*) {
  if (IsFault(signal) && !(info && info->si_code <= 0 && info->si_pid != getpid())) {
    sigaction(signal, &gBefore[signal], nullptr);
    if (!RepeatsOnReturn(signal, info)) raise(signal);
    return;
  }
  gStops.fetch_or(uint64_t{1} << (signal - 1));
  gStopReceived.store(true);
}

}  // namespace

const std::vector<SignalRule>& SignalTable() {
  static const std::vector<SignalRule> table = [] {
    std::vector<SignalRule> rules = {
        // Asked to end: by the operator, the terminal, a supervisor, the
        // power's failing, or the CPU-time limit (its hard limit's SIGKILL
        // follows).
        {SIGHUP, SignalAction::kStop},
        {SIGINT, SignalAction::kStop},
        {SIGQUIT, SignalAction::kStop},
        {SIGTERM, SignalAction::kStop},
        {SIGPWR, SignalAction::kStop},
        {SIGXCPU, SignalAction::kStop},
        // Timers the game never sets, and a stack fault no processor here
        // raises: someone sent them.
        {SIGALRM, SignalAction::kStop},
        {SIGVTALRM, SignalAction::kStop},
        {SIGPROF, SignalAction::kStop},
        {SIGSTKFLT, SignalAction::kStop},
        {SIGSEGV, SignalAction::kStopWhenSent},
        {SIGBUS, SignalAction::kStopWhenSent},
        {SIGFPE, SignalAction::kStopWhenSent},
        {SIGILL, SignalAction::kStopWhenSent},
        {SIGTRAP, SignalAction::kStopWhenSent},
        {SIGSYS, SignalAction::kStopWhenSent},
        {SIGABRT, SignalAction::kStopWhenSent},
        // A write refused by a closed pipe or by the file-size limit
        // returns its error.
        {SIGPIPE, SignalAction::kIgnore},
        {SIGXFSZ, SignalAction::kIgnore},
        // What log rotators send to have a log opened again (the game's log
        // follows its rotator by itself), and I/O readiness the game never
        // asks for: not a stop.
        {SIGUSR1, SignalAction::kIgnore},
        {SIGUSR2, SignalAction::kIgnore},
        {SIGIO, SignalAction::kIgnore},
    };
    // The real-time signals mean what a program makes them mean; the game
    // gives them none.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) rules.push_back({signal, SignalAction::kIgnore});
    return rules;
  }();
  return table;
}

std::string SignalName(int signal) {
  if (signal >= SIGRTMIN && signal <= SIGRTMAX)
    return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
  if (const char* abbreviation = sigabbrev_np(signal)) return std::string("SIG") + abbreviation;
  return "signal " + std::to_string(signal);
}

void SignalsInstall() {
  for (const SignalRule& rule : SignalTable()) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    if (rule.action == SignalAction::kIgnore) {
      action.sa_handler = SIG_IGN;
    } else {
      action.sa_sigaction = OnSignal;
      action.sa_flags = SA_SIGINFO;
    }
    sigaction(rule.signal, &action, IsFault(rule.signal) ? &gBefore[rule.signal] : nullptr);
  }
}

uint64_t SignalsTakeStops() { return gStops.exchange(0); }

uint64_t SignalsPendingStops() { return gStops.load(); }

bool SignalsStopReceived() { return gStopReceived.load(); }

}  // namespace platform
