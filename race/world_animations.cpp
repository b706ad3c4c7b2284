/*
 * Moves a track's set pieces by processes that run one step a frame: rays whose starts circle,
 * disks that spin and bob, and ships on closed spline paths. Each process function builds its
 * sprites or mobs on its first step, guarded by an initialised flag, then places them and waits
 * for the next frame. When woken to stop, it resets its state and ends, so that the next race
 * builds afresh; the converted flight tables and the ray angles are kept. The three ship flights
 * share one function that picks its table and state by number.
 */
#include "race/world_animations.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/component.h"
#include "engine/entity.h"
#include "engine/material.h"
#include "engine/mesh_node.h"
#include "engine/sprites.h"
#include "engine/texture.h"
#include "kernel/data_paths.h"
#include "kernel/mob.h"
#include "math/quaternion.h"
#include "race/effect_textures.h"
#include "race/race_clock.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"

namespace {

constexpr float kDegrees = 0.017453292f;
// The stop bit is part of the wait so that a process is also woken when it is to end and can reset
// its state; Stopping tests for that wake.
constexpr uint32_t kFrameWait = PROCESS_TIMER | PROCESS_WANTS_STOP;
constexpr uint32_t kSeeThroughEffect = 0x11;
constexpr int kLightEffectTexture = 28;

uint32_t WaitFrame(Process* p) { return ProcessWait(p, kFrameWait, 0, 1); }
bool Stopping(const Process* p) { return (p->wakeBits & PROCESS_STOPPING) != 0; }

// A texture's name ends with the given one (without regard to case): the
// name as the model gives it ("...spikes.tga"), or as the look-up found
// the file, with the file's ending after it or in its place.
bool TextureNameEndsWith(const char* name, const char* ending) {
  if (!name) return false;
  auto lower = [](const char* text) {
    std::string s;
    for (const char* c = text; *c; ++c) s += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return s;
  };
  std::string n = lower(name), e = lower(ending);
  std::string bare = e;
  if (bare.size() > 4 && bare[bare.size() - 4] == '.') bare.resize(bare.size() - 4);
  // Each round tests the name and then cuts one three-letter ending. "Spikes.tga.dds" fails the
  // first test against "spikes.tga", loses ".dds" and matches on the second.
  for (int i = 0; i < 3; ++i) {
    if (n.ends_with(e) || n.ends_with(bare)) return true;
    if (n.size() > 4 && n[n.size() - 4] == '.') n.resize(n.size() - 4);
  }
  return false;
}

// The mesh node a mob's slot draws with.
N3D_MESHNODE* SlotMesh(const Mob* mob) {
  N3D_ENTITY* e = mob ? GetSlotEntity(mob->slot) : nullptr;
  // The kind flag must be tested before the cast, since a slot's entity may be of another kind.
  return e && (e->flags & kEntityKindMeshNode) ? static_cast<N3D_MESHNODE*>(e) : nullptr;
}

void PlaceMob(Mob* mob, const float position[3], const Quat& q) {
  if (!mob) return;
  std::memcpy(mob->position, position, sizeof mob->position);
  // Mobs store the quaternion with w first, the same order as the flight tables' orientations.
  mob->orientation[0] = q.w;
  mob->orientation[1] = q.x;
  mob->orientation[2] = q.y;
  mob->orientation[3] = q.z;
}

// ---- The city's energy rays ----

struct Ray {
  float anchor[3];
  float target[3];
  // The turn of the ray's start around its anchor per frame, not per second: 1 degree takes 360
  // frames a round, 2.5 degrees 144.
  float stepDegrees;
};
constexpr Ray kRays[6] = {
    {{-1249, 836, 286}, {-1237, 875, 108}, 1.0f},  {{-1161, 863, 286}, {-1183, 898, 108}, 2.0f},
    {{-1100, 929, 286}, {-1139, 940, 108}, 2.5f},  {{332, 882, 453}, {369, 899, 274}, 1.0f},
    {{410, 834, 453}, {422, 873, 274}, 2.0f},      {{499, 830, 453}, {482, 867, 274}, 2.5f},
};
float gRaySine[6], gRayCosine[6];
struct {
  bool initialised = false;
  N3D_SPRITE* sprites[6] = {};
  float offsets[6][2] = {};
} gRays;

// ---- The pole's disks ----

constexpr float kDiskSpinStep = 0.0034906585f;  // 0.2 degrees a frame
constexpr float kDiskPlaces[3][3] = {{-144, -2153, 152}, {4, 250, 216}, {-328, -1845, 196}};
struct {
  bool initialised = false;
  Mob* mobs[3] = {};
  float spin = 0.0f;
  MobOwner owner;
} gDisks;

// ---- The flights ----

struct KeyRow {
  float position[3];
  float angles[3];
};

// The stored key tables: the rows the flights are laid out by, with the
// keys between them on a swinging path from one to the next.
struct FlightTable {
  int count;
  int model;
  // Time from one key to the next. A whole round takes count times this: 13 keys at 2.6 make 33.8
  // seconds.
  float segmentSeconds;
  float scale;
  bool pole;  // pole keys are converted to the track's frame and carry lights
  bool longTrack;
  KeyRow keys[22];
  float positions[22][3];
  // Quaternions as w, x, y, z; the coefficients' columns 3 to 6 follow this order.
  float orientations[22][4];
  float coefficients[22][4][7];  // per segment: A, B, C, D for x, y, z, qw, qx, qy, qz
  bool converted;
};

// A closed path through the anchor rows (index, row), the other keys on an
// arc between each anchor and the next with a gentle climb and dip.
void LayOutKeys(FlightTable& f, const int* anchors, const KeyRow* rows, int anchorCount) {
  for (int a = 0; a < anchorCount; ++a) f.keys[anchors[a]] = rows[a];
  for (int a = 0; a < anchorCount; ++a) {
    const int from = anchors[a];
    const int to = anchors[(a + 1) % anchorCount];
    // Steps from this anchor to the next, wrapping past the last key. With 13 keys and anchors 0
    // and 9 the spans are 9 and 4, which fill keys 1 to 8 and 10 to 12. A remainder of 0, as with
    // a single anchor, means the whole round.
    const int span = (to - from + f.count) % f.count == 0 ? f.count : (to - from + f.count) % f.count;
    const KeyRow& p = rows[a];
    const KeyRow& q = rows[(a + 1) % anchorCount];
    const float dx = q.position[0] - p.position[0], dy = q.position[1] - p.position[1];
    for (int k = 1; k < span; ++k) {
      const float s = static_cast<float>(k) / span;
      // The sideways swing is 0 at both anchors and greatest halfway, at 0.35 of their horizontal
      // distance. It follows (-dy, dx), which flips on the way back, so with two anchors the two
      // arcs bow to opposite sides and form a loop.
      const float bulge = std::sin(3.14159265f * s) * 0.35f;
      KeyRow& r = f.keys[(from + k) % f.count];
      r.position[0] = p.position[0] + dx * s - dy * bulge;
      r.position[1] = p.position[1] + dy * s + dx * bulge;
      r.position[2] = p.position[2] + (q.position[2] - p.position[2]) * s + 40.0f * std::sin(6.2831853f * s);
      for (int i = 0; i < 3; ++i) r.angles[i] = p.angles[i] + (q.angles[i] - p.angles[i]) * s;
    }
  }
}

FlightTable MakePoleShort() {
  FlightTable f{};
  f.count = 13;
  f.model = 60;
  f.segmentSeconds = 2.6f;
  f.scale = 1.5f;
  f.pole = true;
  const int anchors[2] = {0, 9};
  const KeyRow rows[2] = {{{650, 90, -300}, {-30, 30, 30}}, {{50, 570, 400}, {30, 0, -90}}};
  LayOutKeys(f, anchors, rows, 2);
  return f;
}
FlightTable MakePoleLong() {
  FlightTable f{};
  f.count = 22;
  f.model = 60;
  f.segmentSeconds = 1.3f;
  f.scale = 1.5f;
  f.pole = true;
  f.longTrack = true;
  const int anchors[2] = {0, 10};
  const KeyRow rows[2] = {{{-150, 5, 80}, {0, 90, 0}}, {{500, 500, -900}, {-5, 100, 50}}};
  LayOutKeys(f, anchors, rows, 2);
  // This replaces the last key of the second arc, so it has to come after LayOutKeys, which would
  // otherwise overwrite it.
  f.keys[21] = f.keys[0];  // the loop closes on its first key
  return f;
}
FlightTable MakeMoon() {
  FlightTable f{};
  f.count = 17;
  f.model = 72;
  f.segmentSeconds = 13.0f;
  f.scale = 1.0f;
  const int anchors[2] = {0, 8};
  const KeyRow rows[2] = {{{2051.5f, 187.4f, 431.2f}, {-11.957f, 0, -4.835f}},
                          {{-909.3f, 1770.7f, 550.0f}, {-146.51f, 0, 19.967f}}};
  LayOutKeys(f, anchors, rows, 2);
  return f;
}

FlightTable gFlights[3] = {MakePoleShort(), MakePoleLong(), MakeMoon()};
FlightState gFlightStates[3];
MobOwner gFlightOwners[3];

// The key tables are converted once per program run and kept for every
// later race: orientations from the stored angles, pole positions into the
// track's frame, and the spline coefficients of every segment.
void ConvertOnce(FlightTable& f) {
  if (f.converted) return;
  for (int k = 0; k < f.count; ++k) {
    const KeyRow& r = f.keys[k];
    Quat q;
    // The pole keys use another axis order than the track, so their angles are reordered and
    // negated to go with the position change below.
    if (f.pole)
      QuatFromEuler(q, -r.angles[1] * kDegrees, -r.angles[2] * kDegrees, -r.angles[0] * kDegrees);
    else
      QuatFromEuler(q, -r.angles[0] * kDegrees, r.angles[1] * kDegrees, r.angles[2] * kDegrees);
    f.orientations[k][0] = q.w;
    f.orientations[k][1] = q.x;
    f.orientations[k][2] = q.y;
    f.orientations[k][3] = q.z;
    const float x = r.position[0], y = r.position[1], z = r.position[2];
    if (!f.pole) {
      f.positions[k][0] = x, f.positions[k][1] = y, f.positions[k][2] = z;
    } else if (!f.longTrack) {
      // The stored z becomes the track's y and the stored y its height. The first anchor (650, 90,
      // -300) lands at (80, -1210, 260).
      f.positions[k][0] = 730 - x, f.positions[k][1] = z - 910, f.positions[k][2] = y + 170;
    } else {
      f.positions[k][0] = -43 - x, f.positions[k][1] = z - 1947, f.positions[k][2] = y + 126;
    }
  }
  const int n = f.count;
  for (int k = 0; k < n; ++k) {
    for (int c = 0; c < 7; ++c) {
      auto value = [&](int key) {
        // Wraps the index on both sides, so key -1 is the last one and the path runs on smoothly
        // through the first key. All positions and orientations must be converted before this
        // loop, as each segment also reads the keys around it.
        key = (key % n + n) % n;
        return c < 3 ? f.positions[key][c] : f.orientations[key][c - 3];
      };
      const float p0 = value(k - 1), p1 = value(k), p2 = value(k + 1), p3 = value(k + 2);
      // A Catmull-Rom segment: at t = 0 it gives p1, at t = 1 the four coefficients add up to p2,
      // and the slope at each key is half the difference of its neighbours, so segments join
      // without a kink.
      f.coefficients[k][0][c] = p1;
      f.coefficients[k][1][c] = (p2 - p0) / 2;
      f.coefficients[k][2][c] = p0 - 2.5f * p1 + 2 * p2 - 0.5f * p3;
      f.coefficients[k][3][c] = 1.5f * p1 - 0.5f * p0 - 1.5f * p2 + 0.5f * p3;
    }
  }
  f.converted = true;
}

constexpr float kShipLightPoints[3][3] = {{45.375f, 5.625f, 1.44f}, {-45.375f, 5.625f, 1.44f}, {-4.83f, -13.5f, -2.505f}};

uint32_t Flight(Process* p, int which) {
  FlightTable& f = gFlights[which];
  FlightState& s = gFlightStates[which];
  if (Stopping(p)) {
    // Clears segment and t as well, so the next race's flight starts again at the first key.
    s = FlightState{};
    return 0;
  }
  if (!s.initialised) {
    s.initialised = true;
    s.mob = MobCreate(f.model, &gFlightOwners[which], nullptr);
    if (N3D_ENTITY* e = s.mob ? GetSlotEntity(s.mob->slot) : nullptr) {
      e->UpdateBounds();
      if (f.pole) {
        if (ObjectSlot* slot = GetObjectSlot(s.mob->slot)) {
          if (slot->node) slot->node->SetScale(f.scale);
        }
      }
    }
    if (f.pole) {
      for (N3D_SPRITE*& light : s.lights) {
        light = N3D_CreateSprite(kSpriteBall, 0);
        N3D_SetSpriteTexture(light, GetFxTexture(kLightEffectTexture));
        N3D_SetSpriteSize(light, 4, 4);
        N3D_SetSpriteColourRGB(light, 1, 0, 0);
        N3D_SetSpriteDepthOffset(light, 2.0f);
      }
    }
    // Must run before the first evaluation below, as the coefficients are zero until then. In
    // later races it returns at once.
    ConvertOnce(f);
  }
  const float t = s.t;
  float v[7];
  for (int c = 0; c < 7; ++c) {
    const float(*k)[7] = f.coefficients[s.segment];
    v[c] = k[0][c] + k[1][c] * t + k[2][c] * t * t + k[3][c] * t * t * t;
  }
  // Blending the four parts separately does not keep unit length, so the quaternion is normalised
  // before the mob and the matrix use it.
  Quat q{v[3], v[4], v[5], v[6]};
  QuatNormalize(q);
  PlaceMob(s.mob, v, q);
  if (f.pole) {
    Mat3 m;
    QuatToMatrix3(m, q);
    for (int i = 0; i < 3; ++i) {
      // The light points are turned and moved with the ship but not multiplied by f.scale, so a
      // new scale needs new points too.
      const float* l = kShipLightPoints[i];
      // Row vectors: the local point times the rotation, then moved.
      const float at[3] = {l[0] * m[0] + l[1] * m[3] + l[2] * m[6] + v[0], l[0] * m[1] + l[1] * m[4] + l[2] * m[7] + v[1],
                           l[0] * m[2] + l[1] * m[5] + l[2] * m[8] + v[2]};
      N3D_SetSpritePosition(s.lights[i], at);
      // Lit for the first half of every segment, so the blinking follows segmentSeconds: 1.3
      // seconds on and 1.3 off on the short pole track, half that on the long one.
      if (t < 0.5f)
        N3D_ShowSprite(s.lights[i]);
      else
        N3D_HideSprite(s.lights[i]);
    }
  }
  s.t += gFrameTime / f.segmentSeconds;
  if (s.t > 1.0f) {
    // Keeps the remainder so that the speed stays even across a key: 0.98 plus 0.05 goes on at
    // 0.03 in the next segment. At most one segment is passed a frame.
    s.t -= 1.0f;
    s.segment = (s.segment + 1) % f.count;
  }
  return WaitFrame(p);
}

}  // namespace

