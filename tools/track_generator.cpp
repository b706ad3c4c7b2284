#include "tools/track_generator.h"

#include <algorithm>
#include <cmath>

#include "gamedata/game_names.h"
#include "gamedata/track_info.h"
#include "tools/track_features.h"

namespace tools {

using namespace geometry;

void AddQuad(GeneratedMesh& mesh, Vec3f a, Vec3f b, Vec3f c, Vec3f d, float u0, float u1, float v0, float v1) {
  Vec3f n = Unit(Cross(Sub(b, a), Sub(c, a)));
  uint16_t base = static_cast<uint16_t>(mesh.vertices.size());
  mesh.vertices.push_back({a, n, u0, v0});
  mesh.vertices.push_back({b, n, u1, v0});
  mesh.vertices.push_back({c, n, u0, v1});
  mesh.vertices.push_back({d, n, u1, v1});
  mesh.triangles.push_back({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
  mesh.triangles.push_back({static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 2)});
}

void AddBlock(GeneratedMesh& mesh, Vec3f base, Vec3f ax, Vec3f ay, Vec3f az) {
  Vec3f c000 = base, c100 = Add(base, ax), c010 = Add(base, ay), c110 = Add(Add(base, ax), ay);
  Vec3f c001 = Add(c000, az), c101 = Add(c100, az), c011 = Add(c010, az), c111 = Add(c110, az);
  AddQuad(mesh, c000, c100, c001, c101, 0, 1, 0, 1);
  AddQuad(mesh, c100, c110, c101, c111, 0, 1, 0, 1);
  AddQuad(mesh, c110, c010, c111, c011, 0, 1, 0, 1);
  AddQuad(mesh, c010, c000, c011, c001, 0, 1, 0, 1);
  AddQuad(mesh, c001, c101, c011, c111, 0, 1, 0, 1);
}

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSampleSpacing = 6.0f;
constexpr float kVergeWidth = 14.0f;
// The land plane: cells across, its depth under the lowest road point and
// the size one repeat of its texture covers.
constexpr int kLandCells = 12;
constexpr float kLandBelowRoad = 0.8f;
constexpr float kLandTile = 40.0f;
constexpr float kCurtainOffset = 6.0f;  // the de-res curtain beyond the walls
constexpr float kBridgeHeight = 14.0f;
// The curtain reaches this far below and above the road, so a car leaving
// the course crosses it however high it flies or however deep it falls
// (the ground grid's no-ground height is -500).
constexpr float kCurtainBelow = 400.0f;
constexpr float kCurtainAbove = 200.0f;
// Where another stretch of road passes over or under the curtain (the
// bridge of the keys), the curtain stops this far short of it.
constexpr float kCurtainClearance = 6.0f;

// A small deterministic stream for the scenery placement.
struct Lcg {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  float Unit() { return static_cast<float>(Next() & 0xFFFF) / 65535.0f; }
};

// The control points of a circuit's centre line, counter-clockwise seen
// from above.
std::vector<Vec3f> ControlPoints(int circuit, int length) {
  std::vector<Vec3f> points;
  const float scale = 1.0f + 0.35f * static_cast<float>(length);
  switch (circuit) {
    case 0: {
      // City blocks: a rectangle that gains notches as the track grows.
      const float w = 260.0f * scale, h = 170.0f * scale, r = 60.0f;
      std::vector<Vec3f> corners = {{-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}};
      if (length >= 1) corners = {{-w, -h, 0}, {w, -h, 0}, {w, 0, 0}, {w * 0.3f, 0, 0}, {w * 0.3f, h, 0}, {-w, h, 0}};
      if (length >= 2)
        corners = {{-w, -h, 0},           {w * 0.1f, -h, 0},       {w * 0.1f, -h * 0.4f, 0}, {w, -h * 0.4f, 0},
                   {w, h * 0.3f, 0},      {w * 0.35f, h * 0.3f, 0}, {w * 0.35f, h, 0},        {-w, h, 0}};
      // Each corner is a quarter circle of radius r; the straights between
      // carry points every 30 units so the spline stays straight there.
      std::vector<Vec3f> arcStarts, arcEnds;
      const size_t m = corners.size();
      for (size_t i = 0; i < m; ++i) {
        Vec3f c = corners[i];
        Vec3f d1 = Unit(Sub(corners[(i + m - 1) % m], c));
        Vec3f d2 = Unit(Sub(corners[(i + 1) % m], c));
        Vec3f centre = Add(c, Add(Scale(d1, r), Scale(d2, r)));
        Vec3f from = Sub(Add(c, Scale(d1, r)), centre), to = Sub(Add(c, Scale(d2, r)), centre);
        for (int k = 0; k <= 8; ++k) {
          float a = 0.5f * kPi * static_cast<float>(k) / 8.0f;
          // Quarter-circle from `from` to `to` (the two are at right angles).
          points.push_back(Add(centre, Add(Scale(from, std::cos(a)), Scale(to, std::sin(a)))));
        }
        Vec3f arcEnd = points.back();
        Vec3f nextStart = Add(corners[(i + 1) % m], Scale(Unit(Sub(c, corners[(i + 1) % m])), r));
        float gap = Length(Sub(nextStart, arcEnd));
        int pieces = std::max(1, static_cast<int>(gap / 30.0f));
        for (int k = 1; k < pieces; ++k)
          points.push_back(Add(arcEnd, Scale(Sub(nextStart, arcEnd), static_cast<float>(k) / pieces)));
      }
      break;
    }
    case 1: {
      // The polar loop: a wide oval with slow lobes.
      const int n = 24;
      const float radius = 300.0f * scale;
      for (int i = 0; i < n; ++i) {
        float t = 2 * kPi * i / n;
        float r = radius * (1.0f + 0.18f * std::sin(3 * t + 0.4f * length));
        points.push_back({1.3f * r * std::cos(t), 0.8f * r * std::sin(t), 3.0f * std::sin(2 * t)});
      }
      break;
    }
    case 2: {
      // The keys: a figure of eight; the branch through t = pi / 2 rises
      // onto a bridge over the crossing.
      const int n = 40;
      const float a = 360.0f * scale;
      for (int i = 0; i < n; ++i) {
        float t = 2 * kPi * i / n;
        float d = 1.0f + std::sin(t) * std::sin(t);
        float dz = (t - kPi / 2) / 0.55f;
        points.push_back({a * std::cos(t) / d, a * std::sin(t) * std::cos(t) / d * 1.4f,
                          kBridgeHeight * std::exp(-dz * dz)});
      }
      break;
    }
    default: {
      // The moon: a rolling loop among the craters.
      const int n = 32;
      const float radius = 280.0f * scale;
      for (int i = 0; i < n; ++i) {
        float t = 2 * kPi * i / n;
        float r = radius * (1.0f + 0.22f * std::sin(2 * t) + 0.08f * std::cos(5 * t));
        points.push_back({r * std::cos(t), r * std::sin(t), 6.0f * std::sin(4 * t) + 2.5f * std::sin(9 * t)});
      }
      break;
    }
  }
  return points;
}

Vec3f CatmullRom(Vec3f p0, Vec3f p1, Vec3f p2, Vec3f p3, float t) {
  float t2 = t * t, t3 = t2 * t;
  auto f = [&](float a, float b, float c, float d) {
    return 0.5f * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
  };
  return {f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y), f(p0.z, p1.z, p2.z, p3.z)};
}

// The closed spline through the control points, sampled every
// kSampleSpacing units.
std::vector<CentreSample> SampleCentre(const std::vector<Vec3f>& control) {
  std::vector<Vec3f> dense;
  const size_t n = control.size();
  const int steps = 64;
  for (size_t i = 0; i < n; ++i)
    for (int s = 0; s < steps; ++s)
      dense.push_back(CatmullRom(control[(i + n - 1) % n], control[i], control[(i + 1) % n],
                                 control[(i + 2) % n], static_cast<float>(s) / steps));
  // Even spacing all the way round, the last sample one step from the first.
  float total = 0;
  for (size_t i = 0; i < dense.size(); ++i) total += Length(Sub(dense[(i + 1) % dense.size()], dense[i]));
  const size_t count = std::max<size_t>(3, static_cast<size_t>(std::lround(total / kSampleSpacing)));
  const float spacing = total / static_cast<float>(count);
  std::vector<CentreSample> samples;
  float along = 0;
  size_t made = 0;
  for (size_t i = 0; i < dense.size() && made < count; ++i) {
    Vec3f a = dense[i], b = dense[(i + 1) % dense.size()];
    float segment = Length(Sub(b, a));
    while (made < count && spacing * made <= along + segment && segment > 0) {
      CentreSample s;
      s.position = Add(a, Scale(Sub(b, a), (spacing * made - along) / segment));
      s.distance = spacing * made;
      samples.push_back(s);
      ++made;
    }
    along += segment;
  }
  for (size_t i = 0; i < samples.size(); ++i) {
    Vec3f prev = samples[(i + samples.size() - 1) % samples.size()].position;
    Vec3f next = samples[(i + 1) % samples.size()].position;
    samples[i].tangent = Unit(Sub(next, prev));
    samples[i].left = Unit(Vec3f{-samples[i].tangent.y, samples[i].tangent.x, 0});
  }
  return samples;
}

void AddTriangles(std::vector<TrackTriangle>& out, Vec3f a, Vec3f b, Vec3f c, Vec3f d) {
  // The quad a b / c d as (a, b, c) and (b, d, c), normals by the winding.
  out.push_back({a, b, c, Unit(Cross(Sub(b, a), Sub(c, a)))});
  out.push_back({b, d, c, Unit(Cross(Sub(d, b), Sub(c, b)))});
}

// The video wall stands this far past the start line and this high above
// the road's walls.
constexpr float kVideoWallAhead = 40.0f;
constexpr float kVideoWallClearance = 4.0f;

// Meshes of at most this many vertices, so each fits one component.
constexpr size_t kMeshVertexLimit = 4000;

GeneratedMesh& MeshFor(std::vector<GeneratedMesh>& meshes, const std::string& texture) {
  for (auto it = meshes.rbegin(); it != meshes.rend(); ++it)
    if (it->texture == texture && it->vertices.size() + 4 <= kMeshVertexLimit) return *it;
  meshes.push_back(GeneratedMesh{texture, {}, {}});
  return meshes.back();
}

struct Look {
  const char* road;
  const char* wall;
  const char* verge;
  const char* scenery;
  float sky[4], sky2[4], fog[4];
  float ambient[4], sun[4];
  float wallHeight;
  float roadWidth;
};

const Look kLooks[4] = {
    {"city_road.bmp", "city_wall.bmp", "city_pavement.bmp", "city_building.bmp",
     {0.35f, 0.45f, 0.65f, 1}, {0.7f, 0.6f, 0.5f, 1}, {0.5f, 0.5f, 0.55f, 1},
     {0.45f, 0.45f, 0.5f, 1}, {0.9f, 0.85f, 0.75f, 1}, 3.0f, 22.0f},
    {"pole_road.bmp", "pole_wall.bmp", "pole_snow.bmp", "pole_ice.bmp",
     {0.6f, 0.75f, 0.9f, 1}, {0.85f, 0.9f, 1.0f, 1}, {0.8f, 0.85f, 0.95f, 1},
     {0.6f, 0.65f, 0.7f, 1}, {0.9f, 0.95f, 1.0f, 1}, 2.5f, 24.0f},
    {"keys_road.bmp", "keys_wall.bmp", "keys_sand.bmp", "keys_palm.bmp",
     {0.3f, 0.6f, 0.9f, 1}, {0.95f, 0.8f, 0.6f, 1}, {0.6f, 0.75f, 0.85f, 1},
     {0.5f, 0.5f, 0.45f, 1}, {1.0f, 0.95f, 0.8f, 1}, 2.0f, 20.0f},
    {"moon_road.bmp", "moon_wall.bmp", "moon_dust.bmp", "moon_rock.bmp",
     {0.02f, 0.02f, 0.05f, 1}, {0.1f, 0.05f, 0.05f, 1}, {0.1f, 0.08f, 0.08f, 1},
     {0.3f, 0.28f, 0.3f, 1}, {1.0f, 0.9f, 0.85f, 1}, 3.5f, 22.0f},
};

// The part of triangle a that lies over triangle b, seen from above: a
// clipped by each of b's three edges in turn (at most 6 corners remain).
std::vector<Vec3f> PlanOverlap(const TrackTriangle& a, const TrackTriangle& b) {
  std::vector<Vec3f> polygon = {a.a, a.b, a.c};
  const Vec3f corners[3] = {b.a, b.b, b.c};
  const float turn = (b.b.x - b.a.x) * (b.c.y - b.a.y) - (b.b.y - b.a.y) * (b.c.x - b.a.x);
  const float sign = turn > 0 ? 1.0f : -1.0f;
  for (int e = 0; e < 3 && !polygon.empty(); ++e) {
    Vec3f p = corners[e], q = corners[(e + 1) % 3];
    // Positive inside the edge, in plan only.
    auto inside = [&](Vec3f v) { return sign * ((q.x - p.x) * (v.y - p.y) - (q.y - p.y) * (v.x - p.x)); };
    std::vector<Vec3f> clipped;
    for (size_t i = 0; i < polygon.size(); ++i) {
      Vec3f u = polygon[i], v = polygon[(i + 1) % polygon.size()];
      float du = inside(u), dv = inside(v);
      if (du >= 0) clipped.push_back(u);
      if ((du >= 0) != (dv >= 0)) clipped.push_back(Add(u, Scale(Sub(v, u), du / (du - dv))));
    }
    polygon = std::move(clipped);
  }
  return polygon;
}

float PlanArea(const std::vector<Vec3f>& polygon) {
  float twice = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Vec3f& u = polygon[i];
    const Vec3f& v = polygon[(i + 1) % polygon.size()];
    twice += u.x * v.y - v.x * u.y;
  }
  return 0.5f * std::fabs(twice);
}

