// Particle emitters: smoke, sparks, flames, exhaust, debris and tyre tracks.
//
// The engine keeps a fixed table of 256 emitters. Each owns a ring of
// particles that it emits at a fixed interval from a fixed point or from a
// point on a parent rigid body, moves under gravity and drag, ages and
// kills, and draws every frame as camera-facing squares, velocity streaks,
// connected trails, tumbling chips or ground ribbons. All emitters draw
// through one shared particle mesh, one range per emitter. The race creates
// emitters and drives them with the setters below; the game's main loop
// steps them once per frame (N3D_UpdateEmitters); render pass 1 draws them
// with the effect sprites (N3D_DrawParticles). Window thread only.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"

struct N3D_CAMERA;
struct N3D_COMPONENT;
// The physics' moving body (above the engine): read only through the
// particle world service below.
struct RigidBody;

constexpr int kEmitterCount = 256;
// The shared particle mesh: 4 vertices and 2 triangles per quad.
constexpr int kParticleMeshVertices = 2048;
constexpr int kParticleMeshTriangles = 1024;
constexpr int kParticleMeshRanges = 256;
// The largest ring an emitter may have: more particles than the shared mesh
// holds quads could never be drawn.
constexpr int kMaxEmitterCapacity = kParticleMeshVertices / 4;

// Emitter flags.
constexpr uint32_t kEmitterInUse = 0x1;
constexpr uint32_t kEmitterRibbon = 0x2;
constexpr uint32_t kEmitterBounce = 0x4;
constexpr uint32_t kEmitterVelocityInParentFrame = 0x8;
constexpr uint32_t kEmitterRandomProjected = 0x10;
constexpr uint32_t kEmitterRandomScaled = 0x20;
constexpr uint32_t kEmitterAddParentVelocity = 0x40;
constexpr uint32_t kEmitterFromPosition = 0x80;
constexpr uint32_t kEmitterFromOffset = 0x100;
constexpr uint32_t kEmitterBackAlongParent = 0x200;
constexpr uint32_t kEmitterTypeMarkA = 0x400;
constexpr uint32_t kEmitterTypeMarkB = 0x800;
constexpr uint32_t kEmitterBlendAdditive = 0x1000;   // material 0x81
constexpr uint32_t kEmitterBlend2000 = 0x2000;       // material 0x101
constexpr uint32_t kEmitterBlendModulate = 0x40000;  // material 0x40001
constexpr uint32_t kEmitterBlendPlain = 0x80000;     // material 0x1
constexpr uint32_t kEmitterBlendScreen = 0x100000;   // material 0x80001
constexpr uint32_t kEmitterDrawSquares = 0x4000;
constexpr uint32_t kEmitterDrawTrails = 0x8000;
constexpr uint32_t kEmitterDrawStreaks = 0x10000;
constexpr uint32_t kEmitterDrawChips = 0x20000;
// The groups N3D_SetEmitterFlags replaces as a whole.
constexpr uint32_t kEmitterRandomGroup = 0x30;
constexpr uint32_t kEmitterSourceGroup = 0x180;
constexpr uint32_t kEmitterBlendGroup = 0x1c3000;
constexpr uint32_t kEmitterDrawGroup = 0x3c000;

struct N3D_PARTICLE {
  uint8_t alive;
  uint8_t openEnd;    // 1: not joined to the next particle of a trail or ribbon
  uint8_t breakHere;  // ribbons: the cross-section is frozen and starts a new ribbon
  float position[3];  // ribbons: the left edge point
  float velocity[3];  // ribbons: the right edge point
  float age;          // seconds
  float phase;        // 0 .. 0.999, fixed at emission
};

struct N3D_SWIRLFRAME {
  float a[3];  // unit axis
  float b[3];
  float point[3];     // current swirl point
  float velocity[3];  // swirl velocity
};

struct N3D_VELOCITYFRAME {
  float side[3];
  float direction[3];  // unit direction of flight
  float third[3];
};

