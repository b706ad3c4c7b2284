// The track's racing lines, built from the samples of its two rail files.
// Line 0, the main line, runs the whole circuit; line 1, the repair lane,
// shares a stretch of the main line, leaves it through the repair zone and
// rejoins it. Whatever moves along the track works in line coordinates: an
// index (sample number plus fraction) along a line and a lateral offset
// across it, negative to the left and positive to the right.
//
// The samples stay in the player controls' line buffers (GetGhostPath) in
// the rail file's layout; building a line smooths them there, fits their
// widths against the walls and makes the line's section table. Samples are
// taken to lie one unit apart: segment i runs from sample i to sample i + 1,
// and the sample just past the count closes the last segment.
//
// A RailTracker follows one line: cars re-fit theirs to their position every
// frame (RailTrack), computer cars and guided missiles ride theirs (RailAdvance).
// Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "math/quaternion.h"
#include "math/vector.h"

// One sample of a line as the rail file holds it (48 bytes, little-endian,
// fields in this order).
struct RailSample {
  Vec3 position;     // z below -10000: airborne, true height z + 20000
  Quat orientation;  // the pose along the line (x forward, y left, z up)
  Vec3 right;        // unit vector across the line toward its right; z exactly 1.0: not known yet
  float leftLimit;   // lateral offset of the usable band's left edge (< 0)
  float rightLimit;  // and of its right edge (> 0)
};
static_assert(sizeof(RailSample) == 48, "a rail sample is 48 bytes");

// The sample's 48 bytes, field by field; the one place of the layout.
RailSample DecodeRailSample(const uint8_t* bytes);
void EncodeRailSample(const RailSample& sample, uint8_t* bytes);

// Section kinds.
constexpr int32_t RAIL_SECTION_MAIN = 0;
constexpr int32_t RAIL_SECTION_SHARED = 1;      // the lane where it lies on the main line
constexpr int32_t RAIL_SECTION_LANE = 2;
constexpr int32_t RAIL_SECTION_LANE_END = 3;    // marker value: the lane's last sample
constexpr int32_t RAIL_SECTION_LANE_MIDDLE = 4;
constexpr int32_t RAIL_SECTION_CHECKPOINT = 5;  // marker number 2 or 3
constexpr int32_t RAIL_SECTION_LAP_LINE = 6;    // marker value: the start/finish index
constexpr int32_t RAIL_SECTION_CLOSING = 7;     // the first: marker number = the closing segment + 1
constexpr int32_t RAIL_SECTION_LAP_CLOSING = 8;

constexpr int32_t kRailSamplesPerSection = 64;

// The section holding a sample index: trunc(index) / 64; -1 for an index
// below 0, past any sample number or not a number, so that a damaged index
// never becomes a section far outside the table.
int32_t RailSectionNumber(float index);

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
  float lastIndex;         // after the last successful fit (after a failed one: where the search stopped)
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
  // Written back by the player car every frame: the line's direction at the
  // current sample against the car's forward axis (their dot product), and
  // the signed heading term of the two in the ground plane, kept twice.
  float alignment;
  float heading[2];
};

// How many segments one RailFindSegment may visit; 101 outside the
// operations that change it for their own searches.
extern int32_t gRailSearchLimit;
// The spacing and search limit of RailLocate's scan: 2 x 50 x cos(asin 0.8).
constexpr int32_t RAIL_SCAN_STEP = 60;

// The ends of the lap line, 400 units apart across the start/finish sample.
extern Vec3 gLapLineLeft;
extern Vec3 gLapLineRight;
// Repair-lane landmarks, set when line 1 is built: main-line index =
// offset + slope x lane index; the lane indices bounding the repair zone;
// the main-line indices between which a computer car may turn into the
// lane; the lane's count - 10.
extern float gLaneToMainOffset;
extern float gLaneToMainSlope;
extern float gRepairZoneStart;
extern float gRepairZoneEnd;
extern float gLaneEntryFirst;
extern float gLaneEntryLast;
extern float gLaneEndIndex;
// Set when line 0 is built: ten samples before the main line meets its own
// first sample again.
extern float gMainWrapIndex;