void CityEnergyRayAngles() {
  for (int i = 0; i < 6; ++i) {
    gRaySine[i] = std::sin(kRays[i].stepDegrees * kDegrees);
    gRayCosine[i] = std::cos(kRays[i].stepDegrees * kDegrees);
  }
}

uint32_t CityEnergyRays(Process* p) {
  if (Stopping(p)) {
    gRays.initialised = false;
    return 0;
  }
  if (!gRays.initialised) {
    gRays.initialised = true;
    // Zero means the angles were not worked out yet, which holds because the first ray's step of 1
    // degree has a sine above zero.
    if (gRaySine[0] == 0.0f) CityEnergyRayAngles();
    SetTextureFolder("data\\models\\tracks\\theCity\\");
    N3D_TEXTURE* texture = LoadGameTexture("L_energy", nullptr);
    // The folder is a shared setting, so it is put back for the texture loads that follow.
    SetTextureFolder("data\\textures\\");
    for (int i = 0; i < 6; ++i) {
      gRays.sprites[i] = N3D_CreateSprite(kSpriteCylinder, 0);
      N3D_SetSpriteTexture(gRays.sprites[i], texture);
      N3D_SetSpriteSize(gRays.sprites[i], 5, 5);
      // Every start begins 15 units from its anchor along x; the rotation below keeps that
      // distance.
      gRays.offsets[i][0] = 15.0f;
      gRays.offsets[i][1] = 0.0f;
    }
  }
  // Switching between two red levels on odd and even drawn frames makes the rays flicker.
  const float red = (gDrawnFrameCounter & 1) ? 1.0f : 0.75f;
  for (int i = 0; i < 6; ++i) {
    const Ray& r = kRays[i];
    float* o = gRays.offsets[i];
    const float start[3] = {r.anchor[0] + o[0], r.anchor[1] + o[1], r.anchor[2]};
    N3D_SetSpritePosition(gRays.sprites[i], start);
    // The axis is taken from the moved start, so each ray keeps pointing at its fixed target while
    // its start circles.
    N3D_SetSpriteAxisXYZ(gRays.sprites[i], r.target[0] - start[0], r.target[1] - start[1], r.target[2] - start[2]);
    N3D_SetSpriteColourRGB(gRays.sprites[i], red, 1, 1);
    // Both old values are needed for both results, so they are copied before o[0] is overwritten.
    // From (15, 0), a step of 1 degree gives about (14.998, -0.262).
    const float x = o[0], y = o[1];
    o[0] = x * gRayCosine[i] + y * gRaySine[i];
    o[1] = y * gRayCosine[i] - x * gRaySine[i];
  }
  return WaitFrame(p);
}

