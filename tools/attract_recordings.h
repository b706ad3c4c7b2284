// The attract demo's recordings: one per track and frame rate, in
// data\replays\, as the game's own demo recording would start them.
#pragma once

#include <string>

namespace tools {

// Writes "Attract_<Circuit>_<Length>.Joy.30" and ".60" for the twelve tracks:
// the header of a demo race set up as the attract loop sets it up (the
// database's shared area, the local profile with the automatic gearbox,
// the grid of 17 computer cars and the player) and the control frames of
// the whole demo race, which drive the played-back player round the track
// behind the computer cars. Needs the game folder set and data\qz.db
// written. The same bytes every run.
bool WriteAttractRecordings(std::string* problem);

}  // namespace tools
