// What the game does with each signal whose default action would end the
// process: one table says it, for every such signal the system has.
//
// A stop signal asks the game to end: the window thread turns it into a
// close request, and the game ends through its normal shut-down (the game
// main function's quit, the backup of the arcade key written), in every
// window state. The signals of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGSYS, SIGABRT) are a stop only when another process sends
// them; the game's own fault or abort keeps what it did before (the core,
// the sanitizer's report). An ignored signal changes nothing: a write that
// a closed pipe or the file-size limit refuses returns its error to the
// writer, which handles it. SIGKILL cannot be caught, and SIGSTOP only
// stops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class SignalAction { kStop, kStopWhenSent, kIgnore };

struct SignalRule {
  int signal;
  SignalAction action;
};

// Every signal whose default action ends the process, the real-time
// signals the program may use among them, with what the game does.
const std::vector<SignalRule>& SignalTable();

// "SIGTERM", "SIGRTMIN+3", ...
std::string SignalName(int signal);

// Sets the table's actions. Called once at the program's start, before any
// thread and before the system libraries start.
void SignalsInstall();

// The stop signals that came since the last take, one bit each (bit n - 1
// for signal n), and clears them.
uint64_t SignalsTakeStops();
// Looks without taking.
uint64_t SignalsPendingStops();
// True once a stop signal has come, taken or not.
bool SignalsStopReceived();

}  // namespace platform
