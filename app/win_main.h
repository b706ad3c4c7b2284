// The program's start-up and shut-down around the game window's message
// loop.
#pragma once

#include <string>

#include "app/main_window.h"

// Runs the game: refuses a second instance, checks the platform, creates the
// game window (which starts the game through its start message), runs the
// message loop and shuts down. Returns 0 when start-up fails or another
// instance runs, else the quit message's exit code.
int WinMain(const ProgramInstance& instance, const ProgramInstance* previous,
            const char* commandLine, int showCommand);

// Takes the lock that refuses a second game with the same home folder, for
// the rest of the program's life; false when another game holds it or the
// lock cannot be taken in the home folder (problem then says why). The
// executable takes it before anything is written in the home folder, its
// log included, so that a second game refused here leaves the running
// game's files alone; WinMain takes it itself only when it is not held.
bool AcquireProgramInstanceLock(std::string* problem);
// The start's refusal when the home folder's lock is not taken: another
// game runs with this home, or (problem not empty) the home cannot hold it.
std::string InstanceLockRefusal(const std::string& problem);
