// Whether the game folder's race data can give a race that can be finished
// on every track a credit can reach: the regular rotation, the Destroyer
// tracks a record opens, and so all twelve. The front end asks before it
// takes a credit (or gives a free game), so that a paid race is never one
// that no player can drive to its first lap.
// Window thread only.
#pragma once

#include <string>

// What keeps a track from giving such a race, named with its file: the
// track's main racing line ("...\tyrovas1.rail") gives no lap line that
// cars cross (RacingLineProblem), or a time table ("TimesP.txt" ..
// "TimesS.txt") gives a car class on the track no start time, so that the
// race would be out of time at its green light. Empty when every track can
// be raced; only the first problem found is named.
std::string RaceDataProblem();
