/*
 * Runs the particle emitters: creates them in a fixed table, emits and ages their particles, and
 * draws them through one shared mesh with a material range per emitter. An emitter owns a ring of
 * particles, where ring is the next slot to write or, for a ribbon, the cross-section now being
 * laid. N3D_UpdateEmitters steps the emitters and then frees dying ones with no live particles, so
 * whatever changes alive must keep live in step. Drawing reads the rings and rewrites the mesh
 * from its start. Parent bodies and the ground are reached through gWorld, which has defaults
 * while no world is installed.
 */
#include "engine/particles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/material.h"
#include "engine/render_state.h"
#include "engine/sprites.h"
#include "engine/triangle_set.h"
#include "engine/viewport.h"
#include "math/random.h"
#include "platform/debug_output.h"

// A record is free when its kEmitterInUse flag is clear. Records are re-used, so a pointer kept
// after its emitter was freed may later name a different one.
N3D_EMITTER gEmitters[kEmitterCount];
// While 0, no emitter is created or drawn and N3D_StepParticle does nothing. Sprites are still
// drawn.
uint8_t gParticlesEnabled = 1;
// Before the tables are first cleared both windows are wide open.
N3D_DEPTHWINDOW gParticleWindow = {1.0f, 10000.0f};
N3D_DEPTHWINDOW gSpriteWindow = {1.0f, 10000.0f};

// Cosine and sine in steps of 11.25 degrees, 32 to the turn: entry 4 is 45 degrees and entry 8 is
// (0, 1).
const float kParticleSines[32][2] = {
    {1.0000000f, 0.0000000f},   {0.9807853f, 0.1950903f},   {0.9238795f, 0.3826834f},
    {0.8314696f, 0.5555702f},   {0.7071068f, 0.7071068f},   {0.5555702f, 0.8314696f},
    {0.3826834f, 0.9238795f},   {0.1950903f, 0.9807853f},   {0.0000000f, 1.0000000f},
    {-0.1950903f, 0.9807853f},  {-0.3826834f, 0.9238795f},  {-0.5555702f, 0.8314696f},
    {-0.7071068f, 0.7071068f},  {-0.8314696f, 0.5555702f},  {-0.9238795f, 0.3826834f},
    {-0.9807853f, 0.1950903f},  {-1.0000000f, 0.0000000f},  {-0.9807853f, -0.1950903f},
    {-0.9238795f, -0.3826834f}, {-0.8314696f, -0.5555702f}, {-0.7071068f, -0.7071068f},
    {-0.5555702f, -0.8314696f}, {-0.3826834f, -0.9238795f}, {-0.1950903f, -0.9807853f},
    {0.0000000f, -1.0000000f},  {0.1950903f, -0.9807853f},  {0.3826834f, -0.9238795f},
    {0.5555702f, -0.8314696f},  {0.7071068f, -0.7071068f},  {0.8314696f, -0.5555702f},
    {0.9238795f, -0.3826834f},  {0.9807853f, -0.1950903f},
};

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
// Ribbon cross-sections lie this far above the ground.
constexpr float kRibbonLift = 0.2f;
// A bouncing particle keeps this share of its falling speed.
constexpr float kBounceKeep = 0.8f;
// The streaks' motion correction: the camera's movement over one frame at 30
// frames a second.
constexpr float kStreakFrames = 30.0f;
// Render-state bits off while effects draw: fog and depth writes.
constexpr uint32_t kEffectStateOff = 0x1002;
constexpr float kNoGroundHeight = -500.0f;
// Pixel format whose textures carry their own alpha (4-4-4-4).
constexpr uint32_t kAlphaTextureFormat = 6;

int gEmittersUsed = 0;
// One past the highest record used since the tables were cleared. The update and draw loops stop
// here; freeing an emitter does not lower it.
int gEmitterHighWater = 0;
bool gTablesInitialised = false;
N3D_COMPONENT* gParticleMesh = nullptr;

// The camera of each viewport at its previous particle draw, for the
// streaks' motion correction; indexed by the viewport's pool slot.
struct PreviousView {
  // False until the viewport's first particle draw, which then takes the current camera as the
  // previous one.
  bool valid;
  float S[3], U[3], C[3];
};
PreviousView gPreviousViews[256];
PreviousView gPreviousOutsidePool;

// ---- the world service's defaults ----
void DefaultBodyCentre(const RigidBody*, float out[3]) { out[0] = out[1] = out[2] = 0.0f; }
void DefaultBodyToWorld(const RigidBody*, const float v[3], float out[3]) {
  // Emit passes the same array as input and output, so this copes with overlap, and an installed
  // bodyToWorld must do so too.
  std::memmove(out, v, 3 * sizeof(float));
}
void DefaultBodyVelocity(const RigidBody*, float out[3]) { out[0] = out[1] = out[2] = 0.0f; }
void DefaultBodyPointVelocity(const RigidBody*, const float*, float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
}
float DefaultGroundHeightAt(const float*) { return kNoGroundHeight; }
float DefaultGroundHeightNormalAt(const float*, float normal[3]) {
  normal[0] = normal[1] = 0.0f;
  normal[2] = 1.0f;
  return kNoGroundHeight;
}
constexpr N3D_PARTICLEWORLD kDefaultWorld = {
    DefaultBodyCentre,     DefaultBodyToWorld,    DefaultBodyVelocity,
    DefaultBodyPointVelocity, DefaultGroundHeightAt, DefaultGroundHeightNormalAt};
N3D_PARTICLEWORLD gWorld = kDefaultWorld;
// Whether a world is installed, and whether an emitter with a parent body
// has been stepped since the world went (said once in the log).
bool gWorldInstalled = false;
bool gMissingWorldLogged = false;

void NoteParentWithoutWorld() {
  if (gWorldInstalled || gMissingWorldLogged) return;
  gMissingWorldLogged = true;
  platform::DebugOutput(
      "The particles run without a world: emitters with a parent body stand at the origin, with no ground\n");
}

template <typename F>
void Keep(F& member, F given) {
  if (given) member = given;
}