// Builds line 0 or 1 from its loaded samples (line 0 first) and returns its
// section table; null for another line or one without samples.
const RailSection* RailBuildFromSamples(int line);
// The line's section table (null when not built) and its section count.
const RailSection* GetRacingLine(int32_t line);
int32_t GetRacingLineCount(int32_t line);
// The marker value of the main line's first lap-line section, else -1.0.
float GetLapLineIndex();
// Frees both section tables and puts the search limit back to 101.
void FreeRacingLines();

// Looks for the segment of the line on which the position lies, from the
// index on (forward) or back, visiting at most gRailSearchLimit segments.
// The index becomes the found segment, or where the search stopped; on a
// failure, nearest (when given) gets the segment nearest across (below 80
// units) among those seen, when there was one.
bool RailFindSegment(int32_t line, const Vec3& p, int32_t* index, bool forward, int32_t* nearest);
// The position's fraction along segment i (0..1) and its offset across.
void RailProject(int32_t line, const Vec3& p, float* fraction, float* lateral, int32_t i);
// Scans the whole line in steps of RAIL_SCAN_STEP for a sample within 50
// units of the position and the segment it lies on; false when none.
bool RailLocate(int32_t line, const Vec3& p, float* index);
// The sample between a (t = 0) and b (t = 1), airborne heights made true.
void RailInterpolate(RailSample* out, const RailSample& a, const RailSample& b, float t);
// Whether the position lies within reach (world units) of a sample of the
// tracker's line (airborne heights made true); false for a tracker without
// a line and for a position that is not a number.
bool RailPassesNear(const RailTracker& tracker, const Vec3& p, float reach);

// What keeps a main line's samples (count segments; the sample past the
// count closes the last) from giving the track a lap line that cars cross:
// no segment, a sample that is not a number, samples lying on top of one
// another (a zero-filled file), no sample within reach of the track's
// start/finish point (another track's line, the lap line then lying far
// from the road), or no band there to fit a car. Empty when nothing does.
std::string RacingLineProblem(const uint8_t* samples, int32_t count, const Vec3& startFinish);
// The length of a line's count segments in world units (a lap's, for the
// main line), the sample past the count closing the last.
float RacingLineLength(const uint8_t* samples, int32_t count);

// Places a tracker at a position anywhere on its line (taking the line's
// buffer and count); false, the tracker unchanged, when the position lies
// on no segment.
bool RailAttach(RailTracker* tracker, const Vec3& p);
// Takes the line's buffer and count again from the tracker's line, then
// sets the index (wrapped into the line) and the pose there without offsets.
void RailAttachAtIndex(RailTracker* tracker, float index);
// The same on the tracker's own buffer and count.
void RailSetIndex(RailTracker* tracker, float index);
// Re-fits the tracker to the position; false (and RAIL_TRACKER_LOST) when
// the position lies on no segment near the last fit.
bool RailTrack(RailTracker* tracker, const Vec3& p);
// Rides the line for dt seconds without a position: speed toward the target
// speed, the lateral spring toward the lateral target, the pose on the
// ground. Past the end of a line the tracker carries on along line 0.
void RailAdvance(RailTracker* tracker, float dt);
// The pose at the index again, with the lateral and height offsets.
void RailUpdatePose(RailTracker* tracker);
void RailSetHeightOffset(RailTracker* tracker, float h);
// A car's top speed, in units a second: no car drives a lap of the main
// line in less than its length over this.
constexpr float kCarTopSpeed = 200.0f;
// The fastest a follower rides its line, in units a second: five times a
// car's top speed. A target speed or a rate (its change per advance) is
// held to 0..this, one that is no number being 0, so that however the
// computer drivers' ratings and the track's speed multiply, what the
// follower makes of them (its speed, its step along the line, the push of
// a car toward it) is a motion the race can take.
constexpr float kMostRailSpeed = 5 * kCarTopSpeed;
void RailSetTargetSpeed(RailTracker* tracker, float target, float rate);
// The lateral target, kept inside the band of the tracker's section.
void RailSetLateralTarget(RailTracker* tracker, float offset);
void RailSetSearchLimit(int32_t n);
void RailTrackerCopy(RailTracker* destination, const RailTracker* source);

// Index distances from a to b: how far b is ahead of a round the line (0 on
// different lines), and the gap between them either way (10000.0 on
// different lines).
float RailDistanceAhead(const RailTracker* a, const RailTracker* b);
float RailGap(const RailTracker* a, const RailTracker* b);