// The height of the triangle's plane over (x, y).
float PlaneHeight(const TrackTriangle& t, float x, float y) {
  return t.a.z - (t.normal.x * (x - t.a.x) + t.normal.y * (y - t.a.y)) / t.normal.z;
}

// Marks the ground triangles that another ground surface passes over (the
// road under the bridge of the keys): the ground search goes on past them
// to the deck above. A triangle counts as under another when the two
// overlap in plan (more than touching along an edge) and, over the middle
// of the overlap, the other lies higher by more than a kerb.
void MarkLayered(std::vector<TrackTriangle>& ground) {
  const float kGap = 1.0f;
  const float kLeastOverlap = 0.01f;  // square units; shared edges give none
  struct Box {
    float minX, minY, maxX, maxY;
  };
  std::vector<Box> boxes;
  for (const TrackTriangle& t : ground)
    boxes.push_back({std::min({t.a.x, t.b.x, t.c.x}), std::min({t.a.y, t.b.y, t.c.y}),
                     std::max({t.a.x, t.b.x, t.c.x}), std::max({t.a.y, t.b.y, t.c.y})});
  for (size_t i = 0; i < ground.size(); ++i) {
    TrackTriangle& low = ground[i];
    for (size_t j = 0; j < ground.size() && !low.layered; ++j) {
      const Box &a = boxes[i], &b = boxes[j];
      if (i == j || a.maxX <= b.minX || b.maxX <= a.minX || a.maxY <= b.minY || b.maxY <= a.minY) continue;
      std::vector<Vec3f> overlap = PlanOverlap(low, ground[j]);
      if (overlap.size() < 3 || PlanArea(overlap) < kLeastOverlap) continue;
      Vec3f middle{0, 0, 0};
      for (const Vec3f& v : overlap) middle = Add(middle, v);
      middle = Scale(middle, 1.0f / static_cast<float>(overlap.size()));
      if (PlaneHeight(ground[j], middle.x, middle.y) > PlaneHeight(low, middle.x, middle.y) + kGap)
        low.layered = true;
    }
  }
}

