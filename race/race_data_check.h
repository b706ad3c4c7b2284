// Whether the game folder's race data can give a race that can be finished
// on every track a credit can reach: the regular rotation, the Destroyer
// tracks a record opens, and so all twelve. The front end asks before it
// takes a credit (or gives a free game), so that a paid race is never one
// that no player can drive to its first lap.
// Window thread only.
#pragma once

#include <cstdint>
#include <string>

// What keeps a track from giving such a race, named with its file: the
// track's main racing line ("...\tyrovas1.rail") gives no lap line that
// cars cross (RacingLineProblem), or a time table ("TimesP.txt" ..
// "TimesS.txt") gives a car class on the track a start time that, with the
// operator's difficulty (0..10) as the race applies it, runs out before a
// car can end its first lap and earn its first time extension. Empty when
// every track can be raced; only the first problem found is named.
std::string RaceDataProblem(int32_t difficulty);
// The time table half of that for one start time: what keeps a start time
// (seconds) from giving a race on a lap of that length (world units) with
// the difficulty a time in which its first lap can be driven, as the race
// control gives the time; empty when nothing does.
std::string StartTimeProblem(int32_t startSeconds, float lapLength, int32_t difficulty);
