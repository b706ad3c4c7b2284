// The debugger output: start-up diagnostics, render statistics and the lines
// the game writes for a maintainer. Goes to stderr and, once a log file is
// set, to that file too (one line per call as given; nothing is added).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

void DebugOutput(const char* text);
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The most a log file holds. With the one before it (path + ".1") the log
// so takes at most twice as much.
constexpr uint64_t kDebugLogBound = 4u << 20;

// Appends every later line to this file as well; empty path stops it. The
// file stays within bound: a file found over it keeps only its last bound
// bytes (from a line's start), as path + ".1", replacing the one before,
// and starts over empty; a file that would grow past it while lines come
// becomes path + ".1" as it is and starts over the same way. The file is
// closed when the program runs another (the daily restart runs the game
// again: the new image opens the log itself).
bool DebugOutputSetFile(const std::string& path, uint64_t bound = kDebugLogBound);
// Tests can keep stderr quiet.
void DebugOutputSetQuiet(bool quiet);

}  // namespace platform