// ---- small vector helpers on float[3] ----
void Set(float out[3], float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
void Copy(float out[3], const float in[3]) { std::memcpy(out, in, 3 * sizeof(float)); }
float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Cross(float out[3], const float a[3], const float b[3]) {
  // The results are held in locals first, so out may be the same array as a or b.
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  Set(out, x, y, z);
}
// A zero vector stays zero.
void Unit(float out[3], const float in[3]) {
  const float length = std::sqrt(Dot(in, in));
  const float k = length > 0.0f ? 1.0f / length : 0.0f;
  Set(out, in[0] * k, in[1] * k, in[2] * k);
}
// out = a + k b
void AddScaled(float out[3], const float a[3], float k, const float b[3]) {
  Set(out, a[0] + k * b[0], a[1] + k * b[1], a[2] + k * b[2]);
}
void Sub(float out[3], const float a[3], const float b[3]) {
  Set(out, a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// (random mod m) from the engine's cosmetic stream.
int Random(int m) { return int(RandB() % uint32_t(m)); }
// Steps of 0.01 from -1.00 to 0.99; 1.00 itself does not occur.
float RandomSigned() { return float(Random(200) - 100) / 100.0f; }

PreviousView& PreviousFor(N3D_VIEWPORT* viewport) {
  const int slot = gViewportPool.IndexOf(viewport);
  // Viewports without a slot in the table share one entry.
  return slot >= 0 && slot < 256 ? gPreviousViews[slot] : gPreviousOutsidePool;
}

// ---- the shared particle mesh, written every frame ----
struct MeshWriter {
  N3D_TRIANGLESET* set;
  int vertices = 0;
  int triangles = 0;

  // Emitters are admitted by what they can write at most; the mesh's own
  // bounds still hold should a drawing mode write more than that.
  void Vertex(const float p[3], const float colour[3], float u, float v) {
    if (vertices >= kParticleMeshVertices) return;
    // The colour goes into the three fields where a model's vertex has its normal.
    set->vertices[vertices++] = {p[0], p[1], p[2], colour[0], colour[1], colour[2], u, v};
  }
  void Triangle(int a, int b, int c) {
    // Corners are checked against the mesh's capacity, not the vertices written so far, because
    // DrawRibbon names the next cross-section's vertices before it writes them.
    if (triangles >= kParticleMeshTriangles || std::max({a, b, c}) >= kParticleMeshVertices) return;
    set->triangles[triangles++] = {{uint16_t(a), uint16_t(b), uint16_t(c)}, {0, 0, 0}};
  }
  // A quad Q1..Q4 with the two triangles (Q1, Q2, Q3), (Q1, Q3, Q4).
  void Quad(const float q[4][3], const float c12[3], const float c34[3], const float u[4],
            const float v[4]) {
    // Taken before the four vertices advance the count, so the triangles refer to this quad's own
    // corners.
    const int first = vertices;
    Vertex(q[0], c12, u[0], v[0]);
    Vertex(q[1], c12, u[1], v[1]);
    Vertex(q[2], c34, u[2], v[2]);
    Vertex(q[3], c34, u[3], v[3]);
    Triangle(first, first + 1, first + 2);
    Triangle(first, first + 2, first + 3);
  }
};

const float kQuadU[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// The v coordinates of a particle's quad: a frame of the texture strip by
// its age, or the whole texture.
void StripV(const N3D_EMITTER& e, float age, float v[4]) {
  if (e.frameCount == 0) {
    v[0] = 0.0f, v[1] = 1.0f, v[2] = 1.0f, v[3] = 0.0f;
    return;
  }
  // The last frame is held once the strip has run out. With 4 frames at 10 a second, age 0.25
  // gives frame 2 and v from 0.5 to 0.75; age 0.9 would be frame 9 and is held at frame 3, v from
  // 0.75 to 1.
  const float n = float(e.frameCount);
  const double frames = double(age) * double(e.frameRate);
  double f = frames >= 0.0 ? std::floor(frames) : 0.0;  // not a number: 0
  if (!(f < double(e.frameCount - 1))) f = double(e.frameCount - 1);
  const float ff = float(f);
  v[0] = ff / n, v[1] = (ff + 1.0f) / n, v[2] = (ff + 1.0f) / n, v[3] = ff / n;
}

void ParticleColour(const N3D_EMITTER& e, const N3D_PARTICLE& p, float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = e.colour[k] + e.colourRate[k] * p.age;
}

float ParticleSize(const N3D_EMITTER& e, const N3D_PARTICLE& p) {
  return e.size + e.growth * p.age;
}

bool InWindow(const N3D_EFFECTVIEW& view, const float p[3], const N3D_DEPTHWINDOW& window) {
  float r[3];
  Sub(r, p, view.C);
  // Depth along the view direction, not distance: a particle far off to the side can still have a
  // small depth. Both ends of the window are included.
  const float depth = Dot(view.F, r);
  return depth >= window.nearest && depth <= window.farthest;
}

// The spin's sine-table entry of a particle: (co, si), the size turned.
void SpinPair(const N3D_EMITTER& e, const N3D_PARTICLE& p, float size, float* co, float* si,
              float* cosine) {
  // With both values equal to size, DrawSquares puts the corners at plus and minus size along S
  // and U, an upright square of side 2 * size.
  if (e.spin == 0.0f) {
    *co = *si = size;
    *cosine = 1.0f;
    return;
  }
  // The age is turned into table entries, and the random phase varies both the starting angle and
  // the rate, so particles of one emitter do not turn together. Spin of one turn a second, age 0.5
  // and phase 0.5 give 16 * 0.5 + 16 = 24, the entry (0, -1).
  const double turns = double(p.age) * e.spin * 32.0 / kTwoPi;
  const int k = N3D_SineIndex(turns * p.phase + p.phase * 32.0);
  *cosine = kParticleSines[k][0];
  *co = size * kParticleSines[k][0];
  *si = size * kParticleSines[k][1];
}

void DrawSquares(const N3D_EMITTER& e, const N3D_EFFECTVIEW& view, MeshWriter& mesh) {
  // Starts at ring and walks backwards: with capacity 4 and ring 1 the slots are 1, 0, 3, 2.
  // Adding capacity - 1 in place of subtracting 1 keeps the remainder from going negative.
  for (int n = 0, i = e.ring; n < e.capacity; ++n, i = (i + e.capacity - 1) % e.capacity) {
    const N3D_PARTICLE& p = e.particles[i];
    if (!p.alive || !InWindow(view, p.position, gParticleWindow)) continue;
    const float size = ParticleSize(e, p);
    float co, si, cosine;
    SpinPair(e, p, size, &co, &si, &cosine);
    float q[4][3];
    for (int k = 0; k < 3; ++k) {
      q[0][k] = p.position[k] + co * view.S[k] + si * view.U[k];
      q[1][k] = p.position[k] - si * view.S[k] + co * view.U[k];
      q[2][k] = p.position[k] - co * view.S[k] - si * view.U[k];
      q[3][k] = p.position[k] + si * view.S[k] - co * view.U[k];
    }
    float colour[3], v[4];
    ParticleColour(e, p, colour);
    StripV(e, p.age, v);
    mesh.Quad(q, colour, colour, kQuadU, v);
  }
}

void DrawChips(const N3D_EMITTER& e, const N3D_EFFECTVIEW& view, MeshWriter& mesh) {
  static const float kChipU[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  static const float kChipV[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  for (int n = 0, i = e.ring; n < e.capacity; ++n, i = (i + e.capacity - 1) % e.capacity) {
    const N3D_PARTICLE& p = e.particles[i];
    if (!p.alive || !InWindow(view, p.position, gParticleWindow)) continue;
    const N3D_VELOCITYFRAME& f = e.velocityFrames[i];
    const float size = ParticleSize(e, p);
    float co, si, cosine;
    SpinPair(e, p, size, &co, &si, &cosine);
    float q[4][3];
    for (int k = 0; k < 3; ++k) {
      const float* d = f.direction;
      const float* t = f.third;
      // The first two corners shift by -size along side and the last two by +size, which tilts the
      // quad out of the plane of direction and third. These axes were fixed when the particle was
      // emitted.
      q[0][k] = p.position[k] + co * d[k] + si * t[k] - size * f.side[k];
      q[1][k] = p.position[k] - si * d[k] + co * t[k] - size * f.side[k];
      q[2][k] = p.position[k] - co * d[k] - si * t[k] + size * f.side[k];
      q[3][k] = p.position[k] + si * d[k] - co * t[k] + size * f.side[k];
    }
    // Chips catch the light as they tumble: brighter face on.
    const float g = 0.6f + 0.4f * cosine;
    // The cosine runs from -1 to 1, so g runs from 0.2 to 1.0. The emitter's own colour and
    // texture strip play no part for chips.
    const float colour[3] = {g, g, 0.8f * g};
    mesh.Quad(q, colour, colour, kChipU, kChipV);
  }
}

void DrawTrails(const N3D_EMITTER& e, const N3D_EFFECTVIEW& view, MeshWriter& mesh) {
  // Consecutive particles from the oldest (the ring index) on; the newest is
  // never joined to the oldest.
  for (int n = 0, i = e.ring; n < e.capacity - 1; ++n, i = (i + 1) % e.capacity) {
    const int next = (i + 1) % e.capacity;
    const N3D_PARTICLE& p = e.particles[i];
    const N3D_PARTICLE& pn = e.particles[next];
    // openEnd marks the last particle of a burst, so no quad bridges the gap to the next burst.
    if (!p.alive || !pn.alive || p.openEnd) continue;
    float r[3], along[3], w[3], h[3];
    Sub(r, p.position, view.C);
    Sub(along, p.position, pn.position);
    // w is square to both the line of sight and the segment and gives the quad its width, so it
    // faces the camera. h is the segment's direction as seen across the line of sight; it carries
    // the quad past both particles by size, so neighbouring quads overlap. A segment seen end on
    // leaves both vectors zero and the quad without area.
    Cross(w, r, along);
    Unit(w, w);
    Cross(h, w, r);
    Unit(h, h);
    const float size = ParticleSize(e, p);
    float q[4][3];
    for (int k = 0; k < 3; ++k) {
      q[0][k] = p.position[k] + size * w[k] + size * h[k];
      q[1][k] = p.position[k] - size * w[k] + size * h[k];
      q[2][k] = pn.position[k] - size * w[k] - size * h[k];
      q[3][k] = pn.position[k] + size * w[k] - size * h[k];
    }
    float c12[3], c34[3], v[4];
    ParticleColour(e, p, c12);
    ParticleColour(e, pn, c34);
    StripV(e, p.age, v);
    mesh.Quad(q, c12, c34, kQuadU, v);
  }
}

void DrawStreaks(const N3D_EMITTER& e, const N3D_EFFECTVIEW& view, const PreviousView& before,
                 MeshWriter& mesh) {
  // For a small turn these are about the angles, in radians, by which the view has swung along the
  // old S and U since the last draw. A swing of 0.01 moves a point at depth 50 by about 0.5 in a
  // frame, or 15 a second at kStreakFrames.
  const float alpha = Dot(view.F, before.S);
  const float beta = Dot(view.F, before.U);
  float moved[3];
  Sub(moved, view.C, before.C);
  for (int i = 0; i < e.capacity; ++i) {
    const N3D_PARTICLE& particle = e.particles[i];
    if (!particle.alive) continue;
    // A swirling particle is drawn at its point on the spiral, with that point's velocity;
    // position holds only the axis it circles.
    const float* p = e.swirlFrames ? e.swirlFrames[i].point : particle.position;
    const float* vel = e.swirlFrames ? e.swirlFrames[i].velocity : particle.velocity;
    if (!InWindow(view, p, gParticleWindow)) continue;
    float r[3];
    Sub(r, p, view.C);
    const float z = Dot(view.F, r);
    // The streak follows the particle's motion on the screen: its own
    // velocity less the camera's movement and turn since the last draw.
    float s[3];
    for (int k = 0; k < 3; ++k)
      s[k] = e.stretch * (vel[k] - kStreakFrames * moved[k] -
                          kStreakFrames * z * (alpha * view.S[k] + beta * view.U[k]));
    float w[3], h[3];
    // Same construction as in DrawTrails, with s as the segment: the quad reaches from size behind
    // the particle to size beyond p + s.
    Cross(w, r, s);
    Unit(w, w);
    Cross(h, w, r);
    Unit(h, h);
    const float size = ParticleSize(e, particle);
    float q[4][3];
    for (int k = 0; k < 3; ++k) {
      q[0][k] = p[k] + s[k] + size * w[k] + size * h[k];
      q[1][k] = p[k] + s[k] - size * w[k] + size * h[k];
      q[2][k] = p[k] - size * w[k] - size * h[k];
      q[3][k] = p[k] + size * w[k] - size * h[k];
    }
    float colour[3], v[4];
    ParticleColour(e, particle, colour);
    const float ss = Dot(s, view.S), su = Dot(s, view.U);
    const float length2 = ss * ss + su * su;
    // Only the part of the streak across the view counts. One longer than maxStreak is dimmed, not
    // shortened: at maximum 1 and length 4 it keeps a quarter of its colour.
    if (length2 > e.maxStreak * e.maxStreak) {
      const float dim = e.maxStreak / std::sqrt(length2);
      for (float& c : colour) c *= dim;
    }
    StripV(e, particle.age, v);
    mesh.Quad(q, colour, colour, kQuadU, v);
  }
}

void DrawRibbon(const N3D_EMITTER& e, MeshWriter& mesh) {
  for (int k = 0; k < e.capacity; ++k) {
    // Begins one past ring, the oldest cross-section, and ends at ring, the current one.
    const int i = (e.ring + 1 + k) % e.capacity;
    const N3D_PARTICLE& p = e.particles[i];
    if (!p.alive) continue;
    const N3D_PARTICLE& before = e.particles[(i + e.capacity - 1) % e.capacity];
    const bool joined = !p.openEnd && !before.openEnd;
    // u alternates between the two sides of the texture from one cross-section to the next. Joined
    // sections use 0.75 and 0.25, while sections at an end or a break use the outer edges, 1 and
    // 0.
    const float u = (k % 2 == 0) ? (joined ? 0.75f : 1.0f) : (joined ? 0.25f : 0.0f);
    float colour[3];
    ParticleColour(e, p, colour);
    const int n = mesh.vertices;
    // A ribbon keeps its two edge points in position and velocity, as StepRibbon stores them;
    // velocity is no speed here.
    mesh.Vertex(p.position, colour, u, 1.0f);
    mesh.Vertex(p.velocity, colour, u, 0.0f);
    // The successor's vertices come next in the walk; the last slot of the
    // walk (the current cross-section) has no successor in it.
    const N3D_PARTICLE& next = e.particles[(i + 1) % e.capacity];
    if (!p.openEnd && next.alive && k + 1 < e.capacity) {
      mesh.Triangle(n, n + 1, n + 2);
      mesh.Triangle(n + 1, n + 2, n + 3);
    }
  }
}

// ---- emitter records ----
N3D_EMITTER* FreeRecord() {
  if (gEmittersUsed >= kEmitterCount) return nullptr;
  for (N3D_EMITTER& e : gEmitters)
    if (!(e.flags & kEmitterInUse)) return &e;
  return nullptr;
}

// Called last, once creation can no longer fail, so a failed creation has only its record to clear
// and no count to undo.
void Claim(N3D_EMITTER* e) {
  ++gEmittersUsed;
  const int index = int(e - gEmitters) + 1;
  if (index > gEmitterHighWater) gEmitterHighWater = index;
}

bool CapacityFits(int32_t capacity) {
  // Ring indices are remainders by the capacity, so a capacity of zero must never reach an
  // emitter.
  if (capacity >= 1 && capacity <= kMaxEmitterCapacity) return true;
  char line[64];
  std::snprintf(line, sizeof line, "Emitter refused: a ring of %d particles\n", int(capacity));
  platform::DebugOutput(line);
  return false;
}

// The record zeroed and its arrays and material let go.
void FreeEmitter(N3D_EMITTER* e) {
  delete[] e->particles;
  delete[] e->swirlFrames;
  delete[] e->velocityFrames;
  if (e->material) N3D_ReleaseMaterial(e->material, false);
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  --gEmittersUsed;
}

N3D_MATERIAL MaterialTemplate() {
  N3D_MATERIAL templ = {};
  templ.diffuse[0] = templ.diffuse[1] = templ.diffuse[2] = 1.0f;
  templ.shadingMode = 3;
  return templ;
}

// The material flags of the blend row that N3D_SetEmitterFlags applies:
// those cleared and those set.
struct BlendRewrite {
  uint32_t clear, set;
};
// The first matching test wins when several blend bits are given. The last row covers the
// remaining blend bit and sets 0x101, as N3D_BlendMaterialFlags does for kEmitterBlend2000.
BlendRewrite RewriteFor(uint32_t flags) {
  if (flags & kEmitterBlendScreen) return {0x80000 | 0x100 | 0x40000 | 0x80, 0x80001};
  if (flags & kEmitterBlendAdditive) return {0x80000 | 0x100 | 0x40000, 0x81};
  if (flags & kEmitterBlendModulate) return {0x80000 | 0x80 | 0x100, 0x40001};
  if (flags & kEmitterBlendPlain) return {0x80000 | 0x80 | 0x100 | 0x40000, 0x1};
  return {0x80000 | 0x80 | 0x40000, 0x101};
}

void ClearPreviousViews() {
  std::memset(gPreviousViews, 0, sizeof gPreviousViews);
  gPreviousOutsidePool = {};
}

// Whether the interval counts the accumulator down: above 0 and not too
// small for it.
bool IntervalCounts(const N3D_EMITTER& e) {
  // The second test is false when the subtraction is lost in rounding: a float accumulator of 1
  // less an interval of 1e-9 is still 1, and a loop counting down by it would not end.
  return e.interval > 0.0f && e.accumulator - e.interval < e.accumulator;
}

void Emit(N3D_EMITTER* e, float dt) {
  const int slot = e->ring;
  N3D_PARTICLE& p = e->particles[slot];
  // A full ring overwrites its oldest particle, which is already counted in live.
  if (!p.alive) ++e->live;
  p.alive = 1;
  p.openEnd = 0;
  // The accumulator has already been reduced by the interval, so particles of one step get
  // different ages: interval 0.25 and accumulator 0.6 give 0.35, then 0.1.
  p.age = e->accumulator;
  p.phase = float(Random(1000)) / 1000.0f;

  float v[3];
  if (e->flags & kEmitterDrawChips) {
    // Chips use velocity[0] alone, as a speed. The z share is never negative before scaling, so
    // with a positive speed chips fly level or upward, and the factor 1.5 throws them higher.
    float r[3] = {RandomSigned(), 0.0f, 0.0f};
    r[1] = RandomSigned();
    r[2] = float(Random(100)) / 100.0f;
    Unit(r, r);
    r[2] *= 1.5f;
    Set(v, e->velocity[0] * r[0], e->velocity[0] * r[1], e->velocity[0] * r[2]);
  } else if (e->flags & kEmitterRandomProjected) {
    float r[3];
    r[0] = RandomSigned();
    r[1] = RandomSigned();
    r[2] = RandomSigned();
    // The sign of r cancels out, so the result never points against the emitter's velocity.
    // Velocity (0, 0, 10) with r = (0.5, 0, 0.5) gives along = 5 and v = (2.5, 0, 2.5).
    const float along = Dot(r, e->velocity);
    Set(v, along * r[0], along * r[1], along * r[2]);
  } else if (e->flags & kEmitterRandomScaled) {
    for (int k = 0; k < 3; ++k) v[k] = e->velocity[k] * RandomSigned();
  } else {
    Copy(v, e->velocity);
  }
  if (e->parent) {
    // Must come before the parent's velocity is added, which would otherwise be turned as well.
    if (e->flags & kEmitterVelocityInParentFrame) gWorld.bodyToWorld(e->parent, v, v);
    if (e->flags & kEmitterAddParentVelocity) {
      float pv[3];
      gWorld.bodyVelocity(e->parent, pv);
      AddScaled(v, v, 1.0f, pv);
    }
  }
  Copy(p.velocity, v);

  if (e->velocityFrames) {
    N3D_VELOCITYFRAME& f = e->velocityFrames[slot];
    static const float kX[3] = {1.0f, 0.0f, 0.0f};
    Unit(f.direction, v);
    Cross(f.side, f.direction, kX);
    Cross(f.third, f.side, f.direction);
  }

  // With a parent, the offset takes precedence over the fixed position; the parent's centre is
  // used when neither flag applies.
  if (e->parent && (e->flags & kEmitterFromOffset)) {
    float turned[3], centre[3];
    gWorld.bodyToWorld(e->parent, e->offset, turned);
    gWorld.bodyCentre(e->parent, centre);
    AddScaled(p.position, centre, 1.0f, turned);
  } else if (e->flags & kEmitterFromPosition) {
    Copy(p.position, e->position);
  } else if (e->parent) {
    gWorld.bodyCentre(e->parent, p.position);
  }
  if (e->parent && (e->flags & kEmitterBackAlongParent)) {
    float pv[3];
    gWorld.bodyVelocity(e->parent, pv);
    // Moves the start back to where the parent was when the particle was due, which spaces
    // particles evenly along its path: at speed 20 with 0.1 seconds left over, 2 units back.
    AddScaled(p.position, p.position, -e->accumulator, pv);
  }

  if (e->swirlFrames) {
    N3D_SWIRLFRAME& s = e->swirlFrames[slot];
    static const float kX[3] = {1.0f, 0.0f, 0.0f};
    float d[3];
    Unit(d, v);
    // a and b are unit vectors square to the direction of travel and to each other; the particle
    // circles in their plane.
    Cross(s.a, d, kX);
    Unit(s.a, s.a);
    Cross(s.b, s.a, d);
    // The entry N3D_StepParticle would give for zero turns, so the spiral starts from the
    // particle's own phase.
    const int k = N3D_SineIndex(double(p.phase) * 32.0);
    for (int j = 0; j < 3; ++j)
      s.point[j] = p.position[j] + e->swirlRadius * (kParticleSines[k][0] * s.a[j] +
                                                     kParticleSines[k][1] * s.b[j]);
    Set(s.velocity, 0.0f, 0.0f, 0.0f);
  }

  if (e->copies > 1) {
    // Each copy starts from the one before and is stepped by dt once more, so 3 copies stand at 0,
    // 1 and 2 extra steps along the path. If a copy has already expired, the next is counted and
    // expired again by its own step, which keeps live right.
    for (int c = 1; c < e->copies; ++c) {
      const int from = e->ring;
      const int to = (from + 1) % e->capacity;
      if (!e->particles[to].alive) ++e->live;
      e->particles[to] = e->particles[from];
      if (e->swirlFrames) e->swirlFrames[to] = e->swirlFrames[from];
      if (e->velocityFrames) e->velocityFrames[to] = e->velocityFrames[from];
      e->ring = to;
      N3D_StepParticle(e, to, dt);
    }
    // Ends the burst here for DrawTrails.
    e->particles[e->ring].openEnd = 1;
  }
  e->ring = (e->ring + 1) % e->capacity;
}

void StepRibbon(N3D_EMITTER* e, float dt) {
  // At most one new cross-section is laid per step; time left over stays in the accumulator for
  // later steps.
  if (e->interval < e->accumulator) {
    e->accumulator -= e->interval;
    N3D_PARTICLE& current = e->particles[e->ring];
    // After a break the old section keeps its open end, so it is not joined to the new one.
    if (!current.breakHere) current.openEnd = 0;
    e->ring = (e->ring + 1) % e->capacity;
    e->particles[e->ring].openEnd = 1;
    e->particles[e->ring].breakHere = 0;
  }
  N3D_PARTICLE& p = e->particles[e->ring];
  // The current section is laid afresh each step until its interval has passed, so the end of the
  // ribbon stays with the body. A section marked breakHere stays where it was when the emitter was
  // paused.
  if (e->parent && e->active && !p.breakHere) {
    float q[3], turned[3], centre[3], n[3], v[3], side[3];
    gWorld.bodyToWorld(e->parent, e->offset, turned);
    gWorld.bodyCentre(e->parent, centre);
    AddScaled(q, centre, 1.0f, turned);
    // The height of the offset point is replaced by the ground's, so the ribbon follows the ground
    // and not the body's height.
    q[2] = gWorld.groundHeightNormalAt(q, n) + kRibbonLift;
    gWorld.bodyPointVelocity(e->parent, q, v);
    // side lies across the motion, along the ground. The edges at plus and minus size make a
    // ribbon 2 * size wide; a point at rest gives a zero side and no width.
    Cross(side, n, v);
    Unit(side, side);
    AddScaled(p.position, q, -e->size, side);
    AddScaled(p.velocity, q, e->size, side);
    if (!p.alive) ++e->live;
    p.alive = 1;
    p.age = e->accumulator;
    p.phase = float(Random(1000)) / 1000.0f;
  }
  for (int i = 0; i < e->capacity; ++i) {
    N3D_PARTICLE& particle = e->particles[i];
    if (!particle.alive) continue;
    // Ribbons are aged here and must not go through N3D_StepParticle, which would move position by
    // velocity, here the other edge point.
    particle.age += dt;
    if (particle.age > e->lifetime) {
      particle.alive = 0;
      --e->live;
    }
  }
}

}  // namespace

int N3D_SineIndex(double count) {
  if (!std::isfinite(count)) return 0;
  // The remainder is taken in double because a large count would not fit an int. 35.7 gives 3, and
  // -1 wraps to 31.
  double k = std::fmod(std::trunc(count), 32.0);
  if (k < 0.0) k += 32.0;
  return int(k) & 31;
}

void N3D_SetParticleWorld(const N3D_PARTICLEWORLD* world) {
  if (!world) {
    gWorld = kDefaultWorld;
    gWorldInstalled = false;
    return;
  }
  gWorldInstalled = true;
  gMissingWorldLogged = false;
  // A null entry leaves the function already in place, which may come from an earlier world; pass
  // a null world first to start again from the defaults.
  Keep(gWorld.bodyCentre, world->bodyCentre);
  Keep(gWorld.bodyToWorld, world->bodyToWorld);
  Keep(gWorld.bodyVelocity, world->bodyVelocity);
  Keep(gWorld.bodyPointVelocity, world->bodyPointVelocity);
  Keep(gWorld.groundHeightAt, world->groundHeightAt);
  Keep(gWorld.groundHeightNormalAt, world->groundHeightNormalAt);
}

bool N3D_HasParticleWorld() { return gWorldInstalled; }

uint32_t N3D_DeviceBlendBit(bool ribbon) {
  // Before the device is initialised there are no capabilities to ask, and the first choice is
  // returned as if supported.
  const N3D_DEVICECAPS* caps = N3D_IsDeviceInitialised() ? N3D_GetDeviceCaps() : nullptr;
  if (ribbon) return !caps || caps->Has(1, N3D_CAP1_400, true) ? kEmitterBlendModulate
                                                                : kEmitterBlendPlain;
  if (!caps || caps->Has(1, N3D_CAP1_100, true)) return kEmitterBlendAdditive;
  if (caps->Has(1, N3D_CAP1_800, true)) return kEmitterBlendScreen;
  return kEmitterBlendPlain;
}

uint32_t N3D_GetEmitterTypeFlags(uint32_t type, const uint32_t* blend) {
  uint32_t flags;
  switch (type) {
    case 0: flags = kEmitterDrawSquares | kEmitterTypeMarkA; break;
    case 1: flags = kEmitterDrawTrails | kEmitterTypeMarkA; break;
    case 2: flags = kEmitterRibbon | kEmitterTypeMarkB; break;
    case 3: flags = kEmitterDrawTrails | kEmitterTypeMarkA | kEmitterRandomProjected; break;
    // An unknown type gets no draw or blend bits, even when blend is given; it shows nothing until
    // a draw bit is set by other means.
    default: return 0;
  }
  return flags | (blend ? *blend : N3D_DeviceBlendBit(type == 2));
}

uint32_t N3D_BlendMaterialFlags(uint32_t emitterFlags) {
  // The order decides when several bits are set: modulate and additive together give 0x40001.
  if (emitterFlags & kEmitterBlend2000) return 0x101;
  if (emitterFlags & kEmitterBlendModulate) return 0x40001;
  if (emitterFlags & kEmitterBlendScreen) return 0x80001;
  if (emitterFlags & kEmitterBlendAdditive) return 0x81;
  if (emitterFlags & kEmitterBlendPlain) return 0x1;
  return 0;
}

N3D_EMITTER* N3D_CreateEmitter(uint32_t type, int32_t capacity, const uint32_t* blend) {
  N3D_BuildParticleMesh();
  if (!gParticlesEnabled || !CapacityFits(capacity)) return nullptr;
  N3D_EMITTER* e = FreeRecord();
  if (!e) return nullptr;
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  e->type = type;
  e->capacity = capacity;
  e->active = 1;
  // lifetime is left at 0, so particles expire at their first step until N3D_SetEmitterLifetime is
  // called.
  e->interval = 1.0f;
  e->size = 1.0f;
  Set(e->colour, 1.0f, 1.0f, 1.0f);
  e->stretch = 0.1f;
  e->maxStreak = 1.0f;
  e->flags = kEmitterInUse | N3D_GetEmitterTypeFlags(type, blend);
  N3D_MATERIAL templ = MaterialTemplate();
  templ.flags = N3D_BlendMaterialFlags(e->flags) | kEffectMaterialFlags;
  if (!N3D_CreateMaterial(&e->material, &templ, true)) {
    // Clears kEmitterInUse again, or the record would be lost to later emitters.
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    return nullptr;
  }
  e->particles = new N3D_PARTICLE[capacity]();
  Claim(e);
  return e;
}

void N3D_CreateEmitterFromRecord(N3D_EMITTER** out, N3D_EMITTER record, const uint32_t* blend) {
  *out = nullptr;
  if (!gParticlesEnabled || !CapacityFits(record.capacity)) return;
  N3D_EMITTER* e = FreeRecord();
  if (!e) return;
  *e = record;
  e->flags |= kEmitterInUse | N3D_GetEmitterTypeFlags(record.type, blend);
  // The new arrays start with no particle alive, whatever count the record carried.
  e->live = 0;
  // Brings the index into the ring even from a negative value: at capacity 8, -1 becomes 7 and 10
  // becomes 2.
  e->ring = ((record.ring % record.capacity) + record.capacity) % record.capacity;
  e->parent = record.parent;
  // The caller's arrays stay the caller's: the copy gets its own.
  e->particles = new N3D_PARTICLE[record.capacity]();
  e->swirlFrames = record.swirlFrames ? new N3D_SWIRLFRAME[record.capacity]() : nullptr;
  e->velocityFrames = (record.velocityFrames || (e->flags & kEmitterDrawChips))
                          ? new N3D_VELOCITYFRAME[record.capacity]()
                          : nullptr;
  N3D_MATERIAL templ = MaterialTemplate();
  templ.transparency = record.transparency;
  if (record.transparency != 0.0f) templ.flags = 0x21;
  if (record.texture) {
    templ.shadingMode = 9;
    // A translucent 0x21 becomes 0x11 here: the bit 0x20 is exchanged for 0x10, which also keeps
    // the emitter's blend bits out below.
    if (record.texture->format == kAlphaTextureFormat) templ.flags = (templ.flags & ~0x20u) | 0x11;
  }
  templ.flags |= kEffectMaterialFlags;
  if (!(templ.flags & 0x10)) templ.flags |= N3D_BlendMaterialFlags(e->flags);
  // The pointer copied from the record belongs to the caller's material, so it is dropped before a
  // new one is made.
  e->material = nullptr;
  if (!N3D_CreateMaterial(&e->material, &templ, true)) {
    delete[] e->particles;
    delete[] e->swirlFrames;
    delete[] e->velocityFrames;
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    return;
  }
  Claim(e);
  *out = e;
}

void N3D_StopEmitter(N3D_EMITTER* e) {
  if (!e) return;
  e->active = 0;
  // The parent is let go at once, so its body may be deleted straight after this call. Particles
  // already out live on until they expire.
  e->parent = nullptr;
  e->dying = 1;
}

void N3D_RetireEmitter(N3D_EMITTER* e) {
  if (!e) return;
  e->active = 0;
  // Unlike N3D_StopEmitter this keeps the parent until the next step, so a burst still waiting in
  // the accumulator can leave from the body.
  e->dying = 1;
}

void N3D_PauseEmitter(N3D_EMITTER* e) {
  // Live particles go on ageing, and without dying set the emitter is not freed when they are
  // gone.
  if (e) e->active = 0;
}

void N3D_DisableEmitter(N3D_EMITTER* e) {
  if (e) e->active = 0;
}

void N3D_StartEmitter(N3D_EMITTER* e) {
  if (!e) return;
  // Tested before active is set, so starting a running ribbon does not break it. On a paused one
  // the mark leaves a gap between the old stretch and the new.
  if (!e->active && e->type == 2 && e->particles) e->particles[e->ring].breakHere = 1;
  e->active = 1;
}

void N3D_SetEmitterParent(N3D_EMITTER* e, RigidBody* body) {
  // The body is read at later steps, so clear or replace the pointer before the body is deleted.
  if (e) e->parent = body;
}

void N3D_SetEmitterTexture(N3D_EMITTER* e, N3D_TEXTURE* texture) {
  if (!e) return;
  e->texture = texture;
  if (!e->material) return;
  e->material->shadingMode = texture ? 9 : 3;
  // Replaces the whole flag word, blend bits included. A later texture of another format does not
  // bring the old flags back.
  if (texture && texture->format == kAlphaTextureFormat) e->material->flags = 0x13;
  N3D_UpdateMaterial(e->material);
}

void N3D_SetEmitterPosition(N3D_EMITTER* e, const float position[3]) {
  if (!e) return;
  Copy(e->position, position);
  e->flags = (e->flags & ~kEmitterFromOffset) | kEmitterFromPosition;
}

void N3D_MoveEmitter(N3D_EMITTER* e, const float position[3]) {
  // Leaves the source flags alone, so it matters only to an emitter that already starts from its
  // position.
  if (e) Copy(e->position, position);
}

void N3D_SetEmitterOffset(N3D_EMITTER* e, const float offset[3]) {
  if (!e) return;
  Copy(e->offset, offset);
  e->flags = (e->flags & ~kEmitterFromPosition) | kEmitterFromOffset;
}

void N3D_SetEmitterOffsetXYZ(N3D_EMITTER* e, float x, float y, float z) {
  const float offset[3] = {x, y, z};
  N3D_SetEmitterOffset(e, offset);
}

void N3D_SetEmitterVelocity(N3D_EMITTER* e, const float velocity[3]) {
  if (e) Copy(e->velocity, velocity);
}

void N3D_SetEmitterInterval(N3D_EMITTER* e, float seconds) {
  if (e) e->interval = seconds;
}

void N3D_SetEmitterPhase(N3D_EMITTER* e, float seconds) {
  // A value above the interval makes the next step emit at once, even while paused: 0.6 with an
  // interval of 0.25 gives two particles.
  if (e) e->accumulator = seconds;
}

void N3D_SetEmitterLifetime(N3D_EMITTER* e, float seconds) {
  if (e) e->lifetime = seconds;
}

void N3D_SetEmitterSize(N3D_EMITTER* e, float size, float growth) {
  if (!e) return;
  e->size = size;
  e->growth = growth;
}

void N3D_SetEmitterColour(N3D_EMITTER* e, float r, float g, float b) {
  if (e) Set(e->colour, r, g, b);
}

void N3D_SetEmitterColourRate(N3D_EMITTER* e, float dr, float dg, float db) {
  if (e) Set(e->colourRate, dr, dg, db);
}

void N3D_SetEmitterFadeOut(N3D_EMITTER* e) {
  if (!e) return;
  if (!(e->lifetime > 0.0f)) {
    Set(e->colourRate, 0.0f, 0.0f, 0.0f);
    return;
  }
  // Call after colour and lifetime are set, since the rate is worked out from both: colour 1 over
  // 2 seconds gives -0.5 a second, reaching 0 as the particle expires.
  for (int k = 0; k < 3; ++k) e->colourRate[k] = -e->colour[k] / e->lifetime;
}

void N3D_SetEmitterSpin(N3D_EMITTER* e, float radiansPerSecond) {
  if (e) e->spin = radiansPerSecond;
}

void N3D_SetEmitterDrag(N3D_EMITTER* e, float k) {
  if (e) e->drag = k;
}

void N3D_SetEmitterGravity(N3D_EMITTER* e, float x, float y, float z) {
  if (e) Set(e->gravity, x, y, z);
}

void N3D_SetEmitterStretch(N3D_EMITTER* e, float factor, float maximum) {
  if (!e) return;
  // The factor is in seconds of motion: a particle crossing the view at 20 units a second with 0.1
  // leaves a streak of 2.
  e->stretch = factor;
  e->maxStreak = maximum;
}

void N3D_SetEmitterSwirl(N3D_EMITTER* e, float radius, float growth) {
  // A zero radius changes nothing; it does not end a swirl already set.
  if (!e || radius == 0.0f) return;
  if (!e->swirlFrames) e->swirlFrames = new N3D_SWIRLFRAME[e->capacity]();
  e->swirlRadius = radius;
  e->swirlGrowth = growth;
}

void N3D_SetEmitterFlags(N3D_EMITTER* e, uint32_t flags) {
  if (!e) return;
  // The bits of a group exclude each other, so naming one clears the rest of its group. Bits
  // outside these groups can only be added by this call.
  for (uint32_t group : {kEmitterRandomGroup, kEmitterSourceGroup, kEmitterDrawGroup})
    if (flags & group) e->flags &= ~group;
  if (flags & kEmitterBlendGroup) {
    e->flags &= ~kEmitterBlendGroup;
    if (e->material) {
      const BlendRewrite row = RewriteFor(flags);
      e->material->flags = (e->material->flags & ~row.clear) | row.set;
      N3D_UpdateMaterial(e->material);
    }
  }
  // DrawChips needs a direction frame per particle, so the array is made when the flag first
  // arrives.
  if ((flags & kEmitterDrawChips) && !e->velocityFrames)
    e->velocityFrames = new N3D_VELOCITYFRAME[e->capacity]();
  e->flags |= flags;
}

void N3D_StepParticle(N3D_EMITTER* e, int i, float dt) {
  if (!gParticlesEnabled) return;
  N3D_PARTICLE& p = e->particles[i];
  p.age += dt;
  if (p.age > e->lifetime) {
    p.alive = 0;
    // The slot must be counted in live when this is called, or the count drops too low and a dying
    // emitter may be freed early.
    --e->live;
    return;
  }
  for (int k = 0; k < 3; ++k) {
    // Velocity is updated before position, so gravity already acts in this step. Drag 0.5 with dt
    // 0.1 keeps 0.95 of the speed; dt * drag has to stay below 1, or the velocity changes sign.
    p.velocity[k] += dt * e->gravity[k];
    p.velocity[k] *= 1.0f - dt * e->drag;
    p.position[k] += dt * p.velocity[k];
  }
  if (e->swirlFrames) {
    N3D_SWIRLFRAME& s = e->swirlFrames[i];
    const double turns = double(e->spin) * p.age * 32.0 / kTwoPi;
    const int k = N3D_SineIndex((turns + 32.0) * p.phase);
    const float r = e->swirlRadius + e->swirlGrowth * p.age;
    float point[3];
    for (int j = 0; j < 3; ++j)
      point[j] = p.position[j] + r * (kParticleSines[k][0] * s.a[j] + kParticleSines[k][1] * s.b[j]);
    // The spiral's velocity is taken from two successive points; a zero step keeps the last one
    // and avoids the division.
    if (dt > 0.0f)
      for (int j = 0; j < 3; ++j) s.velocity[j] = (point[j] - s.point[j]) / dt;
    Copy(s.point, point);
  }
  if (e->flags & kEmitterBounce) {
    const float ground = gWorld.groundHeightAt(p.position);
    if (p.position[2] < ground) {
      p.position[2] = ground;
      // The absolute value sends the particle upward whichever way it was moving: -5 becomes 4.
      // Sideways speed is untouched.
      p.velocity[2] = std::fabs(p.velocity[2]) * kBounceKeep;
    }
  }
}

void N3D_StepEmitter(N3D_EMITTER* e, float dt) {
  if (!e || !e->particles) return;
  if (e->parent) NoteParentWithoutWorld();
  if (e->active) e->accumulator += dt;
  if (e->flags & kEmitterRibbon) {
    StepRibbon(e, dt);
    return;
  }
  // A step emits at most one ring of particles: any more would only write
  // over this step's own. An interval that cannot count the accumulator down
  // (zero, negative, not a number or too small for it) fills the ring once
  // and spends the accumulator; one far shorter than the step (a track's
  // lifetime over its count) skips the emissions the ring could not keep,
  // the oldest, so that the ring holds the youngest.
  const bool bounded = IntervalCounts(*e);
  int emissions = 0, whole = 0;
  // With interval 0.01, capacity 50 and accumulator 2.003, the accumulator is cut to about 0.503
  // and whole to 50. Counting emissions through whole keeps rounding in the repeated subtraction
  // from losing one.
  if (bounded && e->accumulator > e->interval * float(e->capacity)) {
    e->accumulator = e->interval * float(e->capacity) + std::fmod(e->accumulator, e->interval);
    whole = e->capacity;
  }
  while (emissions < whole || e->interval < e->accumulator || (!bounded && e->accumulator > 0.0f)) {
    if (emissions == e->capacity) {
      // The ring is full, so whole intervals still waiting are dropped and only the fraction
      // carries over.
      e->accumulator = bounded ? std::fmod(e->accumulator, e->interval) : 0.0f;
      break;
    }
    // Emit uses the accumulator as an age, so rounding must not take it below zero.
    if (bounded) e->accumulator = std::max(e->accumulator - e->interval, 0.0f);
    Emit(e, dt);
    ++emissions;
  }
  // A retired emitter's burst has left: it never reads its parent again,
  // and the body it came from may go before the burst's particles do.
  if (e->dying && !e->active) e->parent = nullptr;
  for (int i = 0; i < e->capacity; ++i)
    if (e->particles[i].alive) N3D_StepParticle(e, i, dt);
}

void N3D_UpdateEmitters(float dt) {
  // Stepping comes before freeing: a retired emitter whose burst is still waiting has no live
  // particles until its step emits them, and would be freed with the burst unseen.
  for (int i = 0; i < gEmitterHighWater; ++i)
    if (gEmitters[i].flags & kEmitterInUse) N3D_StepEmitter(&gEmitters[i], dt);
  for (int i = 0; i < gEmitterHighWater; ++i) {
    N3D_EMITTER& e = gEmitters[i];
    if ((e.flags & kEmitterInUse) && e.dying && e.live <= 0) FreeEmitter(&e);
  }
}

N3D_COMPONENT* N3D_BuildParticleMesh() {
  // A failed build leaves the pointer null, so the next call tries again.
  if (!gParticleMesh)
    gParticleMesh =
        N3D_CreateEffectMesh(kParticleMeshVertices, kParticleMeshTriangles, kParticleMeshRanges);
  return gParticleMesh;
}

N3D_EFFECTVIEW N3D_GetEffectView(const N3D_CAMERA* camera) {
  N3D_EFFECTVIEW view;
  // The axes are read from the camera's matrix four floats apart: F at 0, S at 4 and U at 8.
  Copy(view.F, &camera->local.m[0]);
  Copy(view.S, &camera->local.m[4]);
  Copy(view.U, &camera->local.m[8]);
  Copy(view.C, camera->position);
  return view;
}

void N3D_DrawEmitterParticles(N3D_VIEWPORT* viewport, const N3D_CAMERA* camera) {
  N3D_COMPONENT* mesh = N3D_BuildParticleMesh();
  if (!mesh || !camera) return;
  const N3D_EFFECTVIEW view = N3D_GetEffectView(camera);
  PreviousView& before = PreviousFor(viewport);
  // On the first draw the previous camera equals the current one, so streaks show no jump from an
  // empty record.
  if (!before.valid) {
    before.valid = true;
    Copy(before.S, view.S);
    Copy(before.U, view.U);
    Copy(before.C, view.C);
  }
  // Writing starts at the mesh's beginning for each call, so one viewport's particles are replaced
  // by those of the next.
  MeshWriter writer{mesh->triangleSet};
  int ranges = 0;
  for (int i = 0; i < gEmitterHighWater; ++i) {
    const N3D_EMITTER& e = gEmitters[i];
    if (!(e.flags & kEmitterInUse) || !e.particles) continue;
    // The most one emitter writes: a quad (4 vertices, 2 triangles) per
    // particle, or for a ribbon 2 vertices and 2 triangles per particle.
    if (writer.vertices + 4 * e.capacity > kParticleMeshVertices ||
        writer.triangles + 2 * e.capacity > kParticleMeshTriangles)
      continue;
    const int firstTriangle = writer.triangles;
    if (e.flags & kEmitterDrawSquares)
      DrawSquares(e, view, writer);
    else if (e.flags & kEmitterDrawChips) {
      if (e.velocityFrames) DrawChips(e, view, writer);
    } else if (e.flags & kEmitterDrawTrails)
      DrawTrails(e, view, writer);
    else if (e.flags & kEmitterDrawStreaks)
      DrawStreaks(e, view, before, writer);
    else if (e.flags & kEmitterRibbon)
      DrawRibbon(e, writer);
    const int count = writer.triangles - firstTriangle;
    // A ribbon with a single cross-section writes vertices but no triangles; it takes no range and
    // its vertices stay unused.
    if (count == 0) continue;
    // Material and texture are lent to the mesh for the draw; the emitter remains their holder.
    mesh->materials[ranges] = e.material;
    mesh->textures[ranges] = e.texture;
    mesh->firstTriangles[ranges] = uint32_t(firstTriangle);
    mesh->triangleCounts[ranges] = uint16_t(count);
    ++ranges;
  }
  mesh->triangleSet->vertexCount = uint16_t(writer.vertices);
  mesh->triangleSet->triangleCount = uint16_t(writer.triangles);
  mesh->rangeCount = ranges;
  if (writer.triangles > 0) N3D_DrawComponent(mesh, nullptr, kEffectNodeFlags);
  // Stored even when nothing was drawn, so the next correction spans just one call for this
  // viewport.
  Copy(before.S, view.S);
  Copy(before.U, view.U);
  Copy(before.C, view.C);
}

void N3D_DrawParticles(N3D_VIEWPORT* viewport) {
  const N3D_CAMERA* camera = viewport ? viewport->camera : nullptr;
  if (!camera) return;
  N3D_BuildParticleMesh();
  N3D_BuildSpriteMesh();
  // Saved before the change so that the caller's fog and depth settings return once the sprites
  // are drawn too.
  const uint32_t saved = N3D_GetRenderStateBits();
  N3D_SetRenderStateBits(kEffectStateOff, false);
  if (gParticlesEnabled) N3D_DrawEmitterParticles(viewport, camera);
  N3D_DrawSprites(viewport, camera);
  N3D_RestoreRenderStateBits(saved);
}

void N3D_EnableParticles() { gParticlesEnabled = 1; }
void N3D_DisableParticles() { gParticlesEnabled = 0; }

void N3D_FreeParticles() {
  // The shared meshes go whether or not the tables were set up: sprites
  // can build theirs before the first release, and a mesh left behind would
  // dangle once the release deletes every component.
  if (gTablesInitialised) {
    for (int i = 0; i < kEmitterCount; ++i)
      if (gEmitters[i].flags & kEmitterInUse) FreeEmitter(&gEmitters[i]);
  }
  N3D_ClearSpriteTable();
  N3D_FreeSpriteMesh();
  N3D_DestroyEffectMesh(gParticleMesh);
  // Null makes the next draw build a new mesh.
  gParticleMesh = nullptr;
  ClearPreviousViews();
}

void N3D_ClearParticleTables() {
  // Clears the records without freeing their arrays or materials, so call it before emitters exist
  // or after N3D_FreeParticles.
  std::memset(static_cast<void*>(gEmitters), 0, sizeof gEmitters);
  gEmittersUsed = 0;
  gEmitterHighWater = 0;
  N3D_ClearSpriteTable();
  gTablesInitialised = true;
  gParticleWindow = {2.0f, 300.0f};
  gSpriteWindow = {1.0f, 400.0f};
}

int N3D_EmittersInUse() { return gEmittersUsed; }
int N3D_EmitterHighWater() { return gEmitterHighWater; }

N3D_COMPONENT* N3D_CreateEffectMesh(int vertices, int triangles, int ranges) {
  // The set takes the arrays over; they are rewritten in place every frame.
  N3D_TRIANGLESET description = {};
  description.vertices = new N3D_VERTEX[vertices + 1]();
  description.triangles = new N3D_TRIANGLE[triangles]();
  // The counts are stored in 16 bits, so neither may exceed 65535.
  description.vertexCount = uint16_t(vertices);
  description.triangleCount = uint16_t(triangles);
  N3D_TRIANGLESET* set = nullptr;
  if (!N3D_CreateTriangleSet(&set, &description, false, false, false, true)) return nullptr;
  N3D_COMPONENT* mesh = nullptr;
  if (!N3D_CreateComponent(&mesh, ranges, nullptr)) {
    // The set is not yet attached to a component, so it has to be given back here.
    N3D_DestroyTriangleSet(set);
    return nullptr;
  }
  mesh->SetTriangleSet(set);
  return mesh;
}

void N3D_DestroyEffectMesh(N3D_COMPONENT* mesh) {
  if (!mesh) return;
  // The set is reached through the mesh, so it must go before the mesh is deleted.
  N3D_DestroyTriangleSet(mesh->triangleSet);
  N3D_DeleteComponent(mesh);
}