// The trackside cameras, round the lap in stations. The race shows the
// camera nearest the car, so a camera serves the road on both sides of it,
// half the way to the cameras before and after it. A station is an aimed
// camera (kinds 2 and 4 in turn) beside the road, on the outside of the bend
// before it, looking back up the road at the cars coming towards it, and
// three samples on a panning camera (kinds 1 and 3 in turn) on the same
// side, which takes the cars over as soon as they have passed the aimed one
// and follows them towards the next station. Each aimed camera stands as far
// on from the panning camera before it as lets it see the stretch it serves
// within its field of view; the first stands past the start line and looks
// at the whole grid (its last place 13 samples behind the line).
constexpr size_t kStartCameraAhead = 6;    // samples past the start line
constexpr size_t kGridSamples = 14;        // behind the start line
constexpr size_t kPanningCameraAfter = 3;  // samples past its aimed camera
// The stretch an aimed camera serves: at most and at least this many
// samples.
constexpr size_t kApproachMost = 18;
constexpr size_t kApproachLeast = 5;
constexpr float kCameraOutside = 4.0f;  // beyond the road's edge
constexpr float kAimedCameraHeight = 6.0f;
constexpr float kPanningCameraHeight = 8.0f;
// The panning kinds follow the car at this field of view (the zoom, in
// degrees).
constexpr float kPanningZoom = 35.0f;
// An aimed camera's field of view takes in the stretch it serves but its
// last fifth, where the cars pass beside it, with this much to spare; it is
// at least kAimedZoomLeast and at most kAimedZoomMost degrees, and the
// stations are laid out for at most kAimedZoomWanted.
constexpr float kAimedSeenShare = 0.8f;
constexpr float kAimedZoomSpare = 6.0f;
constexpr float kAimedZoomLeast = 40.0f;
constexpr float kAimedZoomWanted = 70.0f;
constexpr float kAimedZoomMost = 100.0f;
constexpr float kViewAspect = 640.0f / 480.0f;
constexpr float kCarHeight = 1.0f;

