// The credits roll of the attract loop.
//
// Here only the least the scene loop needs: the load at start-up, with no
// credits text read yet.
#pragma once

#include <cstdint>

// The attract loop's cycle count (one per showing of the legal notice);
// the roll is shown on cycles where it is 1 modulo 3. CreditsLoad sets it
// to 0.
extern int32_t gAttractDemoCounter;

// Loads "data\credits.txt" once at start-up.
void CreditsLoad();
// Restarts the roll from its first line at the bottom of the screen (each
// demo race hand-off).
void RewindCredits();
