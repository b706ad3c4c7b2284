#include "race/racing_line.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fs/little_endian.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "math/cut_to_int.h"
#include "physics/ground_grid.h"
#include "physics/wall_grid.h"
#include "race/player_controls.h"
#include "race/race_clock.h"

int32_t gRailSearchLimit = 101;
Vec3 gLapLineLeft = {0.0f, 0.0f, 0.0f};
Vec3 gLapLineRight = {0.0f, 0.0f, 0.0f};
float gLaneToMainOffset = 0.0f;
float gLaneToMainSlope = 0.0f;
float gRepairZoneStart = 0.0f;
float gRepairZoneEnd = 0.0f;
float gLaneEntryFirst = 0.0f;
float gLaneEntryLast = 0.0f;
float gLaneEndIndex = 0.0f;
float gMainWrapIndex = 0.0f;

namespace {

constexpr int32_t kDefaultSearchLimit = 101;
constexpr int32_t kMaxSections = kRailMaxSamples / kRailSamplesPerSection + 1;

// While a line is built, this height marks a sample without a valid one;
// afterwards airborne samples keep their height lowered by kAirborneDrop.
constexpr float kNoHeight = -1.0e9f;
constexpr float kMarkedBelow = -1.0e6f;
constexpr float kKeepPositionAbove = -100000.0f;
constexpr float kAirborneBelow = -10000.0f;
constexpr float kAirborneDrop = 20000.0f;

constexpr float kSectionLimit = 40.0f;     // a section's limits before its samples narrow them
constexpr float kUnknownLimit = 20.0f;     // the band of a sample whose right vector was not known
constexpr float kNearestAcross = 80.0f;    // farther across than this is never "nearest"
constexpr float kLapLineHalf = 200.0f;
constexpr float kLapLineFallback = 100.0f;
constexpr float kGroundProbe = 8.0f;       // the pose looks for its ground from this far above
constexpr float kEdgeProbe = 5.0f;         // band edges and wall rays start this far above
constexpr float kWallMargin = 4.0f;        // wall rays reach this far past the band
constexpr int32_t kWallSpread = 20;        // a wall narrows this many samples either side
constexpr int32_t kCrossingReach = 19;     // samples ahead whose band may cross a sample
constexpr int32_t kSmoothReach = 3;
constexpr float kLocateRadiusSquared = 2500.0f;
constexpr float kAdvanceGain = 1.25f;
constexpr int32_t kCircuitPole = 1;
constexpr int32_t kCircuitKeys = 2;
constexpr int32_t kCircuitMoon = 3;

struct SectionTable {
  RailSection sections[kMaxSections];
  int32_t count = 0;
};
SectionTable gTables[2];

// A line's buffer and sample count from the player controls. The sample
// just past the count is still inside the buffer (the count is at most one
// less than the buffer's samples).
struct Line {
  uint8_t* bytes = nullptr;
  int32_t count = 0;
};

Line LineOf(int32_t line) {
  Line l;
  if (line != 0 && line != 1) return l;
  l.bytes = GetRailBuffer(line);
  l.count = std::clamp(GetRailSampleCount(line), 0, kRailMaxSamples - 1);
  if (!l.bytes) l.count = 0;
  return l;
}

// Sample i of a line buffer; a zero sample outside the buffer.
RailSample SampleAt(const uint8_t* bytes, int64_t i) {
  if (!bytes || i < 0 || i >= kRailMaxSamples) return RailSample{};
  return DecodeRailSample(bytes + i * kRailSampleBytes);
}

void StoreSample(uint8_t* bytes, int64_t i, const RailSample& s) {
  if (!bytes || i < 0 || i >= kRailMaxSamples) return;
  EncodeRailSample(s, bytes + i * kRailSampleBytes);
}

// The whole sample number of an index; indices far outside any line (and
// not-a-number) give numbers outside it too, never an undefined conversion.
int32_t Whole(float index) {
  if (!(index == index)) return -1;
  return static_cast<int32_t>(std::clamp(index, -1.0e9f, 1.0e9f));
}

}  // namespace

int32_t RailSectionNumber(float index) {
  if (!(index >= 0.0f)) return -1;
  const int32_t whole = CutToInt(index, -1);
  return whole < 0 ? -1 : whole / kRailSamplesPerSection;
}

