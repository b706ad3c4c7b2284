// The demo tracks' trackside effects, placed along each track's centre line
// as each world's look asks:
//   TheCity  glass towers whose windows reflect the sky (the window
//            texture), blinking warning lights on their roofs, a neon
//            billboard drawn additive and a news ticker over the road
//            that scrolls
//   ThePole  a cloud layer in the sky, a snow squall over the far side of
//            the lap (a local fog zone) and see-through ice pillars with
//            turning lights
//   TheKeys  a cloud layer, a waterfall that flows (a scrolling texture)
//            with spray at its foot, pennants drawn from both sides, a
//            start banner whose picture is clamped at its edges, glowing
//            rings on the pool and lamps on the pennant poles
//   TheMoon  a glowing energy fence that pulses and flows beside the road,
//            light beams and gas vents, the base's glass control tower, a
//            dust haze in a crater (a local fog zone), and a road whose
//            ground follows its crests and dips in curved patches
// The same track always gets the same effects.
#pragma once

#include "tools/track_generator.h"

namespace tools {

// Adds the effects of the layout's world (circuit 0..3) to it: scenery
// meshes, the description's effect records, the ground's curved patches
// and the sky's cloud layer.
void AddTrackFeatures(TrackLayout& t, int circuit);

}  // namespace tools