// The aimed camera at sample at that serves the approach samples before it,
// on the outside of their bend, and sees them from the sample seenFrom back
// on.
TrackCamera AimedCamera(const std::vector<CentreSample>& centre, float half, size_t at, size_t approach,
                        size_t seenFrom) {
  const size_t n = centre.size();
  const Vec3f up{0, 0, 1};
  const auto before = [&](size_t i) -> const CentreSample& { return centre[(at + n - i % n) % n]; };
  float turn = 0.0f;
  for (size_t i = 0; i < approach; ++i) turn += Cross(before(i + 1).tangent, before(i).tangent).z;
  const float side = turn > 0.0f ? -1.0f : 1.0f;
  const CentreSample& s = centre[at % n];
  TrackCamera camera;
  camera.position = Add(Add(s.position, Scale(s.left, side * (half + kCameraOutside))), Scale(up, kAimedCameraHeight));
  // Aimed at the middle of the stretch's road, wide enough for every place
  // a car can be on the part of it seen.
  seenFrom = std::clamp<size_t>(seenFrom, 1, approach);
  Vec3f middle{};
  for (size_t i = seenFrom; i <= approach; ++i) middle = Add(middle, before(i).position);
  camera.target = Scale(middle, 1.0f / static_cast<float>(approach - seenFrom + 1));
  const Vec3f forward = Unit(Sub(camera.target, camera.position));
  const Vec3f right = Unit(Cross(forward, up));
  const Vec3f above = Cross(right, forward);
  float widest = 0.0f;  // the tangent of the half angle needed
  for (size_t i = seenFrom; i <= approach; ++i) {
    const CentreSample& r = before(i);
    for (const float across : {-1.0f, 1.0f}) {
      const Vec3f car = Add(Add(r.position, Scale(r.left, across * (half - 1.0f))), Scale(up, kCarHeight));
      const Vec3f d = Sub(car, camera.position);
      const float depth = std::max(Dot(d, forward), 1.0f);
      widest = std::max({widest, std::fabs(Dot(d, right)) / depth, kViewAspect * std::fabs(Dot(d, above)) / depth});
    }
  }
  camera.zoom = std::clamp(2.0f * std::atan(widest) * 180.0f / kPi + kAimedZoomSpare, kAimedZoomLeast, kAimedZoomMost);
  return camera;
}

