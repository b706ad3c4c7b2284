// The program's start-up and shut-down around the game window's message
// loop.
#pragma once

#include "app/main_window.h"

// Runs the game: refuses a second instance, checks the platform, creates the
// game window (which starts the game through its start message), runs the
// message loop and shuts down. Returns 0 when start-up fails or another
// instance runs, else the quit message's exit code.
int WinMain(const ProgramInstance& instance, const ProgramInstance* previous,
            const char* commandLine, int showCommand);
