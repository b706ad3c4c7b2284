// The credits roll of the attract loop: the lines of "data\credits.txt",
// read once at start-up, scroll slowly down over one demo race in three.
// The HUD's demo overlay draws it on every drawn frame of the demo.
#pragma once

#include <cstdint>

// The attract loop's cycle count (one per showing of the legal notice);
// the roll is shown on cycles where it is 1 modulo 3. CreditsLoad sets it
// to 0.
extern int32_t gAttractDemoCounter;

// The most lines the roll keeps of the credits text.
constexpr int32_t kCreditsMaxLines = 300;

// Reads "data\credits.txt" from the disk (at most its first 4,095 bytes):
// each CR LF ends a line, a line starting "*" is a heading; only the first
// 300 lines count. A missing file leaves no lines. Resets the counter, the
// roll and the HUD's demo fade.
void CreditsLoad();
// Restarts the roll from its first line at the bottom of the screen (each
// demo race hand-off), and the HUD's demo fade with it.
void RewindCredits();
// Draws thirteen rows of the roll and moves it on by one HUD pixel.
void CreditsDraw();

// The roll's state, for the HUD and its checks.
int32_t CreditsLineCount();
int32_t CreditsFirstLine();
int32_t CreditsScroll();
// Line k as it is shown (without a heading's "*"); null outside the lines.
const char* CreditsLine(int32_t k, bool* heading);