TrackCamera PanningCamera(const CentreSample& s, float half, float side) {
  const Vec3f up{0, 0, 1};
  TrackCamera camera;
  camera.position = Add(Add(s.position, Scale(s.left, side * (half + kCameraOutside))), Scale(up, kPanningCameraHeight));
  camera.zoom = kPanningZoom;
  camera.target = s.position;
  return camera;
}

// The part of its approach a station's aimed camera sees: all but the last
// fifth, where the cars pass beside it.
size_t SeenFrom(size_t approach) {
  return approach - static_cast<size_t>(kAimedSeenShare * static_cast<float>(approach)) + 1;
}

std::vector<TrackCamera> TracksideCameras(const std::vector<CentreSample>& centre, float half) {
  const size_t n = centre.size();
  // The stations' aimed cameras: the first past the start line, each later
  // one the approach twice over past the panning camera before it, with the
  // longest approach its field of view takes in. The last panning camera
  // leaves the first station the grid and as much again before it.
  struct Station {
    size_t at, approach;
  };
  std::vector<Station> stations = {{kStartCameraAhead, 0}};
  const size_t lapEnd = n + kStartCameraAhead;  // the first station again
  const size_t firstRoom = 2 * (kStartCameraAhead + kGridSamples);
  const size_t lastPanning = lapEnd > firstRoom ? lapEnd - firstRoom : 0;
  // Two cameras a station, as many as a track description holds.
  while (2 * (stations.size() + 1) <= size_t(kTrackCameras)) {
    const size_t from = stations.back().at + kPanningCameraAfter;
    if (from + 2 * kApproachLeast + kPanningCameraAfter > lastPanning) break;
    size_t approach = std::min(kApproachMost, (lastPanning - kPanningCameraAfter - from) / 2);
    while (approach > kApproachLeast &&
           AimedCamera(centre, half, from + 2 * approach, approach, SeenFrom(approach)).zoom > kAimedZoomWanted)
      --approach;
    stations.push_back({from + 2 * approach, approach});
  }
  stations.front().approach = (lapEnd - stations.back().at - kPanningCameraAfter) / 2;

  std::vector<TrackCamera> cameras;
  for (size_t k = 0; k < stations.size(); ++k) {
    const size_t seenFrom = k == 0 ? kStartCameraAhead + 1 : SeenFrom(stations[k].approach);
    TrackCamera aimed = AimedCamera(centre, half, stations[k].at, stations[k].approach, seenFrom);
    aimed.kind = k % 2 == 0 ? 2.0f : 4.0f;
    const CentreSample& s = centre[stations[k].at % n];
    const float aimedSide = Dot(Sub(aimed.position, s.position), s.left) > 0.0f ? 1.0f : -1.0f;
    TrackCamera panning = PanningCamera(centre[(stations[k].at + kPanningCameraAfter) % n], half, aimedSide);
    panning.kind = k % 2 == 0 ? 1.0f : 3.0f;
    cameras.push_back(aimed);
    cameras.push_back(panning);
  }
  return cameras;
}

}  // namespace

