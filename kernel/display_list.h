// The display: the screen started at every system start, and the display
// list that runs, sorts and draws the display nodes once per drawn frame.
//
// The display list here is the least the scene loop needs: the pass asks the
// frame pacing whether to draw and has no nodes to run yet.
#pragma once

#include <cstdint>

// Records the display (depth 15 counts as 16); false for another depth than
// 8, 15, 16 or 24, or when already started.
bool DisplayStart(int32_t width, int32_t height, int32_t depth, int32_t flag, int32_t unused);
void DisplayStop();
bool DisplayIsStarted();

// The node pool of a world: made at world start, freed at world stop.
bool DisplayListStart();
void DisplayListFree();
// One display pass: 1 when the frame was drawn, 0 when the frame pacing
// skipped it (then nothing at all is run or drawn).
int DisplayListPass();
