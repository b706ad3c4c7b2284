// The game's command line: the argument list and its two passes.
//
// The list has at most 64 slots: argument 0 is the program's module path,
// then the command-line text split at every blank, so that two blanks in a
// row give an empty argument and a trailing blank an empty last one. An
// empty command line gives argument 0 alone. Arguments beyond the 63rd are
// dropped (a line on the debugger output says so).
//
// First pass (ParseCommandLine, before anything else): /t<circuit>,
// /w<length> and /NO_MAXIMIZE. Second pass (ApplyGameSwitches, at the end of
// the game configuration load): /U<number> or -U<number> and /W or -W, the
// letter in either case.
#pragma once

#include <string>
#include <vector>

constexpr int kCommandLineSlots = 64;

// Builds the argument list from the module path and the command-line text,
// clears the chosen circuit and length, and applies the first pass.
void ParseCommandLine(const std::string& modulePath, const std::string& commandLine);
// The second pass; then restores the race selection's option bytes.
void ApplyGameSwitches();

// The argument list of the last ParseCommandLine.
const std::vector<std::string>& CommandLineArguments();
// The command-line text as given (the device selection looks for " /soft").
const std::string& CommandLineText();

// The window is created maximised unless /NO_MAXIMIZE was given.
extern bool gMaximizeWindow;
