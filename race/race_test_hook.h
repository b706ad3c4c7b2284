// The race's test hook for input scripts: a script line "F hook powerup
// KIND" gives the local player's car the power-up KIND (1..11) as a pod of
// that kind would, so that a test run can use every power-up in one race.
// Only an input script (--input, test runs) reaches the hook; nothing a
// player or an operator does can. Window thread only.
#pragma once

#include <cstdint>
#include <string>

// What the hook does with a script line's name and value; the game's hook
// (InstallGameServices) hands it the lines that are the race's. Outside a
// race a line finds no car and is logged.
void RaceTestHook(const std::string& name, int64_t value);
