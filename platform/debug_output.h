// The debugger output: start-up diagnostics, render statistics and the lines
// the game writes for a maintainer. Goes to stderr and, once a log file is
// set, to that file too (one line per call as given; nothing is added).
#pragma once

#include <string>

namespace platform {

void DebugOutput(const char* text);
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends every later line to this file as well; empty path stops it.
bool DebugOutputSetFile(const std::string& path);
// Tests can keep stderr quiet.
void DebugOutputSetQuiet(bool quiet);

}  // namespace platform