uint32_t PoleSpinningDisks(Process* p) {
  if (Stopping(p)) {
    gDisks.initialised = false;
    gDisks.spin = 0.0f;
    return 0;
  }
  if (!gDisks.initialised) {
    gDisks.initialised = true;
    for (Mob*& mob : gDisks.mobs) mob = MobCreate(61, &gDisks.owner, nullptr);
    if (N3D_MESHNODE* mesh = SlotMesh(gDisks.mobs[0]); mesh && mesh->component) {
      N3D_COMPONENT* c = mesh->component;
      for (int r = 0; r < c->rangeCount; ++r) {
        N3D_TEXTURE* texture = c->textures ? c->textures[r] : nullptr;
        if (!texture || !TextureNameEndsWith(texture->name, "spikes.tga")) continue;
        // The flags are changed on a private copy, so other users of the same material keep their
        // look. The copy must replace the range's entry to be drawn with; when none can be made,
        // the range stays as it was.
        N3D_MATERIAL* own = N3D_MakeMaterialPrivate(c->materials[r]);
        if (!own) continue;
        c->materials[r] = own;
        own->flags |= kSeeThroughEffect;
        N3D_UpdateMaterial(own);
        // One see-through range is enough to mark the whole component as translucent.
        c->flags |= kComponentTranslucent;
      }
    }
  }
  // Counted per frame, so a full turn takes 1800 frames whatever their length, while the bobbing
  // below follows the race time.
  gDisks.spin += kDiskSpinStep;
  Quat q;
  QuatRotationZ(q, gDisks.spin);
  // A rise and fall of 4 units about every 5 seconds (2 pi / 1.26), the same for all three disks.
  const float b = 4.0f * std::sin(static_cast<float>(gRaceTime) * 1.26f);
  for (int i = 0; i < 3; ++i) {
    const float at[3] = {kDiskPlaces[i][0], kDiskPlaces[i][1], kDiskPlaces[i][2] + b};
    PlaceMob(gDisks.mobs[i], at, q);
  }
  return WaitFrame(p);
}

uint32_t PoleShipFlight(Process* p) { return Flight(p, 0); }
uint32_t PoleShipFlightLong(Process* p) { return Flight(p, 1); }
uint32_t MoonShipFlight(Process* p) { return Flight(p, 2); }

// The number must be 0 to 2, in the order short pole, long pole, moon; it is not checked. The same
// holds for FlightKeys.
const FlightState& GetFlightState(int flight) { return gFlightStates[flight]; }

// The pointers lead into the table itself, and either may be null if not wanted. Until the flight
// has run its first step, the converted positions and orientations are all zero.
int FlightKeys(int flight, const float (**positions)[3], const float (**orientations)[4]) {
  const FlightTable& f = gFlights[flight];
  if (positions) *positions = f.positions;
  if (orientations) *orientations = f.orientations;
  return f.count;
}
