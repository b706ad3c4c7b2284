// The track's racing lines, built from the samples of its two rail files.
// Line 0, the main line, runs the whole circuit; line 1, the repair lane,
// leaves it through the repair zone and rejoins it. Whatever moves along the
// track works in line coordinates: an index (sample number plus fraction)
// along a line and a lateral offset across it.
//
// Here only the least the player controls and race control need: the
// records of the lines and of their followers, and the landmarks race
// control reads; building a line from its loaded samples does nothing yet.
#pragma once

#include <cstdint>

#include "math/quaternion.h"
#include "math/vector.h"

// One sample of a line as the rail file holds it (48 bytes).
struct RailSample {
  Vec3 position;     // z below -10000: airborne, true height z + 20000
  Quat orientation;
  Vec3 right;        // unit vector across the line toward its right
  float leftLimit;   // lateral offset of the usable band's left edge (< 0)
  float rightLimit;  // and of its right edge (> 0)
};
static_assert(sizeof(RailSample) == 48, "a rail sample is 48 bytes");

// Section kinds.
constexpr int32_t RAIL_SECTION_MAIN = 0;
constexpr int32_t RAIL_SECTION_SHARED = 1;
constexpr int32_t RAIL_SECTION_LANE = 2;
constexpr int32_t RAIL_SECTION_LANE_END = 3;
constexpr int32_t RAIL_SECTION_LANE_MIDDLE = 4;
constexpr int32_t RAIL_SECTION_CHECKPOINT = 5;
constexpr int32_t RAIL_SECTION_LAP_LINE = 6;
constexpr int32_t RAIL_SECTION_CLOSING = 7;
constexpr int32_t RAIL_SECTION_LAP_CLOSING = 8;

constexpr int32_t kRailSamplesPerSection = 64;

// One record per 64 samples of a line.
struct RailSection {
  Vec3 position;             // of the section's first sample
  float narrowestLeft;       // the largest left limit of its samples
  float narrowestRight;      // the smallest right limit of its samples
  float cornerFactor;        // 1.0 on straights, down to 0.3 in corners
  int32_t kind;              // RAIL_SECTION_*
  float markerValue;         // a sample index belonging to the kind, else 0
  int32_t markerNumber;      // checkpoint number or closing index, else 0
  int32_t samplesPerSection;  // always 64
};

// The follower's flags bit that its fit to the line is lost; the other bits
// belong to the owner (in a car this word is the car's flags word).
constexpr uint32_t RAIL_TRACKER_LOST = 0x1;

// The follower of one line, re-fitted to its owner's position every frame or
// riding the line on its own.
struct RailTracker {
  const uint8_t* samples;  // the line buffer (RailSample records)
  int32_t count;           // its sample count
  int32_t line;            // 0 main line, 1 repair lane
  RailSample current;      // the pose at the index, with offsets applied
  RailSample previous;     // the current sample of the previous update
  float heightOffset;
  float step;              // index distance moved in the last update
  float speed;
  float targetSpeed;
  float index;             // sample number plus fraction
  float lastIndex;         // after the last successful fit
  float previousIndex;     // before the last fit
  float rate;              // change of speed per advance
  float lateralTarget;
  float lateralVelocity;
  float lateralOffset;
  float lateralStiffness;
  float lateralDamping;
  uint32_t flags;
  uint32_t groundCache;    // the ground triangle last found under the follower
  float groundHeight;
  Vec3 groundNormal;
  int32_t lostFrames;      // counted by race control while the fit is lost
};

// The ends of the lap line, 400 units apart across the start/finish sample.
extern Vec3 gLapLineLeft;
extern Vec3 gLapLineRight;
// Repair-lane landmarks, set when line 1 is built: main-line index =
// offset + slope x lane index; the lane indices bounding the repair zone.
extern float gLaneToMainOffset;
extern float gLaneToMainSlope;
extern float gRepairZoneStart;
extern float gRepairZoneEnd;

// Builds line 0 or 1 and its section table from the samples loaded by the
// player controls (GetGhostPath).
void RailBuildFromSamples(int line);
