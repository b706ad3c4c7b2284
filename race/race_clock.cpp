#include "race/race_clock.h"

float gFrameTime = 1.0f / 30.0f;

void RaceClockTick() {}
void RaceClockReset() {}