struct N3D_EMITTER {
  uint32_t type;  // 0 squares, 1 trails, 2 ground ribbon, 3 trails with randomised velocity
  uint8_t active;  // emits new particles while set
  uint8_t dying;   // freed once no particle is alive
  N3D_TEXTURE* texture;
  N3D_MATERIAL* material;
  float transparency;
  int32_t capacity;
  int32_t live;
  N3D_PARTICLE* particles;
  N3D_SWIRLFRAME* swirlFrames;        // or null
  N3D_VELOCITYFRAME* velocityFrames;  // or null
  int32_t ring;                       // the next particle to emit
  float interval;                     // seconds between two emissions
  float accumulator;                  // seconds not yet spent on emission
  float lifetime;
  float velocity[3];  // with chips only the first component counts, as a speed
  float gravity[3];
  float drag;
  float colour[3];
  float colourRate[3];  // per second of age
  float size;           // half size at age 0
  float growth;         // per second of age
  float spin;           // radians per second
  uint32_t frameCount;  // frames of a texture strip stacked along v; 0 = whole texture
  float frameRate;      // strip frames per second of age
  RigidBody* parent;
  float offset[3];    // emission point in the parent's frame
  float position[3];  // fixed emission point in the world
  int32_t copies;     // trail copies per emission
  float stretch;      // streak length factor
  float maxStreak;    // screen-plane streak length beyond which the streak is dimmed
  float swirlRadius;
  float swirlGrowth;
  uint32_t flags;
};

extern N3D_EMITTER gEmitters[kEmitterCount];
extern uint8_t gParticlesEnabled;

// What the particles need from the physics, which lives above the engine:
// the parent body's pose and motion, and the ground under a point (tyre
// tracks and bouncing particles). The physics or the race installs it;
// until then a parent body stands at the world origin, unturned and still,
// and there is no ground (height -500, the ground's own answer where it has
// none, with the normal straight up).
struct N3D_PARTICLEWORLD {
  void (*bodyCentre)(const RigidBody* body, float out[3]);
  // A vector of the body's frame turned into the world.
  void (*bodyToWorld)(const RigidBody* body, const float v[3], float out[3]);
  void (*bodyVelocity)(const RigidBody* body, float out[3]);
  // The velocity of a world point carried by the body.
  void (*bodyPointVelocity)(const RigidBody* body, const float point[3], float out[3]);
  float (*groundHeightAt)(const float point[3]);
  float (*groundHeightNormalAt)(const float point[3], float normal[3]);
};
// A null member keeps its default; null restores every default. The first
// step of an emitter with a parent while no world is installed logs that,
// once until a world is installed again.
void N3D_SetParticleWorld(const N3D_PARTICLEWORLD* world);
// Whether a world is installed (the last N3D_SetParticleWorld was not null).
bool N3D_HasParticleWorld();

// The flags a type adds at creation; with blend given, *blend is ORed in
// instead of the blend the device calls for. An unknown type adds nothing.
uint32_t N3D_GetEmitterTypeFlags(uint32_t type, const uint32_t* blend);
// The blend bit the open device calls for (squares and trails, or the ground
// ribbon); the additive bit (ribbons: modulating) when no device is open.
uint32_t N3D_DeviceBlendBit(bool ribbon);
// The material flags an emitter's blend bits give at creation (0 for none).
uint32_t N3D_BlendMaterialFlags(uint32_t emitterFlags);

// A new emitter, or null when particles are disabled, all 256 are in use, the
// capacity is outside 1..kMaxEmitterCapacity or no material can be made.
N3D_EMITTER* N3D_CreateEmitter(uint32_t type, int32_t capacity, const uint32_t* blend);
// A copy of a whole emitter record in a free slot, with particles (and swirl
// or velocity frames where the record has them) of its own; *out null on the
// same failures as N3D_CreateEmitter.
void N3D_CreateEmitterFromRecord(N3D_EMITTER** out, N3D_EMITTER record, const uint32_t* blend);
// Active off, parent cleared, dying: freed once its last particle died.
void N3D_StopEmitter(N3D_EMITTER* e);
// Disabled and marked dying with its parent kept: a burst set up with a full
// accumulator (N3D_SetEmitterPhase 1.0) leaves from the parent on the next
// step, after which the parent is forgotten; freed once its last particle
// died.
void N3D_RetireEmitter(N3D_EMITTER* e);
void N3D_PauseEmitter(N3D_EMITTER* e);
void N3D_DisableEmitter(N3D_EMITTER* e);
// A ribbon restarted after a pause leaves a gap.
void N3D_StartEmitter(N3D_EMITTER* e);

