// Race control: the race task that takes the race through its phases, the
// running order, laps, time allowance and the finish.
//
// Here only the entries the race start needs; the race task itself comes
// with the rest of race control.
#pragma once

#include <cstdint>

#include "kernel/process.h"

// The race phase: 0 while the track loads, 1 once it is loaded (the track
// scenery loader sets it), then moved on by the race task.
extern int32_t gRacePhase;

void SetRacePhase(int32_t phase);
// Entry of the race task process (type -1), created by the race start.
uint32_t RaceTaskStart(Process* p);
