// The attract demo's recordings: one per track and frame rate, in
// data\replays\, as the game's own demo recording would start them.
#pragma once

#include <string>

namespace tools {

// Writes "Attract_<Circuit>_<Length>.Joy.30" and ".60" for the twelve tracks:
// the header of a demo race set up as the attract loop sets it up (the
// database's shared area, the local profile, the grid of 17 computer cars
// and the player) and no control frames, so that the played-back player
// stands still on the grid. Needs the game folder set and data\qz.db
// written. The same bytes every run.
bool WriteAttractRecordings(std::string* problem);

}  // namespace tools
