#include "tools/racing_line_writer.h"

#include <algorithm>
#include <cmath>

#include "fs/little_endian.h"
#include "race/player_controls.h"
#include "tools/zip_writer.h"

namespace tools {

namespace {

constexpr float kLineHeight = 1.0f;   // a car's centre over the road
// The band reaches the walls, so that it holds every place a car's centre
// takes between them: a car whose centre lies outside every band is taken
// for lost and put back.
// The repair lane: where it leaves the main line (share of the lap from the
// start), how long it runs, how it swings out, and its band.
constexpr float kLaneStartShare = 0.4f;
constexpr float kLaneLengthShare = 0.15f;
constexpr float kLaneLongest = 420.0f;
constexpr float kLaneSwing = 60.0f;       // units from the main line to full offset
constexpr float kLaneOffsetShare = 0.55f;  // of the road's half width
// Along the lane, the main line's band ends this far to the right, where the
// lane is farther out than kLaneSplit + 1; the lane's band reaches over it
// by kLaneOverlap, so that the road between the two lines lies in a band.
constexpr float kLaneSplit = 2.0f;
constexpr float kLaneOverlap = 1.0f;
constexpr float kDenseStep = 0.25f;
// The main line's samples after the lap, and one more that closes the last
// segment.
constexpr size_t kLoopOverlap = 4;

Vec3 ToVec3(const Vec3f& v) { return {v.x, v.y, v.z}; }

// Points along a polyline at equal spacing: one unit for an open line (its
// last point dropped when it falls short); for a closed one the spacing
// nearest one unit that divides the loop.
std::vector<Vec3> Resample(const std::vector<Vec3>& points, bool closed) {
  std::vector<Vec3> out;
  const size_t n = points.size();
  if (n < 2) return points;
  const size_t segments = closed ? n : n - 1;
  float total = 0.0f;
  for (size_t i = 0; i < segments; ++i) total += Vec3Length(Vec3Sub(points[(i + 1) % n], points[i]));
  const size_t count = closed ? std::max<size_t>(3, static_cast<size_t>(std::lround(total)))
                              : static_cast<size_t>(total) + 1;
  const float spacing = closed ? total / static_cast<float>(count) : 1.0f;
  float along = 0.0f;
  for (size_t i = 0; i < segments && out.size() < count; ++i) {
    const Vec3 a = points[i], b = points[(i + 1) % n];
    const float length = Vec3Length(Vec3Sub(b, a));
    while (out.size() < count && length > 0.0f && spacing * static_cast<float>(out.size()) <= along + length) {
      Vec3 p;
      Vec3Lerp(p, (spacing * static_cast<float>(out.size()) - along) / length, a, b);
      out.push_back(p);
    }
    along += length;
  }
  return out;
}

// The samples of a line through the points. An open line ends on its last
// point, which only closes the last segment.
std::vector<RailSample> Samples(const std::vector<Vec3>& points, bool closed) {
  std::vector<RailSample> out;
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    const Vec3 prev = closed ? points[(i + n - 1) % n] : points[i == 0 ? 0 : i - 1];
    const Vec3 next = closed ? points[(i + 1) % n] : points[i + 1 < n ? i + 1 : n - 1];
    const Vec3 forward = Vec3Normalized(Vec3Sub(next, prev));
    const Vec3 left = Vec3Normalized(Vec3{-forward.y, forward.x, 0.0f});
    const Vec3 up = Vec3Cross(forward, left);
    RailSample s{};
    s.position = points[i];
    s.orientation = FrameQuaternion(forward, left, up);
    s.right = Vec3Scale(left, -1.0f);
    out.push_back(s);
  }
  // A closed line runs on over its first samples again: the ends of a line
  // are drawn in when the game smooths it, and so lie past the lap.
  for (size_t i = 0; closed && i <= kLoopOverlap && i < n; ++i) out.push_back(out[i]);
  return out;
}

// The lane's offset to the right at a distance along it: out over the
// first kLaneSwing units, back over the last, smoothly.
float LaneOffset(float s, float length, float full) {
  auto ease = [](float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
  };
  return full * std::min(ease(s / kLaneSwing), ease((length - s) / kLaneSwing));
}

// A point of the main line at a fractional sample number (wrapping round).
Vec3 MainPointAt(const std::vector<RailSample>& main, size_t count, float index, Vec3* right) {
  float wrapped = std::fmod(index, static_cast<float>(count));
  size_t i = static_cast<size_t>(wrapped);
  if (i >= count) i = 0;
  const RailSample& a = main[i];
  const RailSample& b = main[i + 1];  // the closing sample follows the last
  const float t = wrapped - static_cast<float>(i);
  Vec3 p;
  Vec3Lerp(p, t, a.position, b.position);
  Vec3Lerp(*right, t, a.right, b.right);
  *right = Vec3Normalized(*right);
  return p;
}

}  // namespace