// Setters; each does nothing for a null emitter.
void N3D_SetEmitterParent(N3D_EMITTER* e, RigidBody* body);
void N3D_SetEmitterTexture(N3D_EMITTER* e, N3D_TEXTURE* texture);
void N3D_SetEmitterPosition(N3D_EMITTER* e, const float position[3]);
void N3D_MoveEmitter(N3D_EMITTER* e, const float position[3]);
void N3D_SetEmitterOffset(N3D_EMITTER* e, const float offset[3]);
void N3D_SetEmitterOffsetXYZ(N3D_EMITTER* e, float x, float y, float z);
void N3D_SetEmitterVelocity(N3D_EMITTER* e, const float velocity[3]);
void N3D_SetEmitterInterval(N3D_EMITTER* e, float seconds);
void N3D_SetEmitterPhase(N3D_EMITTER* e, float seconds);
void N3D_SetEmitterLifetime(N3D_EMITTER* e, float seconds);
void N3D_SetEmitterSize(N3D_EMITTER* e, float size, float growth);
void N3D_SetEmitterColour(N3D_EMITTER* e, float r, float g, float b);
void N3D_SetEmitterColourRate(N3D_EMITTER* e, float dr, float dg, float db);
// Black at death; with a lifetime that is not positive the colour stays (its
// particles die on their first step).
void N3D_SetEmitterFadeOut(N3D_EMITTER* e);
void N3D_SetEmitterSpin(N3D_EMITTER* e, float radiansPerSecond);
void N3D_SetEmitterDrag(N3D_EMITTER* e, float k);
void N3D_SetEmitterGravity(N3D_EMITTER* e, float x, float y, float z);
void N3D_SetEmitterStretch(N3D_EMITTER* e, float factor, float maximum);
void N3D_SetEmitterSwirl(N3D_EMITTER* e, float radius, float growth);
void N3D_SetEmitterFlags(N3D_EMITTER* e, uint32_t flags);

// Once per frame from the game's main loop: every emitter stepped, then the
// dying ones without live particles freed.
void N3D_UpdateEmitters(float dt);
void N3D_StepEmitter(N3D_EMITTER* e, float dt);
void N3D_StepParticle(N3D_EMITTER* e, int i, float dt);

// Render pass 1: the particles and then the sprites of the viewport's
// camera, with fog and depth writes off. Nothing without a camera.
void N3D_DrawParticles(N3D_VIEWPORT* viewport);
// The particle quads of every emitter for the camera into the shared mesh,
// and the mesh drawn. The viewport keeps the camera's axes and position for
// the streaks of the next draw.
void N3D_DrawEmitterParticles(N3D_VIEWPORT* viewport, const N3D_CAMERA* camera);
// Builds the shared mesh on first use; null when it cannot be made.
N3D_COMPONENT* N3D_BuildParticleMesh();

void N3D_EnableParticles();
void N3D_DisableParticles();
// The engine's release and scene reset: every emitter freed, the sprite table
// zeroed and the shared meshes and sprite materials let go (built again on
// next use); the tables then cleared, with the depth windows of a race.
void N3D_FreeParticles();
void N3D_ClearParticleTables();

// The depth windows along the camera's forward axis, ends included:
// particles [2, 300] and sprites [1, 400] once the tables were cleared.
struct N3D_DEPTHWINDOW {
  float nearest, farthest;
};
extern N3D_DEPTHWINDOW gParticleWindow;
extern N3D_DEPTHWINDOW gSpriteWindow;

// The number of emitters in use, and the highest index ever used + 1.
int N3D_EmittersInUse();
int N3D_EmitterHighWater();

// Material flags every effect material carries: two-sided and private.
constexpr uint32_t kEffectMaterialFlags = 0x202;
// Node flags the effect meshes are drawn with: prelit (their colours sit in
// the vertices' normal fields) and 0x8000.
constexpr uint32_t kEffectNodeFlags = 0x18000;

// The shared effect meshes of the particles and the sprites: a triangle set
// of the given size and a component of the given ranges over it; freed with
// N3D_DestroyEffectMesh. Null when a pool is full.
N3D_COMPONENT* N3D_CreateEffectMesh(int vertices, int triangles, int ranges);
void N3D_DestroyEffectMesh(N3D_COMPONENT* mesh);
// The camera frame the effects are built in: forward, across and up axes
// (the rows of its world matrix) and its position.
struct N3D_EFFECTVIEW {
  float F[3], S[3], U[3], C[3];
};
N3D_EFFECTVIEW N3D_GetEffectView(const N3D_CAMERA* camera);
// An index into the 32-entry sine table for any angle count: taken modulo
// 32 and made positive; a count that is not a number gives 0.
int N3D_SineIndex(double count);
extern const float kParticleSines[32][2];
