/*
 * Runs the track's animations as processes that take one step a frame, paced by ticks of race
 * time, by frame time or by counting frames. Where setup is needed, a first function builds the
 * state from the track record and hands the process to a step function, which clears that state on
 * the stopping run. Scrolling textures, sprites and emitters keep file-level state, while the arch
 * lives in its process's memory. Components must be registered before the scroll step can move
 * them, and their record indices must refer to the current track.
 */
#include "race/track_animations.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/component.h"
#include "engine/device/device_api.h"
#include "engine/mesh_node.h"
#include "engine/particles.h"
#include "engine/sprites.h"
#include "engine/triangle_set.h"
#include "gamedata/gamedb.h"
#include "kernel/mob.h"
#include "math/quaternion.h"
#include "race/race_clock.h"
#include "race/scene/display_device.h"

namespace {

constexpr uint32_t kFrameWait = PROCESS_TIMER | PROCESS_WANTS_STOP;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
constexpr uint32_t kCapAlphaBlend = 0x100;
// The emitters' colour-rate triple that asks for a fade to black instead.
constexpr float kFadeOutRate[3] = {2.0f, 1.0f, 0.0f};
constexpr float kEmitterStripFrames = 8.0f;
constexpr int32_t kKeysArchModel = 6;
constexpr float kKeysArchPosition[3] = {-770.86169f, 20.813398f, 35.1f};
constexpr float kGlowPeriodScale = 1.0f / 1.5f * 6.3f;

// The component is borrowed, and the scroll step reads through it without a null test, so the pair
// must be gone before the component is freed.
struct ScrollPair {
  N3D_COMPONENT* component;
  int record;
};

// u and v hold a record's accumulated offset, while uStep and vStep hold this frame's change
// alone. The vertices already carry the earlier steps, so they must receive the change and not the
// offset.
struct ScrollState {
  int32_t lastTick;
  float u, v;
  float uStep, vStep;
};

// cosine and sine describe the turn of one tick, and rate converts race time to ticks. timer runs
// through the envelope times a, b and c, with d as the repeat length; colour is the full
// brightness that the envelope scales.
struct SpriteState {
  N3D_SPRITE* sprite;
  int32_t lastTick;
  float cosine, sine;
  float rate;
  uint16_t frameCount;
  float timer;
  float a, b, c, d;
  float colour[4];
};

std::vector<ScrollPair> gScrolling;
ScrollState gScroll[kTrackTextureAnims];
SpriteState gSpriteStates[kTrackSprites];
int gSpriteStateCount = 0;
bool gEmittersCreated = false;
TrackAnimationCounts gAnimationCounts;

struct KeysArch {
  MobOwner owner;
  float angle;
};

// trunc(rate x time), held inside the 32-bit range a tick is kept in.
int32_t TickOf(float rate, double time) {
  // A rate of 10 at time 1.27 gives tick 12. NaN would pass through the clamp unchanged, and
  // converting it or an out-of-range value to an integer is undefined, hence the test and the
  // clamp before the cast.
  double t = std::trunc(double(rate) * time);
  if (!(t == t)) return 0;
  t = std::clamp(t, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
  return int32_t(t);
}

// The texture of a sprite or emitter: the "_alpha" variant on a device that
// cannot blend by the material alone (the software rasteriser excepted).
N3D_TEXTURE* EffectTexture(const char* field) {
  std::string name = TrackRecordName(field);
  const N3D_DEVICECAPS* caps = N3D_GetDeviceCaps();
  if (caps && !caps->Has(1, kCapAlphaBlend, true) && !gSoftwareDevice) name += "_alpha";
  return LoadGameTexture(name.c_str(), nullptr);
}

void StartSprites() {
  const TrackInfo* info = CurrentTrackInfo();
  gSpriteStateCount = 0;
  if (!info) return;
  const uint32_t count = std::min<uint32_t>(info->spriteCount, kTrackSprites);
  for (uint32_t n = 0; n < count; ++n) {
    const TrackSprite& r = info->sprites[n];
    const float* g = r.groups;  // the floats at 4..48
    // A slot is taken even when the sprite cannot be created, so slot n keeps matching record n;
    // StepSprite passes over the null sprite.
    SpriteState& s = gSpriteStates[gSpriteStateCount++];
    s = SpriteState{};
    s.frameCount = uint16_t(uint32_t(r.intValue) & 0xFFFF);
    s.sprite = N3D_CreateSprite(r.shape, s.frameCount);
    // The colour's fourth float is the record's word at 52.
    const float colour[4] = {g[9], g[10], g[11], std::bit_cast<float>(r.unread52)};
    if (s.sprite) {
      N3D_SetSpritePositionXYZ(s.sprite, g[0], g[1], g[2]);
      N3D_SetSpriteSize(s.sprite, g[3], g[4]);
      N3D_SetSpriteDepthOffset(s.sprite, g[5]);
      N3D_SetSpriteTexture(s.sprite, EffectTexture(r.name));
      N3D_SetSpriteAxisXYZ(s.sprite, g[6], g[7], g[8]);
      N3D_SetSpriteColour(s.sprite, colour);
    }
    s.lastTick = 0;
    // value60 is the turn per tick in degrees. An angle of 0 gives a sine of exactly 0, which
    // StepSprite reads as no rotation.
    s.cosine = std::cos(r.value60 * kDegreesToRadians);
    s.sine = std::sin(r.value60 * kDegreesToRadians);
    s.rate = r.value64;
    s.timer = r.tail[0];
    s.a = r.tail[1];
    s.b = r.tail[2];
    s.c = r.tail[3];
    s.d = r.tail[4];
    std::memcpy(s.colour, colour, sizeof colour);
  }
}

void StepSprite(SpriteState& s) {
  if (!s.sprite) return;
  const int32_t tick = TickOf(s.rate, gRaceTime);
  if (s.sine != 0.0f) {
    // One call turns the sprite at most once, however many ticks have passed. lastTick also
    // follows a tick that went back, so turning resumes with the next advance.
    if (tick > s.lastTick) N3D_RotateSprite(s.sprite, s.sine, s.cosine);
    s.lastTick = tick;
  }
  if (s.frameCount != 0) {
    // The frame comes straight from the tick and may skip. The remainder keeps the tick's sign:
    // with 8 frames, tick 11 gives 3, while tick -3 gives -3 and is moved to 5.
    int32_t frame = tick % int32_t(s.frameCount);
    if (frame < 0) frame += s.frameCount;
    N3D_SetSpriteFrame(s.sprite, uint16_t(frame));
  }
  // An a of 0 means no envelope: the sprite keeps the colour it was created with, and
  // SpriteEnvelope is spared a division by zero.
  if (s.a != 0.0f) {
    const float k = SpriteEnvelope(s.timer, s.a, s.b, s.c);
    // The timer wraps only while the sprite is dark. With a, b, c, d of 1, 2, 3, 5 and a timer of
    // 5.02, k is 0 and the timer drops to 0.02; k is not recomputed, so this frame stays dark.
    if (k == 0.0f && s.timer > s.d) s.timer -= s.d;
    s.timer += gFrameTime;
    if (k == 0.0f)
      N3D_HideSprite(s.sprite);
    else
      N3D_ShowSprite(s.sprite);
    N3D_SetSpriteColourRGB(s.sprite, k * s.colour[0], k * s.colour[1], k * s.colour[2]);
  }
}

void CreateEmitters() {
  const TrackInfo* info = CurrentTrackInfo();
  if (!info) return;
  const uint32_t count = std::min<uint32_t>(info->emitterCount, kTrackEmitters);
  for (uint32_t n = 0; n < count; ++n) {
    // Offsets below are bytes into the record, whose values begin at byte 4: at(28) reads
    // values[6].
    const TrackEmitter& r = info->emitters[n];
    // The float at byte offset o of the record.
    auto at = [&r](int o) { return r.values[(o - 4) / 4]; };
    N3D_EMITTER* e = N3D_CreateEmitter(0, r.count, nullptr);
    if (!e) continue;
    N3D_SetEmitterTexture(e, EffectTexture(r.name));
    const float position[3] = {at(4), at(8), at(12)};
    N3D_MoveEmitter(e, position);
    const float velocity[3] = {at(16), at(20), at(24)};
    N3D_SetEmitterVelocity(e, velocity);
    N3D_SetEmitterInterval(e, at(32));
    N3D_SetEmitterLifetime(e, at(28));
    N3D_SetEmitterSize(e, at(36), at(40));
    N3D_SetEmitterColour(e, at(44), at(48), at(52));
    if (at(56) == kFadeOutRate[0] && at(60) == kFadeOutRate[1] && at(64) == kFadeOutRate[2])
      N3D_SetEmitterFadeOut(e);
    else
      N3D_SetEmitterColourRate(e, at(56), at(60), at(64));
    N3D_SetEmitterSpin(e, at(84));
    N3D_SetEmitterDrag(e, at(68));
    N3D_SetEmitterFlags(e, kEmitterFromPosition);
    N3D_SetEmitterGravity(e, at(72), at(76), at(80));
    e->frameCount = uint32_t(r.intValue);
    // The rate follows the lifetime and not frameCount: a lifetime of 2 gives 4 frames per unit of
    // time.
    e->frameRate = kEmitterStripFrames / at(28);
  }
}

uint32_t TrackTextureScrollStep(Process* p);
uint32_t TrackSpriteStep(Process* p);
uint32_t TrackEmitterWait(Process* p);
uint32_t KeysRotatingStep(Process* p);

}  // namespace

const TrackAnimationCounts& GetTrackAnimationCounts() { return gAnimationCounts; }
void ResetTrackAnimationCounts() { gAnimationCounts = TrackAnimationCounts{}; }

const TrackInfo* CurrentTrackInfo() {
  TrackRecord* record = gGameDb.GetTrackRecord(gGameDb.GetCurrentTrack());
  return record ? &record->info : nullptr;
}

std::string TrackRecordName(const char* field) { return std::string(field, strnlen(field, kTrackFileNameChars)); }

// With a = 1, b = 3 and c = 5, t = 0.5 gives 0.5, t = 2 gives 1, t = 4 gives 0.5 and t = 5 gives
// 0. The order of the tests matters: the fall is computed only when b <= t < c, so its divisor is
// positive.
float SpriteEnvelope(float t, float a, float b, float c) {
  if (t < a) return t / a;
  if (t < b) return 1.0f;
  if (t < c) return 1.0f - (t - b) / (c - b);
  return 0.0f;
}

void AddScrollingTexture(N3D_COMPONENT* component, int record) { gScrolling.push_back({component, record}); }
int ScrollingTextureCount() { return int(gScrolling.size()); }
void ClearScrollingTextures() { gScrolling.clear(); }

// Clears the offsets but keeps the registered components, which were added before this process
// started. The first step is taken in the same run, and a stop on the first run is handled there
// too.
uint32_t TrackTextureScroll(Process* p) {
  std::memset(gScroll, 0, sizeof gScroll);
  ProcessSetFunction(p, TrackTextureScrollStep);
  return TrackTextureScrollStep(p);
}

namespace {

uint32_t TrackTextureScrollStep(Process* p) {
  if (p->wakeBits & PROCESS_STOPPING) {
    std::memset(gScroll, 0, sizeof gScroll);
    gScrolling.clear();
    return 0;
  }
  const TrackInfo* info = CurrentTrackInfo();
  const uint32_t records = info ? std::min<uint32_t>(info->textureAnimCount, kTrackTextureAnims) : 0;
  for (uint32_t r = 0; r < records; ++r) {
    const float* values = info->textureAnims[r].values;  // u step, v step, tick rate
    ScrollState& s = gScroll[r];
    const int32_t tick = TickOf(values[2], gRaceTime);
    // A record moves by one step even when several ticks have passed since the last frame.
    if (tick > s.lastTick) {
      s.u += values[0];
      s.v += values[1];
      s.uStep = values[0];
      s.vStep = values[1];
      // Offsets stay within one repeat of the texture.
      if (s.u > 1.0f) {
        // With u at 0.9 and a step of 0.2, u reaches 1.1 and wraps to 0.1. The vertices must make
        // the same jump, so their step becomes 0.2 - 1 = -0.8.
        s.u -= 1.0f;
        s.uStep -= 1.0f;
      }
      if (s.v > 1.0f) {
        s.v -= 1.0f;
        s.vStep -= 1.0f;
      }
    } else {
      // Without this the previous step would be added again on frames where the tick stands still.
      s.uStep = s.vStep = 0.0f;
    }
    s.lastTick = tick;
  }
  bool moved = false;
  for (const ScrollPair& pair : gScrolling) {
    if (pair.record < 0 || uint32_t(pair.record) >= records) continue;
    N3D_TRIANGLESET* set = pair.component->triangleSet;
    if (!set) continue;
    const ScrollState& s = gScroll[pair.record];
    moved |= (s.uStep != 0.0f || s.vStep != 0.0f) && set->vertexCount > 0;
    for (uint16_t i = 0; i < set->vertexCount; ++i) {
      // The coordinates are changed in place, so a component registered twice would move twice a
      // frame.
      set->vertices[i].u += s.uStep;
      set->vertices[i].v += s.vStep;
    }
  }
  if (moved) ++gAnimationCounts.scrolled;
  return ProcessWait(p, kFrameWait, 0, 1);
}

uint32_t TrackSpriteStep(Process* p) {
  if (p->wakeBits & PROCESS_STOPPING) {
    std::memset(gSpriteStates, 0, sizeof gSpriteStates);
    gSpriteStateCount = 0;
    return 0;
  }
  for (int n = 0; n < gSpriteStateCount; ++n) StepSprite(gSpriteStates[n]);
  return ProcessWait(p, kFrameWait, 0, 1);
}

uint32_t TrackEmitterWait(Process* p) {
  if (p->wakeBits & PROCESS_STOPPING) {
    gEmittersCreated = false;
    return 0;
  }
  return ProcessWait(p, kFrameWait, 0, 1);
}

uint32_t KeysRotatingStep(Process* p) {
  auto* arch = static_cast<KeysArch*>(p->data);
  if (p->wakeBits & PROCESS_STOPPING) {
    // The mob outlives the process's memory at world stop: it must not
    // reach back into it.
    if (arch->owner.mob) arch->owner.mob->owner = nullptr;
    arch->owner.mob = nullptr;
    arch->angle = 0.0f;
    return 0;
  }
  if (Mob* mob = arch->owner.mob) {
    Quat q;
    // An angle of 90 gives w and z of about 0.707 and x and y of 0; orientation is stored with w
    // first.
    QuatFromUnitAxisAngle(q, Vec3{0.0f, 0.0f, 1.0f}, arch->angle * kDegreesToRadians);
    mob->orientation[0] = q.w;
    mob->orientation[1] = q.x;
    mob->orientation[2] = q.y;
    mob->orientation[3] = q.z;
    std::memcpy(mob->position, kKeysArchPosition, sizeof kKeysArchPosition);
    ++gAnimationCounts.turned;
  }
  // The angle counts frames, not time: a full turn takes 360 frames at whatever rate they are
  // drawn.
  arch->angle += 1.0f;
  return ProcessWait(p, kFrameWait, 0, 1);
}

}  // namespace

uint32_t TrackSpriteProcess(Process* p) {
  // A stop before the first normal run goes straight to the clearing branch, so no sprites are
  // made for a world that is ending.
  if (p->wakeBits & PROCESS_STOPPING) return TrackSpriteStep(p);
  StartSprites();
  ProcessSetFunction(p, TrackSpriteStep);
  return TrackSpriteStep(p);
}

uint32_t TrackEmitterProcess(Process* p) {
  if (p->wakeBits & PROCESS_STOPPING) return TrackEmitterWait(p);
  CreateEmitters();
  // This records that creation has run; it becomes true even when the track lists no emitters.
  gEmittersCreated = true;
  ProcessSetFunction(p, TrackEmitterWait);
  return ProcessWait(p, kFrameWait, 0, 1);
}

uint32_t GlowWallProcess(Process* p) {
  if (p->wakeBits & PROCESS_STOPPING) return 0;
  auto* node = static_cast<N3D_MESHNODE*>(p->data);
  N3D_TRIANGLESET* set = node && node->component ? node->component->triangleSet : nullptr;
  if (set) {
    // The sine swings k by 0.3 around 0.7, from 0.4 to 1.0, starting at 0.7 at race time 0.
    const float k = 0.3f * std::sin(float(gRaceTime) * kGlowPeriodScale) + 0.7f;
    for (uint16_t i = 0; i < set->vertexCount; ++i) {
      set->vertices[i].nx = k;
      set->vertices[i].ny = k;
      set->vertices[i].nz = k;
    }
    ++gAnimationCounts.glowed;
  }
  return ProcessWait(p, kFrameWait, 0, 1);
}

uint32_t KeysRotatingObject(Process* p) {
  if (p->wakeBits & PROCESS_STOPPING) return 0;
  auto* arch = static_cast<KeysArch*>(ProcessAlloc(p, sizeof(KeysArch)));
  if (!arch) {
    ProcessKill(p);
    return 0;
  }
  p->data = arch;
  // The mob is given the address of the owner link, so this memory must stay in place until the
  // stopping run has cut the link.
  arch->owner.mob = MobCreate(kKeysArchModel, &arch->owner, nullptr);
  arch->angle = 0.0f;
  ProcessSetFunction(p, KeysRotatingStep);
  return ProcessWait(p, kFrameWait, 0, 1);
}

N3D_SPRITE* TrackSpriteAt(int n) { return n >= 0 && n < gSpriteStateCount ? gSpriteStates[n].sprite : nullptr; }
bool TrackEmittersCreated() { return gEmittersCreated; }
