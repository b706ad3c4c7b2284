#include "tools/track_features.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/effect_texture_images.h"

namespace tools {

using namespace geometry;

namespace {

constexpr Vec3f kUp{0, 0, 1};
// The effects stand beyond the de-res curtain (6 units outside the road's
// edge), where no car reaches them.
constexpr float kBeyondCurtain = 9.0f;

// The sample i of the lap (wrapped).
const CentreSample& At(const TrackLayout& t, size_t i) { return t.centre[i % t.centre.size()]; }

// The point beside sample i: side 1 on the driver's left, -1 on the right,
// offset from the centre line, lift above the sample.
Vec3f Beside(const TrackLayout& t, size_t i, float side, float offset, float lift = 0.0f) {
  const CentreSample& s = At(t, i);
  return Add(Add(s.position, Scale(s.left, side * offset)), Scale(kUp, lift));
}

// Whether a point keeps at least the clearance (in plan) from every point
// of the centre line (the figure of eight of the keys passes a point twice).
bool ClearOfRoad(const TrackLayout& t, Vec3f p, float clearance) {
  for (const CentreSample& s : t.centre) {
    const float dx = s.position.x - p.x, dy = s.position.y - p.y;
    if (dx * dx + dy * dy < clearance * clearance) return false;
  }
  return true;
}

// The meshes a world's features add, at most.
constexpr size_t kMostFeatureMeshes = 8;

GeneratedMesh& NewMesh(TrackLayout& t, const std::string& texture, float specular = 0.0f) {
  t.scenery.push_back(GeneratedMesh{texture, {}, {}, specular});
  return t.scenery.back();
}

// A block standing on the point (the middle of its foot), its sides along
// the sample's directions: length along the road, width across, height up.
void AddBlockAt(GeneratedMesh& mesh, Vec3f foot, const CentreSample& s, float length, float width, float height) {
  const Vec3f ax = Scale(s.tangent, length), ay = Scale(s.left, width), az = Scale(kUp, height);
  AddBlock(mesh, Sub(Sub(foot, Scale(ax, 0.5f)), Scale(ay, 0.5f)), ax, ay, az);
}

// The point sunk a little into the land plane: the foot of a thing that
// stands beyond the verges, whatever the road's height there.
Vec3f OnLand(const TrackLayout& t, Vec3f p) { return Vec3f{p.x, p.y, t.landHeight - 0.2f}; }

// A panel standing on the point, facing the road beside sample s whose
// side of the road is side: width along the road, from the point's height
// up by height; the texture's top row at the top, once across as the
// drivers see it (repeats times along).
void AddPanel(GeneratedMesh& mesh, Vec3f foot, const CentreSample& s, float side, float width, float height,
              float repeats = 1.0f) {
  // The end on the drivers' right as they look at it comes first.
  const Vec3f half = Scale(s.tangent, 0.5f * side * width);
  const Vec3f right = Add(foot, half), left = Sub(foot, half), top = Scale(kUp, height);
  AddQuad(mesh, Add(right, top), Add(left, top), right, left, repeats, 0.0f, 0.0f, 1.0f);
}

// A band across the road over sample i, facing the oncoming cars, from
// bottom to bottom + height above the road; u runs u0..u1 from the band's
// left end to its right as the drivers see it.
void AddBanner(GeneratedMesh& mesh, const TrackLayout& t, size_t i, float bottom, float height, float u0, float u1) {
  const float reach = 0.5f * t.roadWidth + 1.5f;
  const Vec3f left = Beside(t, i, 1.0f, reach, bottom), right = Beside(t, i, -1.0f, reach, bottom);
  const Vec3f top = Scale(kUp, height);
  AddQuad(mesh, Add(right, top), Add(left, top), right, left, u1, u0, 0.0f, 1.0f);
}

void Name(char (&field)[kTrackFileNameChars], const char* name) { std::snprintf(field, sizeof field, "%s", name); }

void AddTreatment(TrackLayout& t, const char* texture, uint32_t render, uint32_t addressing) {
  TrackTextureTreatment x;
  Name(x.name, texture);
  x.renderFlags = render;
  x.addressingFlags = addressing;
  t.treatments.push_back(x);
}
// The flags of the description's treatment headers.
constexpr uint32_t kAlpha[2] = {17, 0}, kCopy[2] = {0, 32}, kTwoSided[2] = {2, 0}, kUClamp[2] = {0, 256},
                   kVClamp[2] = {0, 512}, kAdditive[2] = {129, 0};
void Treat(TrackLayout& t, const char* texture, const uint32_t (&flags)[2]) {
  AddTreatment(t, texture, flags[0], flags[1]);
}

// A texture that moves by (du, dv) of its repeat rate times a second.
void Scroll(TrackLayout& t, const char* texture, float du, float dv, float rate) {
  TrackTextureAnim a;
  Name(a.name, texture);
  a.values[0] = du;
  a.values[1] = dv;
  a.values[2] = rate;
  t.textureAnims.push_back(a);
}

// The sprite shapes of the description.
enum Shape : uint32_t { kBall = 0, kSpinning = 1, kCylinder = 2, kPlane = 3, kEllipse = 4 };

struct SpriteLook {
  Shape shape;
  const char* texture;
  float size;
  float colour[3];
  Vec3f axis{0, 0, 0};
  float turn = 0;   // degrees a tick
  float rate = 0;   // ticks a second
  int frames = 0;   // texture strip frames, one a tick
  // A blink: on over rise seconds, held to hold, off by fall, again every
  // period seconds; the first starts start seconds into it.
  float rise = 0, hold = 0, fall = 0, period = 0, start = 0;
};

void AddSprite(TrackLayout& t, Vec3f at, const SpriteLook& look) {
  TrackSprite s;
  s.shape = look.shape;
  const float groups[12] = {at.x,       at.y,       at.z,       look.size,      look.size,      0.0f,
                            look.axis.x, look.axis.y, look.axis.z, look.colour[0], look.colour[1], look.colour[2]};
  std::copy(groups, groups + 12, s.groups);
  s.intValue = look.frames;
  s.value60 = look.turn;
  s.value64 = look.rate;
  const float tail[5] = {look.start, look.rise, look.hold, look.fall, look.period};
  std::copy(tail, tail + 5, s.tail);
  Name(s.name, look.texture);
  t.sprites.push_back(s);
}

struct EmitterLook {
  const char* texture;
  int count;       // particles in the ring
  float lifetime;  // seconds; one particle leaves every lifetime / count
  Vec3f velocity;
  float size, growth;
  float colour[3];
  Vec3f gravity;
  float drag, spin;
};

void AddEmitter(TrackLayout& t, Vec3f at, const EmitterLook& look) {
  TrackEmitter e;
  e.count = look.count;
  // values[k] is the float at byte 4 + 4k of the record.
  const float values[21] = {at.x, at.y, at.z, look.velocity.x, look.velocity.y, look.velocity.z, look.lifetime,
                            look.lifetime / float(look.count), look.size, look.growth, look.colour[0],
                            look.colour[1], look.colour[2],
                            // The colour rate (2, 1, 0) asks for a fade to black.
                            2.0f, 1.0f, 0.0f, look.drag, look.gravity.x, look.gravity.y, look.gravity.z, look.spin};
  std::copy(values, values + 21, e.values);
  Name(e.name, look.texture);
  t.emitters.push_back(e);
}

// A local fog zone: colour, the middle, full strength within inner, none
// past outer, and the far clip distance it draws in.
void AddFog(TrackLayout& t, Vec3f at, const float (&colour)[4], float strength, float inner, float outer,
            float farClip) {
  TrackLocalFog f;
  const float values[11] = {colour[0], colour[1], colour[2], colour[3], at.x, at.y, at.z, strength, inner, outer, farClip};
  std::copy(values, values + 11, f.values);
  t.localFogs.push_back(f);
}

// The first sample from i on (up to a quarter lap further) where a thing
// of the given half size beside the road on the side at the offset stands
// clear of the road; the lap's length when there is none.
size_t ClearSample(const TrackLayout& t, size_t i, float side, float offset, float halfSize) {
  const size_t n = t.centre.size();
  for (size_t k = 0; k < n / 4; ++k)
    if (ClearOfRoad(t, Beside(t, i + k, side, offset), offset - halfSize)) return (i + k) % n;
  return n;
}

// The city: glass towers with warning lights, a neon billboard, a ticker.
void CityFeatures(TrackLayout& t) {
  const size_t n = t.centre.size();
  const float half = 0.5f * t.roadWidth;
  GeneratedMesh& towers = NewMesh(t, "m_window1.bmp", 0.6f);
  constexpr int kTowers = 6;
  for (int j = 0; j < kTowers; ++j) {
    const float side = j % 2 ? -1.0f : 1.0f, size = 14.0f, height = 48.0f + 12.0f * float(j % 3);
    const float offset = half + kBeyondCurtain + 22.0f;
    const size_t i = ClearSample(t, n * size_t(j) / kTowers + 4, side, offset, 0.75f * size);
    if (i == n) continue;
    const Vec3f foot = OnLand(t, Beside(t, i, side, offset));
    AddBlockAt(towers, foot, At(t, i), size, size, height);
    // Red warning lamps blink on the roof, one after the other.
    AddSprite(t, Add(foot, Scale(kUp, height + 1.0f)),
              {kBall, "beacon", 1.6f, {1.0f, 0.25f, 0.15f}, {}, 0, 6.0f, kBeaconFrames, 0.1f, 0.5f, 0.7f, 1.4f,
               0.2f * float(j)});
  }
  Treat(t, "city_neon.bmp", kAdditive);
  GeneratedMesh& posts = NewMesh(t, "city_wall.bmp");
  // The billboard stands on two posts on the pavement.
  const size_t billboard = ClearSample(t, n / 3 + 2, 1.0f, half + kBeyondCurtain, 9.0f);
  if (billboard < n) {
    const CentreSample& s = At(t, billboard);
    const Vec3f foot = Beside(t, billboard, 1.0f, half + kBeyondCurtain + 0.4f);
    GeneratedMesh& neon = NewMesh(t, "city_neon.bmp");
    AddPanel(neon, Add(foot, Scale(kUp, 4.0f)), s, 1.0f, 16.0f, 6.0f);
    for (const float end : {-7.0f, 7.0f})
      AddBlockAt(posts, Add(Add(foot, Scale(s.tangent, end)), Scale(s.left, 0.4f)), s, 0.5f, 0.5f, 4.0f);
  }
  // The ticker runs over the road on its gantry two thirds round the lap;
  // its posts stand on the walls.
  const size_t gantry = 2 * n / 3;
  GeneratedMesh& ticker = NewMesh(t, "city_ticker.bmp");
  AddBanner(ticker, t, gantry, t.wallHeight + 3.0f, 2.5f, 0.0f, 4.0f);
  Scroll(t, "city_ticker.bmp", 0.0125f, 0.0f, 20.0f);
  for (const float side : {1.0f, -1.0f})
    AddBlockAt(posts, Beside(t, gantry, side, half + 1.5f), At(t, gantry), 0.6f, 0.6f, t.wallHeight + 5.5f);
}

// The pole: clouds, a snow squall and ice pillars with turning lights.
void PoleFeatures(TrackLayout& t) {
  const size_t n = t.centre.size();
  const float half = 0.5f * t.roadWidth;
  t.clouds = true;
  const float white[4] = {0.92f, 0.94f, 0.98f, 1.0f};
  AddFog(t, Beside(t, n / 2, 1.0f, 0.0f, 4.0f), white, 0.85f, 50.0f, 160.0f, 240.0f);
  Treat(t, "pole_icewall.tga", kAlpha);
  GeneratedMesh& ice = NewMesh(t, "pole_icewall.tga");
  constexpr int kPillars = 5;
  for (int j = 0; j < kPillars; ++j) {
    const float side = j % 2 ? 1.0f : -1.0f, offset = half + kBeyondCurtain + 4.0f;
    const size_t i = ClearSample(t, n * size_t(2 * j + 1) / (2 * kPillars), side, offset, 3.0f);
    if (i == n) continue;
    const Vec3f foot = Beside(t, i, side, offset, -1.0f);
    AddBlockAt(ice, foot, At(t, i), 3.0f, 3.0f, 13.0f);
    AddSprite(t, Add(foot, Scale(kUp, 14.5f)),
              {kSpinning, "halo", 1.2f, {0.1f, 0.3f, 0.8f}, {}, 12.0f, 15.0f});
  }
}

// The keys: clouds, a waterfall with its spray, pennants, the start banner.
void KeysFeatures(TrackLayout& t) {
  const size_t n = t.centre.size();
  const float half = 0.5f * t.roadWidth;
  t.clouds = true;
  // The waterfall pours down the face of a cliff towards the road, into a
  // pool at its foot.
  const float cliffOffset = half + kBeyondCurtain + 22.0f, cliffHeight = 20.0f;
  const size_t fall = ClearSample(t, 5 * n / 8, 1.0f, cliffOffset, 12.0f);
  if (fall < n) {
    const CentreSample& s = At(t, fall);
    GeneratedMesh& cliff = NewMesh(t, "keys_cliff.bmp");
    const Vec3f foot = OnLand(t, Beside(t, fall, 1.0f, cliffOffset));
    AddBlockAt(cliff, foot, s, 18.0f, 14.0f, cliffHeight);
    GeneratedMesh& water = NewMesh(t, "keys_water.bmp");
    const Vec3f face = OnLand(t, Beside(t, fall, 1.0f, cliffOffset - 7.2f));
    AddPanel(water, face, s, 1.0f, 8.0f, cliffHeight);
    const Vec3f pool = Add(OnLand(t, Beside(t, fall, 1.0f, cliffOffset - 12.0f)), Scale(kUp, 0.5f));
    const Vec3f along = Scale(s.tangent, 6.0f), across = Scale(s.left, 4.5f);
    AddQuad(water, Add(Sub(pool, along), across), Sub(Sub(pool, along), across), Add(Add(pool, along), across),
            Sub(Add(pool, along), across), 0.0f, 1.0f, 0.0f, 1.0f);
    Scroll(t, "keys_water.bmp", 0.0f, 0.02f, 30.0f);
    AddEmitter(t, Add(pool, Scale(kUp, 0.5f)),
               {"spray", 10, 1.5f, Add(Scale(s.left, -2.0f), Scale(kUp, 5.0f)), 0.8f, 1.2f, {0.8f, 0.9f, 1.0f},
                {0.0f, 0.0f, -6.0f}, 0.3f, 0.6f});
    // A glowing ring turns slowly on the pool.
    SpriteLook ring{kPlane, "halo", 3.0f, {0.5f, 0.8f, 1.0f}, kUp, 2.0f, 30.0f};
    AddSprite(t, Add(pool, Scale(kUp, 0.2f)), ring);
  }
  // Pennants on poles along the straight before the line, each drawn from
  // both sides, a lamp on every pole.
  Treat(t, "keys_flag.bmp", kTwoSided);
  GeneratedMesh& poles = NewMesh(t, "keys_wall.bmp");
  GeneratedMesh& flags = NewMesh(t, "keys_flag.bmp");
  for (size_t k = 0; k < 5; ++k) {
    const size_t i = n - 14 + 3 * k;
    for (const float side : {1.0f, -1.0f}) {
      const Vec3f foot = Beside(t, i, side, half + kBeyondCurtain, -1.0f);
      AddBlockAt(poles, foot, At(t, i), 0.4f, 0.4f, 9.0f);
      const Vec3f top = Add(foot, Scale(kUp, 8.8f)), tip = Add(top, Scale(At(t, i).tangent, -3.5f));
      AddQuad(flags, top, tip, Sub(top, Scale(kUp, 2.0f)), Sub(tip, Scale(kUp, 1.6f)), 0.0f, 1.0f, 0.0f, 1.0f);
      AddSprite(t, Add(top, Scale(kUp, 0.6f)),
                {kBall, "beacon", 0.5f, {1.0f, 0.85f, 0.4f}, {}, 0, 8.0f, kBeaconFrames});
    }
  }
  // The start banner over the line: a picture clamped at its edges,
  // drawn as it is, unlit.
  Treat(t, "keys_banner.bmp", kUClamp);
  Treat(t, "keys_banner.bmp", kVClamp);
  Treat(t, "keys_banner.bmp", kCopy);
  GeneratedMesh& banner = NewMesh(t, "keys_banner.bmp");
  AddBanner(banner, t, n - 2, t.wallHeight + 4.0f, 3.0f, -0.05f, 1.05f);
}

// The moon: a glowing energy fence, light beams, gas vents, a dust haze and
// curved ground over the crests.
void MoonFeatures(TrackLayout& t) {
  const size_t n = t.centre.size();
  const float half = 0.5f * t.roadWidth;
  // The fence runs on the right of the road along a stretch after the line,
  // one panel a sample.
  GeneratedMesh& fence = NewMesh(t, "aWallGlow.bmp");
  const size_t first = n / 10, last = first + 16;
  const float fenceOffset = half + kBeyondCurtain;
  for (size_t i = first; i < last; ++i) {
    const Vec3f a = Beside(t, i, -1.0f, fenceOffset, -0.5f), b = Beside(t, i + 1, -1.0f, fenceOffset, -0.5f);
    const Vec3f top = Scale(kUp, 4.5f);
    // Seen from the road, sample i's end is on the right.
    AddQuad(fence, Add(a, top), Add(b, top), a, b, float(last - i) * 0.5f, float(last - i - 1) * 0.5f, 0.0f, 1.0f);
  }
  Scroll(t, "aWallGlow.bmp", 0.01f, 0.0f, 30.0f);
  // Beams of light rise from its ends and middle; gas vents beside them.
  for (const size_t i : {first, (first + last) / 2, last}) {
    const Vec3f foot = Beside(t, i, -1.0f, fenceOffset + 3.0f, -0.5f);
    AddSprite(t, foot, {kCylinder, "lightEffect", 1.5f, {0.6f, 0.9f, 1.0f}, {0.0f, 0.0f, 60.0f}});
    AddSprite(t, Add(foot, Scale(kUp, 5.0f)),
              {kEllipse, "beacon", 1.0f, {1.0f, 0.6f, 0.2f}, {0.0f, 0.0f, 2.0f}, 0, 4.0f, kBeaconFrames, 0.2f, 0.6f,
               1.0f, 2.0f});
  }
  for (const size_t i : {first + 4, last - 4})
    AddEmitter(t, Beside(t, i, -1.0f, fenceOffset + 5.0f, 0.0f),
               {"steam", 12, 3.0f, {0.0f, 0.0f, 5.0f}, 1.0f, 1.5f, {0.8f, 0.8f, 0.85f}, {0.5f, 0.3f, -0.5f}, 0.3f,
                0.4f});
  // The base's control tower by the line, its windows reflecting the sky.
  const float towerOffset = half + kBeyondCurtain + 16.0f;
  const size_t tower = ClearSample(t, n - n / 12, 1.0f, towerOffset, 8.0f);
  if (tower < n) {
    GeneratedMesh& glass = NewMesh(t, "m_window1.bmp", 0.6f);
    const Vec3f foot = OnLand(t, Beside(t, tower, 1.0f, towerOffset));
    AddBlockAt(glass, foot, At(t, tower), 12.0f, 12.0f, At(t, tower).position.z + 26.0f - foot.z);
  }
  const float dust[4] = {0.42f, 0.32f, 0.26f, 1.0f};
  AddFog(t, Beside(t, n / 4, 1.0f, 0.0f, 3.0f), dust, 0.7f, 40.0f, 130.0f, 280.0f);

  // Curved patches over the road: each road triangle's plane plus the bow
  // of the centre line's height between its two samples, which is nought on
  // both of them, so the patch meets its neighbours along the road where
  // the flat triangles do and follows the crest or dip between.
  const float spacing = At(t, 1).distance - At(t, 0).distance;
  for (size_t k = 0; k < t.ground.size(); ++k) {
    // The road's two triangles come first in each sample's six.
    if (k % 6 > 1) continue;
    const size_t i = k / 6;
    const CentreSample &s = At(t, i), &e = At(t, i + 1);
    // The height's second difference about the stretch: how its slope
    // after the stretch differs from its slope before, over two steps.
    const float bend = (At(t, i + 2).position.z - e.position.z - s.position.z + At(t, i + n - 1).position.z) /
                       (2.0f * spacing * spacing);
    TrackTriangle& g = t.ground[k];
    const float hx = -g.normal.x / g.normal.z, hy = -g.normal.y / g.normal.z;
    const float x0 = s.position.x, y0 = s.position.y;
    const float h0 = g.a.z + hx * (x0 - g.a.x) + hy * (y0 - g.a.y);
    // The bow: m l1 l2 with l1 the distance along the road past sample i's
    // line across and l2 that past sample i + 1's (negative before it).
    const float m = 0.5f * bend;
    // The lines across the road at the two samples, by their normals in plan.
    const float l1 = std::hypot(s.tangent.x, s.tangent.y), l2 = std::hypot(e.tangent.x, e.tangent.y);
    if (l1 <= 0.0f || l2 <= 0.0f) continue;
    const float a1 = s.tangent.x / l1, b1 = s.tangent.y / l1, a2 = e.tangent.x / l2, b2 = e.tangent.y / l2;
    const float c2 = a2 * (x0 - e.position.x) + b2 * (y0 - e.position.y);
    g.patch = int(t.groundPatches.size());
    t.groundPatches.push_back({x0, y0, hx + m * a1 * c2, hy + m * b1 * c2, m * a1 * a2, m * b1 * b2,
                               m * (a1 * b2 + a2 * b1), h0});
  }
}

}  // namespace

void AddTrackFeatures(TrackLayout& t, int circuit) {
  if (t.centre.size() < 8) return;
  // Each world's meshes are taken as references while it adds more: the
  // scenery must not move meanwhile.
  t.scenery.reserve(t.scenery.size() + kMostFeatureMeshes);
  switch (circuit) {
    case 0:
      CityFeatures(t);
      break;
    case 1:
      PoleFeatures(t);
      break;
    case 2:
      KeysFeatures(t);
      break;
    default:
      MoonFeatures(t);
      break;
  }
}

}  // namespace tools
