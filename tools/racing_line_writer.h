// The racing lines of a demo track, made from its centre line, and the rail
// files that hold them ("tyrovas1.rail" the main line, "tyrovas2.rail" the
// repair lane, in the track's folder).
//
// The samples lie one unit apart at a car's height over the road, each with
// its pose (x along the line, y to its left, z up), its right vector and its
// band across the road. The main line runs round the circuit from the
// start/finish point and on over its first four samples again (the game's
// smoothing draws a line's ends in, so they must lie past the lap). The
// repair lane leaves the main line to the right, runs
// beside it through the repair zone and comes back onto it; along that
// stretch the main line's band stops short of the lane, so that a car on
// the lane lies off the main line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "race/racing_line.h"
#include "tools/track_generator.h"

namespace tools {

struct TrackRacingLines {
  std::vector<RailSample> main;  // a lap, four more, and one that ends the last segment
  std::vector<RailSample> lane;  // count + 1 samples: the last ends the last segment
};

// The same track always gives the same lines.
TrackRacingLines MakeRacingLines(const TrackLayout& track);

// A rail file: the u32 byte count, then the samples.
std::string RacingLineFile(const std::vector<RailSample>& samples);

// The pose quaternion whose matrix (QuatToMatrix3) has the rows forward,
// left and up, for a right-handed frame of unit vectors.
Quat FrameQuaternion(const Vec3& forward, const Vec3& left, const Vec3& up);

// Writes both rail files of the track into its folder.
bool WriteRacingLines(const std::filesystem::path& folder, const TrackLayout& track, std::string* problem);

}  // namespace tools