TrackLayout GenerateTrack(int circuit, int length) {
  circuit = std::clamp(circuit, 0, 3);
  length = std::clamp(length, 0, 2);
  const Look& look = kLooks[circuit];
  TrackLayout t;
  t.circuit = kCircuitFolderNames[circuit];
  t.length = kLengthNames[length];
  t.roadWidth = look.roadWidth;
  t.wallHeight = look.wallHeight;
  t.centre = SampleCentre(ControlPoints(circuit, length));
  const size_t n = t.centre.size();
  const float half = t.roadWidth * 0.5f;
  const Vec3f up{0, 0, 1};

  float maxAbs = 0;
  for (size_t i = 0; i < n; ++i) {
    const CentreSample& s = t.centre[i];
    const CentreSample& e = t.centre[(i + 1) % n];
    float v0 = s.distance / t.roadWidth, v1 = (s.distance + kSampleSpacing) / t.roadWidth;
    Vec3f sl = Add(s.position, Scale(s.left, half)), sr = Sub(s.position, Scale(s.left, half));
    Vec3f el = Add(e.position, Scale(e.left, half)), er = Sub(e.position, Scale(e.left, half));
    // The road surface, left to right across, in travel order along (so
    // that it faces up).
    AddQuad(MeshFor(t.road, look.road), sl, sr, el, er, 0.0f, 1.0f, v0, v1);
    AddTriangles(t.ground, sl, sr, el, er);
    // Verges on both sides, on the road's level, under the walls.
    Vec3f slo = Add(sl, Scale(s.left, kVergeWidth)), elo = Add(el, Scale(e.left, kVergeWidth));
    Vec3f sro = Sub(sr, Scale(s.left, kVergeWidth)), ero = Sub(er, Scale(e.left, kVergeWidth));
    AddQuad(MeshFor(t.road, look.verge), slo, sl, elo, el, 0.0f, 1.0f, v0, v1);
    AddQuad(MeshFor(t.road, look.verge), sr, sro, er, ero, 0.0f, 1.0f, v0, v1);
    AddTriangles(t.ground, slo, sl, elo, el);
    AddTriangles(t.ground, sr, sro, er, ero);

    // Walls on both sides facing the road, their tops as edges.
    for (int sideIndex = 0; sideIndex < 2; ++sideIndex) {
      float sign = sideIndex == 0 ? 1.0f : -1.0f;
      Vec3f sb = Add(s.position, Scale(s.left, sign * (half + kTrackWallOffset)));
      Vec3f eb = Add(e.position, Scale(e.left, sign * (half + kTrackWallOffset)));
      Vec3f st = Add(sb, Scale(up, t.wallHeight)), et = Add(eb, Scale(up, t.wallHeight));
      Vec3f inward = Scale(Unit(Add(s.left, e.left)), -sign);
      GeneratedMesh& wall = MeshFor(t.road, look.wall);
      // Both walls face the road.
      if (sideIndex == 0) {
        AddQuad(wall, sb, eb, st, et, 0.0f, 1.0f, 0.0f, 1.0f);
        AddTriangles(t.walls, sb, eb, st, et);
      } else {
        AddQuad(wall, eb, sb, et, st, 0.0f, 1.0f, 0.0f, 1.0f);
        AddTriangles(t.walls, eb, sb, et, st);
      }
      t.edges.push_back({st, et, inward});
      // The de-res curtain beyond the wall: a car that gets over the wall
      // crosses it and is put back on the road.
      Vec3f cb = Add(s.position, Scale(s.left, sign * (half + kCurtainOffset)));
      Vec3f ce = Add(e.position, Scale(e.left, sign * (half + kCurtainOffset)));
      float below = -kCurtainBelow, above = kCurtainAbove;
      const float reach = half + kCurtainOffset + kSampleSpacing;
      for (const CentreSample& o : t.centre) {
        for (Vec3f c : {cb, ce}) {
          if (std::hypot(o.position.x - c.x, o.position.y - c.y) > reach) continue;
          float rise = o.position.z - c.z;
          if (rise > kCurtainClearance) above = std::min(above, rise - kCurtainClearance);
          if (rise < -kCurtainClearance) below = std::max(below, rise + kCurtainClearance);
        }
      }
      // Like the walls, it faces the road: a crossing counts from the front.
      Vec3f lb = Add(cb, Scale(up, below)), le = Add(ce, Scale(up, below));
      Vec3f hb = Add(cb, Scale(up, above)), he = Add(ce, Scale(up, above));
      if (sideIndex == 0)
        AddTriangles(t.deres, lb, le, hb, he);
      else
        AddTriangles(t.deres, le, lb, he, hb);
      for (Vec3f p : {slo, sro, cb})
        maxAbs = std::max({maxAbs, std::fabs(p.x), std::fabs(p.y)});
    }
  }
  if (circuit == 2) MarkLayered(t.ground);

  // Scenery: blocks beside the track, away from the road, deterministic.
  Lcg random{static_cast<uint32_t>(0x5EED0000u + circuit * 16 + length)};
  for (size_t i = 0; i < n; i += 9) {
    const CentreSample& s = t.centre[i];
    float sign = (random.Next() & 1) ? 1.0f : -1.0f;
    float size = 6.0f + 10.0f * random.Unit();
    float height = circuit == 0 ? 20.0f + 40.0f * random.Unit() : circuit == 3 ? 2.0f + 4.0f * random.Unit()
                                                                               : 4.0f + 10.0f * random.Unit();
    float offset = half + kCurtainOffset + 6.0f + size;
    Vec3f centre = Add(s.position, Scale(s.left, sign * offset));
    // Keep scenery off every part of the road (the figure of eight crosses
    // itself).
    bool clear = true;
    for (const CentreSample& other : t.centre) {
      Vec3f d = Sub(other.position, centre);
      if (d.x * d.x + d.y * d.y < (offset - 1.0f) * (offset - 1.0f)) {
        clear = false;
        break;
      }
    }
    if (!clear) continue;
    GeneratedMesh& mesh = MeshFor(t.scenery, look.scenery);
    Vec3f ax = Scale(s.tangent, size), ay = Scale(s.left, size), az = Scale(up, height);
    Vec3f base = Sub(Sub(centre, Scale(ax, 0.5f)), Scale(ay, 0.5f));
    base.z -= 1.0f;
    AddBlock(mesh, base, ax, ay, az);
    maxAbs = std::max({maxAbs, std::fabs(centre.x) + size, std::fabs(centre.y) + size});
  }
  t.halfExtent = std::ceil((maxAbs + 20.0f) / 50.0f) * 50.0f;

  // The land around the track: one flat plane of the verge's look under
  // everything, out to twice the ground plan, so that no view from the
  // road looks past the world's edge at the cleared screen. It lies below
  // the lowest verge, apart enough for the depth buffer at a distance.
  float lowest = t.centre[0].position.z;
  for (const CentreSample& s : t.centre) lowest = std::min(lowest, s.position.z);
  const float landZ = lowest - kLandBelowRoad;
  t.landHeight = landZ;
  const float reach = 2.0f * t.halfExtent, step = 2.0f * reach / kLandCells;
  GeneratedMesh land{look.verge, {}, {}};
  for (int row = 0; row < kLandCells; ++row)
    for (int column = 0; column < kLandCells; ++column) {
      const float x0 = -reach + column * step, y0 = -reach + row * step;
      const Vec3f a{x0, y0, landZ}, b{x0 + step, y0, landZ}, c{x0, y0 + step, landZ},
          d{x0 + step, y0 + step, landZ};
      AddQuad(land, a, b, c, d, 0.0f, step / kLandTile, 0.0f, step / kLandTile);
    }
  t.scenery.push_back(std::move(land));

  // The places of the track description.
  const CentreSample& start = t.centre[0];
  t.startFinish = start.position;
  float spacing = 8.0f;
  for (int place = 0; place < 20; ++place) {
    // Two columns behind the line, first place on the left.
    size_t back = static_cast<size_t>(1 + place / 2 * spacing / kSampleSpacing + 0.5f);
    const CentreSample& s = t.centre[(n - back % n) % n];
    float column = (place % 2 == 0 ? 1.0f : -1.0f) * half * 0.45f;
    Vec3f p = Add(s.position, Scale(s.left, column));
    p.z += 0.5f;
    t.grid.push_back(p);
  }
  for (int third = 1; third <= 3; ++third) t.checkpoints.push_back(t.centre[(n * third / 3) % n].position);
  for (int k = 0; k < 12; ++k) {
    const CentreSample& s = t.centre[(n * (2 * k + 1) / 24) % n];
    static const int kTypes[] = {1, 9, 2, 11, 3, 6, 4, 7, 8, 1, 5, 9};
    Vec3f p = Add(s.position, Scale(s.left, ((k % 3) - 1) * half * 0.4f));
    p.z += 1.0f;
    t.pickups.push_back({p, kTypes[k]});
  }
  t.cameras = TracksideCameras(t.centre, half);
  {
    const CentreSample& s = t.centre[static_cast<size_t>(kVideoWallAhead / kSampleSpacing) % n];
    const Vec3f up{0, 0, 1};
    const Vec3f bottom = Add(s.position, Scale(up, t.wallHeight + kVideoWallClearance));
    const Vec3f a = Add(bottom, Scale(s.left, half)), b = Sub(bottom, Scale(s.left, half));
    // Twice as wide as high, as the wall video's pictures; its first row at
    // the top.
    t.videoWall.texture = look.wall;
    AddQuad(t.videoWall, a, b, Add(a, Scale(up, half)), Add(b, Scale(up, half)), 0.0f, 1.0f, 1.0f, 0.0f);
  }
  TrackLight ambient;
  std::copy(look.ambient, look.ambient + 4, ambient.colour);
  ambient.type = 1;
  TrackLight sun;
  std::copy(look.sun, look.sun + 4, sun.colour);
  sun.direction = Unit(Vec3f{-0.4f, -0.3f, -0.85f});
  sun.type = 2;
  t.lights = {ambient, sun};
  std::copy(look.sky, look.sky + 4, t.skyColour);
  std::copy(look.sky2, look.sky2 + 4, t.sky2Colour);
  std::copy(look.fog, look.fog + 4, t.fogColour);
  t.aiSpeed = 1.0f - 0.05f * static_cast<float>(circuit);
  AddTrackFeatures(t, circuit);
  return t;
}

}  // namespace tools
