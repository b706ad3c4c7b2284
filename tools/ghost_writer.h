// Ghost files for tests and fuzz seeds: a car's path as the game's capture
// would record it, written through the game's own ghost writer.
#pragma once

#include <string>

#include "gamedata/game_files.h"

namespace tools {

// A ghost of `samples` poses of a car going round a circle of radius 40 at
// one unit a sample, facing along the circle; empty for no samples.
std::string GhostFileBytes(int samples, const GhostInfo& info);

}  // namespace tools