Quat FrameQuaternion(const Vec3& f, const Vec3& l, const Vec3& u) {
  // The matrix rows are f, l, u: m[r][c].
  const float m00 = f.x, m01 = f.y, m02 = f.z, m10 = l.x, m11 = l.y, m12 = l.z, m20 = u.x, m21 = u.y, m22 = u.z;
  const float trace = m00 + m11 + m22;
  Quat q;
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {s / 4.0f, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {(m21 - m12) / s, s / 4.0f, (m01 + m10) / s, (m02 + m20) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m02 - m20) / s, (m01 + m10) / s, s / 4.0f, (m12 + m21) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, s / 4.0f};
  }
  QuatNormalize(q);
  return q;
}

TrackRacingLines MakeRacingLines(const TrackLayout& track) {
  TrackRacingLines lines;
  std::vector<Vec3> centre;
  for (const CentreSample& c : track.centre) centre.push_back(Vec3Add(ToVec3(c.position), Vec3{0, 0, kLineHeight}));
  const std::vector<Vec3> mainPoints = Resample(centre, true);
  if (mainPoints.size() < 3) return lines;
  lines.main = Samples(mainPoints, true);
  const size_t count = mainPoints.size();
  const float half = track.roadWidth * 0.5f;
  const float walls = half + kTrackWallOffset;
  for (RailSample& s : lines.main) {
    s.leftLimit = -walls;
    s.rightLimit = walls;
  }

  // The lane, in main-line samples (about one unit each).
  const float start = kLaneStartShare * static_cast<float>(count);
  const float length = std::min(kLaneLongest, kLaneLengthShare * static_cast<float>(count));
  const float full = kLaneOffsetShare * half;
  std::vector<Vec3> dense;
  for (float s = 0.0f; s <= length + 2.0f; s += kDenseStep) {
    Vec3 right;
    Vec3 p = MainPointAt(lines.main, count, start + s, &right);
    dense.push_back(Vec3Add(p, Vec3Scale(right, LaneOffset(s, length, full))));
  }
  std::vector<Vec3> lanePoints = Resample(dense, false);
  // Whole samples up to the lane's length, and one more that ends the last
  // segment.
  const size_t laneCount = static_cast<size_t>(length);
  if (lanePoints.size() > laneCount + 1) lanePoints.resize(laneCount + 1);
  lines.lane = Samples(lanePoints, false);
  for (RailSample& s : lines.lane) {
    s.leftLimit = -(full - kLaneSplit + kLaneOverlap);
    s.rightLimit = walls - full;
  }
  for (size_t i = 0; i < count; ++i) {
    float s = static_cast<float>(i) - start;
    if (s < 0.0f) s += static_cast<float>(count);
    if (s <= length && LaneOffset(s, length, full) > kLaneSplit + 1.0f) lines.main[i].rightLimit = kLaneSplit;
  }
  for (size_t i = count; i < lines.main.size(); ++i) lines.main[i].rightLimit = lines.main[i - count].rightLimit;
  return lines;
}

std::string RacingLineFile(const std::vector<RailSample>& samples) {
  std::string file;
  PutLe32(file, static_cast<uint32_t>(samples.size() * kRailSampleBytes));
  uint8_t bytes[kRailSampleBytes];
  for (const RailSample& s : samples) {
    EncodeRailSample(s, bytes);
    file.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  return file;
}

bool WriteRacingLines(const std::filesystem::path& folder, const TrackLayout& track, std::string* problem) {
  TrackRacingLines lines = MakeRacingLines(track);
  // The game's buffers hold the samples and the one past the count.
  if (lines.main.empty() || lines.main.size() > static_cast<size_t>(kRailMaxSamples) ||
      lines.lane.size() > static_cast<size_t>(kRailMaxSamples)) {
    *problem = "the racing lines of " + track.circuit + " " + track.length + " do not fit the game's buffers";
    return false;
  }
  const std::filesystem::path files[2] = {folder / "tyrovas1.rail", folder / "tyrovas2.rail"};
  const std::vector<RailSample>* samples[2] = {&lines.main, &lines.lane};
  for (int k = 0; k < 2; ++k) {
    if (!WriteHostFile(files[k].string(), RacingLineFile(*samples[k]))) {
      *problem = "cannot write " + files[k].string();
      return false;
    }
  }
  return true;
}

}  // namespace tools