namespace {

// The index wrapped into 0 .. count by whole counts.
float WrapIndex(float index, int32_t count) {
  if (!std::isfinite(index)) return 0.0f;
  float c = static_cast<float>(count);
  float w = std::fmod(index, c);
  if (w < 0.0f) w += c;
  return w < c ? w : 0.0f;
}

float Dot2(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y; }

float Length2(const Vec3& a) { return std::sqrt(Dot2(a, a)); }

float DistanceSquared(const Vec3& a, const Vec3& b) {
  Vec3 d = Vec3Sub(a, b);
  return Vec3Dot(d, d);
}

// The interpolated sample at an index of a buffer.
RailSample SampleAtIndex(const uint8_t* bytes, float index) {
  int32_t i = Whole(index);
  RailSample out;
  RailInterpolate(&out, SampleAt(bytes, i), SampleAt(bytes, int64_t{i} + 1), index - static_cast<float>(i));
  return out;
}

// The pose from the interpolated sample: moved across by the lateral
// offset, kept on the ground and raised by the height offset.
void PlaceOnGround(RailTracker* t) {
  RailSample& c = t->current;
  c.position = Vec3Add(c.position, Vec3Scale(c.right, t->lateralOffset));
  Vec3 probe = c.position;
  probe.z += kGroundProbe;
  t->groundHeight = GetGroundContact(probe, &t->groundNormal, &t->groundCache);
  if (c.position.z < t->groundHeight) c.position.z = t->groundHeight;
  c.position.z += t->heightOffset;
}

RailSection* SectionHolding(int32_t line, int64_t sample) {
  SectionTable& table = gTables[line];
  int64_t s = sample / kRailSamplesPerSection;
  if (sample < 0 || s >= table.count) return nullptr;
  return &table.sections[s];
}

// The nearest of samples 0 .. last to p (the first of equals); 0 when none.
int32_t NearestSample(const Line& l, int32_t last, const Vec3& p, float* distanceSquared) {
  int32_t best = 0;
  float bestD = -1.0f;
  for (int32_t i = 0; i <= last; ++i) {
    float d = DistanceSquared(SampleAt(l.bytes, i).position, p);
    if (bestD < 0.0f || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  if (distanceSquared) *distanceSquared = bestD;
  return best;
}

// Smoothing pass, on a copy written back at its end: positions and limits
// averaged, right vectors taken across the band's ground edges and
// averaged, and the limits cut where the band would cross the line a few
// samples behind it (tight turns).
void SmoothingPass(std::vector<RailSample>& work, int32_t n) {
  std::vector<RailSample> c = work;
  for (int32_t i = 0; i < n; ++i) {
    Vec3 sum{0, 0, 0};
    float left = 0.0f, right = 0.0f;
    for (int32_t j = i - kSmoothReach; j <= i + kSmoothReach; ++j) {
      const RailSample& s = work[std::clamp(j, 0, n - 1)];
      sum = Vec3Add(sum, s.position);
      left += s.leftLimit;
      right += s.rightLimit;
    }
    constexpr float kSpan = 2 * kSmoothReach + 1;
    c[i].position = Vec3Scale(sum, 1.0f / kSpan);
    c[i].leftLimit = left / kSpan;
    c[i].rightLimit = right / kSpan;
  }
  for (int32_t i = 0; i + 1 < n; ++i) {
    Vec3 back = Vec3Sub(c[i].position, c[i + 1].position);
    back.z = 0.0f;
    Vec3 d = Vec3Normalized(back);
    const Vec3 across{-d.y, d.x, 0.0f};  // toward the right
    Vec3 leftEdge = Vec3Add(c[i].position, Vec3Scale(across, c[i].leftLimit / 2.0f));
    Vec3 rightEdge = Vec3Add(c[i].position, Vec3Scale(across, c[i].rightLimit / 2.0f));
    leftEdge.z = GroundHeightAt(Vec3{leftEdge.x, leftEdge.y, leftEdge.z + kEdgeProbe});
    rightEdge.z = GroundHeightAt(Vec3{rightEdge.x, rightEdge.y, rightEdge.z + kEdgeProbe});
    Vec3 span = Vec3Sub(rightEdge, leftEdge);
    if (Vec3Length(span) > 0.0f) {
      Vec3 u = Vec3Normalized(span);
      if (std::fabs(u.z - c[i].right.z) < 0.1f) c[i].right = u;
    }
  }
  std::vector<Vec3> rights(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i <= n; ++i) rights[i] = c[i].right;
  for (int32_t i = 0; i < n; ++i) {
    Vec3 sum{0, 0, 0};
    for (int32_t j = i - kSmoothReach; j <= i + kSmoothReach; ++j) {
      int32_t k = j < 0 ? 0 : j > n ? (j - n) % n : j;
      sum = Vec3Add(sum, rights[k]);
    }
    c[i].right = Vec3Normalized(sum);
  }
  for (int32_t i = 0; i + 21 <= n; ++i) {
    Vec3 t = Vec3Normalized(Vec3Sub(c[i + 1].position, c[i].position));
    for (int32_t j = i + 1; j <= i + kCrossingReach; ++j) {
      float dist = Vec3Length(Vec3Sub(c[j].position, c[i].position));
      float k = -Vec3Dot(t, c[j].right);
      if (k == 0.0f) continue;
      if (dist < k * c[j].leftLimit) c[j].leftLimit = dist / k;
      if (dist < k * c[j].rightLimit) c[j].rightLimit = dist / k;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    work[i].right = c[i].right;
    work[i].leftLimit = c[i].leftLimit;
    work[i].rightLimit = c[i].rightLimit;
    // A sample beside a mark smooths into a huge negative height and so
    // joins the marked run.
    if (work[i].position.z > kKeepPositionAbove) work[i].position = c[i].position;
  }
}

// Each run of marked samples between two valid ones takes the heights
// between them, lowered to mark it airborne.
void RefillMarkedRuns(std::vector<RailSample>& work, int32_t n) {
  int32_t i = 1;
  while (i <= n - 2) {
    if (!(work[i].position.z < kMarkedBelow)) {
      ++i;
      continue;
    }
    int32_t start = i, end = i;
    while (end <= n - 2 && work[end].position.z < kMarkedBelow) ++end;
    if (end > n - 2) return;  // still open: left as it is
    const float before = work[start - 1].position.z, after = work[end].position.z;
    const float length = static_cast<float>(end - start);
    for (int32_t k = start; k < end; ++k) {
      float f = static_cast<float>(k - start) / length;
      work[k].position.z = f * after + (1.0f - f) * before - kAirborneDrop;
    }
    i = end;
  }
}

// Narrows the bands against the walls: a wall the band reaches leaves the
// limit 4.5 inside it, over 20 samples either side.
void NarrowAgainstWalls(std::vector<RailSample>& work, int32_t n) {
  if (n <= 40) return;
  for (int32_t i = kWallSpread; i <= n - 21; ++i) {
    Vec3 origin = work[i].position;
    origin.z += kEdgeProbe;
    float depth = 0.0f;
    Vec3 normal;
    if (CastWallRay(origin, Vec3Scale(work[i].right, work[i].leftLimit - kWallMargin), &depth, &normal)) {
      float limit = work[i].leftLimit + depth;
      for (int32_t j = i - kWallSpread; j < i + kWallSpread; ++j)
        if (work[j].leftLimit < limit) work[j].leftLimit = limit;
    }
    if (CastWallRay(origin, Vec3Scale(work[i].right, work[i].rightLimit + kWallMargin), &depth, &normal)) {
      float limit = work[i].rightLimit - depth;
      for (int32_t j = i - kWallSpread; j < i + kWallSpread; ++j)
        if (work[j].rightLimit > limit) work[j].rightLimit = limit;
    }
  }
}

void MakeSections(int32_t line, const Line& l) {
  SectionTable& table = gTables[line];
  table.count = std::min(l.count / kRailSamplesPerSection + 1, kMaxSections);
  for (int32_t s = 0; s < table.count; ++s) {
    RailSection& r = table.sections[s];
    const int32_t first = s * kRailSamplesPerSection;
    r = RailSection{};
    r.position = SampleAt(l.bytes, first).position;
    r.narrowestLeft = -kSectionLimit;
    r.narrowestRight = kSectionLimit;
    r.cornerFactor = 1.0f;
    r.kind = line == 0 ? RAIL_SECTION_MAIN : RAIL_SECTION_LANE;
    r.samplesPerSection = kRailSamplesPerSection;
    for (int32_t j = first; j < first + kRailSamplesPerSection; ++j) {
      RailSample sample = SampleAt(l.bytes, j);
      // The zero fill past the data ends the walk.
      if (sample.leftLimit == 0.0f && sample.rightLimit == 0.0f) break;
      r.narrowestLeft = std::max(r.narrowestLeft, sample.leftLimit);
      r.narrowestRight = std::min(r.narrowestRight, sample.rightLimit);
    }
  }
}

// The direction of travel over the first 37 samples from sample `first`,
// flat and of unit length (pointing back along the line).
Vec3 SectionDirection(const Line& l, int64_t first) {
  Vec3 sum{0, 0, 0};
  for (int m = 0; m < 4; ++m) {
    Vec3 a = SampleAt(l.bytes, first + 12 * m).position;
    Vec3 b = SampleAt(l.bytes, first + 12 * m + 1).position;
    sum = Vec3Add(sum, Vec3Sub(a, b));
  }
  sum.z = 0.0f;
  return Vec3Normalized(sum);
}

void SetCornerFactors(int32_t line, const Line& l) {
  SectionTable& table = gTables[line];
  const int32_t n = table.count;
  for (int32_t k = 1; k < n; ++k) {
    float dot = Vec3Dot(SectionDirection(l, int64_t{k} * kRailSamplesPerSection),
                        SectionDirection(l, int64_t{k - 1} * kRailSamplesPerSection));
    if (dot >= 0.0f && dot <= 1.0f) {
      float factor = std::trunc(dot * 1000.0f) / 1000.0f;
      table.sections[k].cornerFactor = std::max(factor, 0.3f);
    }
  }
  if (gRaceSelection.circuit == kCircuitKeys && gRaceSelection.length == 1 && n > 0)
    table.sections[n - 1].cornerFactor = 0.5f;
  if (n > 0) table.sections[0].cornerFactor = 0.9f;
  for (int32_t k = 0; k + 1 < n; ++k)
    if (table.sections[k].cornerFactor == 0.3f)
      table.sections[k + 1].cornerFactor = (0.3f + table.sections[k + 1].cornerFactor) / 2.0f;
}

Vec3 StartFinishPoint() {
  float s[3] = {0.0f, 0.0f, 0.0f};
  uint32_t track = gGameDb.GetCurrentTrack();
  if (track < static_cast<uint32_t>(kTrackRecords)) gGameDb.GetTrackStartFinish(track, s);
  return {s[0], s[1], s[2]};
}

// The main line's lap line, closing sections, checkpoints and wrap index.
void MarkMainLine(const Line& l) {
  SectionTable& table = gTables[0];
  RailSetSearchLimit(l.count);
  const Vec3 start = StartFinishPoint();
  const RailSample p = SampleAt(l.bytes, NearestSample(l, l.count - 2, start, nullptr));
  gLapLineLeft = Vec3Sub(p.position, Vec3Scale(p.right, kLapLineHalf));
  gLapLineRight = Vec3Add(p.position, Vec3Scale(p.right, kLapLineHalf));

  int32_t i = 0;
  float marker = 0.0f;
  if (RailFindSegment(0, start, &i, true, nullptr)) {
    float fraction = 0.0f, lateral = 0.0f;
    RailProject(0, start, &fraction, &lateral, i);
    marker = static_cast<float>(i) + fraction;
  } else {
    float d = 0.0f;
    i = NearestSample(l, l.count - 1, start, &d);
    if (d > kLapLineFallback * kLapLineFallback) i = 0;
    marker = static_cast<float>(i);
  }
  if (RailSection* s = SectionHolding(0, i)) {
    s->kind = RAIL_SECTION_LAP_LINE;
    s->markerValue = marker;
  }

  const Vec3 first = SampleAt(l.bytes, 0).position;
  i = 65;
  if (RailFindSegment(0, first, &i, true, nullptr)) {
    if (RailSection* s = SectionHolding(0, i)) {
      if (s->kind == RAIL_SECTION_MAIN) s->kind = RAIL_SECTION_CLOSING;
      else if (s->kind == RAIL_SECTION_LAP_LINE) s->kind = RAIL_SECTION_LAP_CLOSING;
      s->markerNumber = i + 1;
      int64_t k = s - table.sections;
      for (int64_t next = k + 1; next <= k + 3 && next < table.count; ++next) {
        if (table.sections[next].kind != RAIL_SECTION_MAIN) continue;
        table.sections[next].kind = RAIL_SECTION_CLOSING;
        table.sections[next].markerValue = 0.0f;
      }
    }
  }

  for (int32_t g = 1; g <= 2; ++g) {
    int32_t s = table.count / 3 * g;
    for (int times = 0; times < 4; ++times) {
      while (s < table.count && table.sections[s].kind != RAIL_SECTION_MAIN) ++s;
      if (s >= table.count) break;
      table.sections[s].kind = RAIL_SECTION_CHECKPOINT;
      table.sections[s].markerValue = 0.0f;
      table.sections[s].markerNumber = g + 1;
      ++s;
    }
  }

  i = l.count / 2;
  RailFindSegment(0, first, &i, true, nullptr);
  gMainWrapIndex = static_cast<float>(i) - 10.0f;
}

// Where lane sample i lies on the main line: the search from *from on, which
// is left where it stopped.
bool OnMainLine(const Line& lane, int32_t i, int32_t* from) {
  return RailFindSegment(0, SampleAt(lane.bytes, i).position, from, true, nullptr);
}

// The lane's shared, end and middle sections and its landmarks on the main
// line.
void MarkRepairLane(const Line& lane) {
  SectionTable& table = gTables[1];
  const int32_t n = lane.count;
  RailSetSearchLimit(GetRailSampleCount(0));

  bool anyFound = false;
  for (int32_t s = 0; s < table.count; ++s) {
    int32_t i = 0;
    if (RailFindSegment(0, table.sections[s].position, &i, true, nullptr)) {
      anyFound = true;
      table.sections[s].kind = RAIL_SECTION_SHARED;
      table.sections[s].markerValue = 0.0f;
      RailSection* main = SectionHolding(0, i);
      if (main && main->kind == RAIL_SECTION_MAIN) {
        main->kind = RAIL_SECTION_SHARED;
        main->markerValue = 0.0f;
      }
    } else if (anyFound) {
      break;
    }
  }
  if (table.count > 0) {
    table.sections[table.count - 1].kind = RAIL_SECTION_LANE_END;
    table.sections[table.count - 1].markerValue = static_cast<float>(n - 1);
  }
  if (RailSection* middle = SectionHolding(1, (n - 1) / 2)) {
    middle->kind = RAIL_SECTION_LANE_MIDDLE;
    middle->markerValue = 0.0f;
  }

  // Where the lane leaves the main line (a at lane sample ia) and where it
  // comes back (b at ib), each walk carrying its search on.
  int32_t a = 0, ia = 0, b = 0, ib = 0, from = 0;
  for (int32_t i = 1; i <= n - 2; ++i) {
    if (OnMainLine(lane, i, &from)) {
      a = from;
      ia = i;
      break;
    }
  }
  from = 0;
  for (int32_t i = n - 1; i >= 1; --i) {
    if (!OnMainLine(lane, i, &from)) {
      ib = i;
      b = from;
      break;
    }
  }
  if (b < a) b += GetRailSampleCount(0);
  // A lane that never leaves the main line at a second place maps one to
  // one.
  gLaneToMainSlope = ib != ia ? static_cast<float>(b - a) / static_cast<float>(ib - ia) : 1.0f;
  gLaneToMainOffset = static_cast<float>(a) - static_cast<float>(ia) * gLaneToMainSlope;

  from = 0;
  OnMainLine(lane, ia, &from);
  gLaneEntryFirst = static_cast<float>(from);
  gLaneEntryLast = gLaneEntryFirst;
  for (int32_t i = ia; i <= n - 2; ++i) {
    from = 0;
    if (!OnMainLine(lane, i, &from)) break;
    gLaneEntryLast = static_cast<float>(from);
  }
  gLaneEndIndex = static_cast<float>(n - 10);

  gRepairZoneEnd = 0.0f;
  for (int32_t i = n - 1; i >= 0; --i) {
    from = 0;
    if (!OnMainLine(lane, i, &from)) {
      gRepairZoneEnd = static_cast<float>(i);
      break;
    }
  }
  gRepairZoneStart = 0.0f;
  for (int32_t i = ia; i <= n - 1; ++i) {
    from = 0;
    if (!OnMainLine(lane, i, &from)) {
      gRepairZoneStart = static_cast<float>(i);
      break;
    }
  }
}

}  // namespace

RailSample DecodeRailSample(const uint8_t* bytes) {
  // The searches decode samples by the thousand each frame: the words are
  // put together here rather than through a call per float.
  float f[12];
  for (int k = 0; k < 12; ++k) {
    const uint8_t* b = bytes + 4 * k;
    const uint32_t word = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                          (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    std::memcpy(&f[k], &word, sizeof word);
  }
  return RailSample{{f[0], f[1], f[2]}, {f[3], f[4], f[5], f[6]}, {f[7], f[8], f[9]}, f[10], f[11]};
}

void EncodeRailSample(const RailSample& s, uint8_t* bytes) {
  const float f[12] = {s.position.x,    s.position.y,    s.position.z,    s.orientation.w,
                       s.orientation.x, s.orientation.y, s.orientation.z, s.right.x,
                       s.right.y,       s.right.z,       s.leftLimit,     s.rightLimit};
  for (int k = 0; k < 12; ++k) {
    const uint32_t word = std::bit_cast<uint32_t>(f[k]);
    for (int b = 0; b < 4; ++b) bytes[4 * k + b] = static_cast<uint8_t>(word >> (8 * b));
  }
}

const RailSection* RailBuildFromSamples(int line) {
  if (line != 0 && line != 1) return nullptr;
  gTables[line].count = 0;
  Line l = LineOf(line);
  const int32_t n = l.count;
  if (n <= 0) return nullptr;

  std::vector<RailSample> work(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i <= n; ++i) work[i] = SampleAt(l.bytes, i);

  const RaceSelection& race = gRaceSelection;
  if ((race.circuit == kCircuitPole && race.length == 2) || race.circuit == kCircuitMoon) {
    for (int32_t i = 0; i < n; ++i) {
      float above = work[i].position.z - GroundHeightAt(work[i].position);
      if (above < 0.01f || above > 10.0f) work[i].position.z = kNoHeight;
    }
  }
  SmoothingPass(work, n);
  SmoothingPass(work, n);
  RefillMarkedRuns(work, n);
  NarrowAgainstWalls(work, n);
  for (int32_t i = 0; i < n; ++i) StoreSample(l.bytes, i, work[i]);

  MakeSections(line, l);
  SetCornerFactors(line, l);
  if (line == 0)
    MarkMainLine(l);
  else
    MarkRepairLane(l);
  RailSetSearchLimit(kDefaultSearchLimit);
  return gTables[line].sections;
}

const RailSection* GetRacingLine(int32_t line) {
  if ((line != 0 && line != 1) || gTables[line].count == 0) return nullptr;
  return gTables[line].sections;
}

int32_t GetRacingLineCount(int32_t line) { return line == 0 || line == 1 ? gTables[line].count : 0; }

float GetLapLineIndex() {
  const SectionTable& table = gTables[0];
  for (int32_t s = 0; s < table.count; ++s) {
    int32_t kind = table.sections[s].kind;
    if (kind == RAIL_SECTION_LAP_LINE || kind == RAIL_SECTION_LAP_CLOSING) return table.sections[s].markerValue;
  }
  return -1.0f;
}

void FreeRacingLines() {
  gTables[0].count = 0;
  gTables[1].count = 0;
  RailSetSearchLimit(kDefaultSearchLimit);
  // The landmarks of the last track go with its lines.
  gLapLineLeft = gLapLineRight = Vec3{0.0f, 0.0f, 0.0f};
  gLaneToMainOffset = gLaneToMainSlope = 0.0f;
  gRepairZoneStart = gRepairZoneEnd = 0.0f;
  gLaneEntryFirst = gLaneEntryLast = gLaneEndIndex = gMainWrapIndex = 0.0f;
}

bool RailFindSegment(int32_t line, const Vec3& p, int32_t* index, bool forward, int32_t* nearest) {
  Line l = LineOf(line);
  if (!index || l.count <= 0) return false;
  const int64_t n = l.count;
  // Forward segments run 0 .. count - 1; backward pairs i .. count.
  int64_t i = forward ? std::max<int64_t>(0, int64_t{*index} - 1)
                      : (*index < n ? int64_t{*index} + 1 : int64_t{*index});
  if (forward && i >= n) i %= n;
  if (!forward && i > n) i %= n + 1;
  if (!forward && i < 0) i = n;

  float best = kNearestAcross;
  int64_t nearestI = 0;
  bool remembered = false;
  // A segment's far end is most often the next one's near end: it is then
  // not decoded again (its side vector, filled in below, is what was stored).
  RailSample a = SampleAt(l.bytes, i);
  for (int32_t visited = 0; visited < gRailSearchLimit; ++visited) {
    const int64_t bi = forward ? i + 1 : (i == 0 ? n : i - 1);
    RailSample b = SampleAt(l.bytes, bi);
    if (b.right.z == 1.0f) {
      Vec3 normal;
      GroundHeightNormalAt(b.position, &normal);
      b.right = Vec3Cross(Vec3Sub(b.position, a.position), normal);
      b.leftLimit = -kUnknownLimit;
      b.rightLimit = kUnknownLimit;
      StoreSample(l.bytes, bi, b);
    }
    const Vec3 ab = Vec3Sub(b.position, a.position), ap = Vec3Sub(p, a.position);
    const float along = Dot2(ab, ap);
    if (along > 0.0f && along < 2.0f) {
      const float side = Dot2(ap, a.right);
      if (a.leftLimit < side && side < a.rightLimit) {
        *index = static_cast<int32_t>(i);
        return true;
      }
      if (std::fabs(side) < best) {
        best = std::fabs(side);
        nearestI = i;
        remembered = true;
      }
    }
    const int64_t next = forward ? (i + 1 >= n ? 0 : i + 1) : (i - 1 < 0 ? n : i - 1);
    a = next == bi ? b : SampleAt(l.bytes, next);
    i = next;
  }
  *index = static_cast<int32_t>(i);
  if (remembered && nearest) *nearest = static_cast<int32_t>(nearestI);
  return false;
}

void RailProject(int32_t line, const Vec3& p, float* fraction, float* lateral, int32_t i) {
  Line l = LineOf(line);
  const RailSample a = SampleAt(l.bytes, i);
  const RailSample b = SampleAt(l.bytes, i >= l.count ? 0 : int64_t{i} + 1);
  const Vec3 ab = Vec3Sub(b.position, a.position), ap = Vec3Sub(p, a.position);
  const float along = Dot2(ap, ab);
  const float flat = 1.0f - std::fabs(b.position.z - a.position.z);
  float f = flat != 0.0f ? along / flat : (along > 0.0f ? 1.0f : 0.0f);
  if (!(f > 0.0f)) f = 0.0f;  // not-a-number too
  if (f > 1.0f) f = 1.0f;
  if (fraction) *fraction = f;
  if (lateral) *lateral = ap.x * ab.y - ap.y * ab.x;
}

bool RailLocate(int32_t line, const Vec3& p, float* index) {
  Line l = LineOf(line);
  RailSetSearchLimit(RAIL_SCAN_STEP);
  bool found = false;
  for (int32_t i = RAIL_SCAN_STEP / 2; i < l.count; i += RAIL_SCAN_STEP) {
    if (DistanceSquared(SampleAt(l.bytes, i).position, p) > kLocateRadiusSquared) continue;
    int32_t segment = i - RAIL_SCAN_STEP / 2;
    if (RailFindSegment(line, p, &segment, true, nullptr)) {
      if (index) *index = static_cast<float>(segment);
      found = true;
      break;
    }
  }
  RailSetSearchLimit(kDefaultSearchLimit);
  return found;
}

void RailInterpolate(RailSample* out, const RailSample& a, const RailSample& b, float t) {
  RailSample r;
  Vec3Lerp(r.position, t, a.position, b.position);
  if (b.position.z < kAirborneBelow) r.position.z += t * kAirborneDrop;
  if (a.position.z < kAirborneBelow) r.position.z += (1.0f - t) * kAirborneDrop;
  const float u = 1.0f - t;
  r.orientation = {u * a.orientation.w + t * b.orientation.w, u * a.orientation.x + t * b.orientation.x,
                   u * a.orientation.y + t * b.orientation.y, u * a.orientation.z + t * b.orientation.z};
  QuatNormalize(r.orientation);
  Vec3Lerp(r.right, t, a.right, b.right);
  r.leftLimit = u * a.leftLimit + t * b.leftLimit;
  r.rightLimit = u * a.rightLimit + t * b.rightLimit;
  *out = r;
}

bool RailPassesNear(const RailTracker& t, const Vec3& p, float reach) {
  if (!t.samples) return false;
  for (int32_t i = 0; i < t.count; ++i) {
    RailSample s = SampleAt(t.samples, i);
    if (s.position.z < kAirborneBelow) s.position.z += kAirborneDrop;
    if (DistanceSquared(s.position, p) <= reach * reach) return true;
  }
  return false;
}

float RacingLineLength(const uint8_t* samples, int32_t count) {
  float length = 0.0f;
  for (int32_t i = 1; i <= count; ++i)
    length += std::sqrt(DistanceSquared(SampleAt(samples, i - 1).position, SampleAt(samples, i).position));
  return length;
}

std::string RacingLineProblem(const uint8_t* samples, int32_t count, const Vec3& startFinish) {
  if (!samples || count < 1) return "holds no racing line";
  float nearest = -1.0f;
  RailSample atStart{};
  for (int32_t i = 0; i <= count; ++i) {
    const RailSample s = SampleAt(samples, i);
    const Vec3& q = s.position;
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
      return "has sample " + std::to_string(i) + " at no place";
    // The lap line lies across the nearest of the samples before the last
    // two, as the build places it.
    if (i > count - 2 && i > 0) continue;
    const float d = DistanceSquared(q, startFinish);
    if (nearest < 0.0f || d < nearest) {
      nearest = d;
      atStart = s;
    }
  }
  const float length = RacingLineLength(samples, count);
  char text[160];
  // The samples lie one unit apart; a line of far less length is none.
  if (length < 0.5f * static_cast<float>(count)) {
    std::snprintf(text, sizeof text, "has %d samples lying on top of one another (%.1f units in all)", count + 1,
                  static_cast<double>(length));
    return text;
  }
  if (nearest > kLapLineFallback * kLapLineFallback) {
    std::snprintf(text, sizeof text,
                  "passes no nearer than %.0f units to the track's start/finish point (%.0f, %.0f, %.0f): it is not "
                  "this track's line",
                  static_cast<double>(std::sqrt(nearest)), static_cast<double>(startFinish.x),
                  static_cast<double>(startFinish.y), static_cast<double>(startFinish.z));
    return text;
  }
  if (!(atStart.leftLimit < 0.0f && atStart.rightLimit > 0.0f)) {
    std::snprintf(text, sizeof text, "has no band at the start/finish point (limits %g and %g)",
                  static_cast<double>(atStart.leftLimit), static_cast<double>(atStart.rightLimit));
    return text;
  }
  return "";
}

bool RailAttach(RailTracker* t, const Vec3& p) {
  Line l = LineOf(t->line);
  RailSetSearchLimit(l.count);
  int32_t i = 0;
  bool found = RailFindSegment(t->line, p, &i, true, nullptr);
  RailSetSearchLimit(kDefaultSearchLimit);
  if (!found) return false;
  t->samples = l.bytes;
  t->count = l.count;
  float fraction = 0.0f, lateral = 0.0f;
  RailProject(t->line, p, &fraction, &lateral, i);
  t->index = t->lastIndex = static_cast<float>(i) + fraction;
  t->lateralOffset = t->lateralTarget = lateral;
  t->flags &= ~RAIL_TRACKER_LOST;
  t->current = SampleAtIndex(t->samples, t->index);
  PlaceOnGround(t);
  t->previousIndex = t->index;
  t->step = 0.0f;
  t->previous = t->current;
  return true;
}

void RailAttachAtIndex(RailTracker* t, float index) {
  Line l = LineOf(t->line);
  if (l.count <= 0) return;
  t->samples = l.bytes;
  t->count = l.count;
  RailSetIndex(t, index);
}

void RailSetIndex(RailTracker* t, float index) {
  if (t->count <= 0 || !t->samples) return;
  t->index = WrapIndex(index, t->count);
  t->current = SampleAtIndex(t->samples, t->index);
  t->previous = t->current;
}

bool RailTrack(RailTracker* t, const Vec3& p) {
  t->previousIndex = t->index;
  t->step = 0.0f;
  t->previous = t->current;
  const bool forward = t->speed >= 0.0f;
  int32_t i = Whole(t->index);
  int32_t nearest = 0;
  if (!RailFindSegment(t->line, p, &i, forward, &nearest)) {
    if (nearest != 0) t->index = static_cast<float>(nearest);
    i = Whole(t->lastIndex);
    if (!RailFindSegment(t->line, p, &i, forward, nullptr)) {
      t->flags |= RAIL_TRACKER_LOST;
      t->lastIndex = static_cast<float>(i);
      return false;
    }
  }
  float fraction = 0.0f, lateral = 0.0f;
  RailProject(t->line, p, &fraction, &lateral, i);
  t->lateralOffset = lateral;
  t->index = t->lastIndex = static_cast<float>(i) + fraction;
  t->step = gFrameTime * t->speed;
  t->flags &= ~RAIL_TRACKER_LOST;
  Line l = LineOf(t->line);
  int32_t whole = Whole(t->index);
  if (whole > l.count) whole -= l.count;
  t->current = SampleAt(l.bytes, whole);
  return true;
}

void RailAdvance(RailTracker* t, float dt) {
  if (t->speed < t->targetSpeed)
    t->speed = std::min(t->speed + t->rate, t->targetSpeed);
  else if (t->speed > t->targetSpeed)
    t->speed = std::max(t->speed - t->rate, t->targetSpeed);

  float step = dt * t->speed;
  const float change = dt * t->rate;
  if (step > t->step + change) step = t->step + change;
  if (step < t->step - change) step = t->step - change;

  // Off the line the distance along it changes faster or slower than along
  // the line itself, as the band widens or narrows through a bend.
  float f = 1.0f;
  const int32_t i = Whole(t->index);
  if (i >= 5 && i < t->count - 4) {
    const RailSample a = SampleAt(t->samples, int64_t{i} - 4), b = SampleAt(t->samples, int64_t{i} + 4);
    const float along = Length2(Vec3Sub(b.position, a.position));
    const float outer = Length2(Vec3Sub(Vec3Add(b.position, b.right), Vec3Add(a.position, a.right)));
    if (along > 0.0f) {
      const float r = outer / along;
      f = 1.0f / ((r - 1.0f) * t->lateralOffset + 1.0f);
      if (!(f == f)) f = 1.0f;
      f = std::clamp(f, 0.5f, 2.0f);
    }
  }
  t->step = step;
  t->index += f * t->step * kAdvanceGain;

  if (t->index > static_cast<float>(t->count)) {
    // Past the end of a line (the repair lane's rejoining the main line)
    // the ride goes on along the main line.
    Line main = LineOf(0);
    t->line = 0;
    t->samples = main.bytes;
    t->count = main.count;
    t->index = 0.0f;
    const Vec3 here = t->current.position;
    RailLocate(0, here, &t->index);
    RailTrack(t, here);
    t->index += f * t->step * kAdvanceGain;
    // A step longer than the whole line still lands on it.
    if (!(t->index <= static_cast<float>(t->count))) t->index = WrapIndex(t->index, t->count);
  }

  t->previous = t->current;
  t->current = SampleAtIndex(t->samples, t->index);
  t->lateralVelocity +=
      dt * ((t->lateralTarget - t->lateralOffset) * t->lateralStiffness - t->lateralDamping * t->lateralVelocity);
  t->lateralOffset += t->lateralVelocity * dt;
  PlaceOnGround(t);
  t->lastIndex = t->index;
  t->flags &= ~RAIL_TRACKER_LOST;
}

void RailUpdatePose(RailTracker* t) {
  t->current = SampleAtIndex(t->samples, t->index);
  PlaceOnGround(t);
}

void RailSetHeightOffset(RailTracker* t, float h) { t->heightOffset = h; }

void RailSetTargetSpeed(RailTracker* t, float target, float rate) {
  // Held to what the race takes (a value that is no number is none).
  t->targetSpeed = target > 0.0f ? std::min(target, kMostRailSpeed) : 0.0f;
  t->rate = rate > 0.0f ? std::min(rate, kMostRailSpeed) : 0.0f;
}

void RailSetLateralTarget(RailTracker* t, float offset) {
  const RailSection* s = nullptr;
  if (t->line == 0 || t->line == 1) {
    int32_t k = Whole(t->index / static_cast<float>(kRailSamplesPerSection));
    if (k >= 0 && k < gTables[t->line].count) s = &gTables[t->line].sections[k];
  }
  if (s && offset >= 0.0f) offset = std::min(offset, s->narrowestRight);
  if (s && offset < 0.0f) offset = std::max(offset, s->narrowestLeft);
  t->lateralTarget = offset;
}

void RailSetSearchLimit(int32_t n) { gRailSearchLimit = n; }

void RailTrackerCopy(RailTracker* destination, const RailTracker* source) { *destination = *source; }

float RailDistanceAhead(const RailTracker* a, const RailTracker* b) {
  if (a->line != b->line) return 0.0f;
  float d = b->index - a->index;
  if (d < 0.0f) d += static_cast<float>(a->count);
  return d;
}

float RailGap(const RailTracker* a, const RailTracker* b) {
  if (a->line != b->line) return 10000.0f;
  const float count = static_cast<float>(a->count);
  float d = b->index - a->index;
  if (d < 0.0f)
    d += count;
  else if (d > count)
    d -= count;
  return d;
}
