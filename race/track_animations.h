// The track's small animation processes, started by the scenery loader once
// the scene-object list is read: scrolling textures, the track's sprites and
// particle emitters, the glowing walls, and the rotating start arch of
// TheKeys. Each resets its state on its stopping run at world stop.
// Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/process.h"

struct N3D_COMPONENT;
struct N3D_SPRITE;
struct TrackInfo;

// The components whose texture coordinates scroll, each with the index of
// the current track's animated-texture record that drives it. Filled while
// the list loads; emptied when the scroll process stops and when the
// scenery is freed.
void AddScrollingTexture(N3D_COMPONENT* component, int record);
int ScrollingTextureCount();
void ClearScrollingTextures();

// Per frame (type 0x10E1): every animated-texture record advances its
// offsets by its steps each time its tick (rate x race time) moves on, and
// the registered components' texture coordinates move by this frame's step.
uint32_t TrackTextureScroll(Process* p);
// Per frame (type 0x10E1): the track's sprites turned, stepped through
// their frames and faded by their envelopes.
uint32_t TrackSpriteProcess(Process* p);
// Type 0x10E1: creates the track's particle emitters once, then only waits.
uint32_t TrackEmitterProcess(Process* p);
// Per frame (type 0x10E1, data = the mesh node): the node's lit colour
// pulses between 0.4 and 1.0 with a period of about 1.5 s.
uint32_t GlowWallProcess(Process* p);
// Per frame (type -1): TheKeys' start arch (model 6) turning one degree a
// frame about the vertical axis.
uint32_t KeysRotatingObject(Process* p);

// The frames in which each animation had something to move, counted from
// the race's start (the scenery loader resets them): scrolling textures
// moved, glowing walls' colours set (one a wall), and TheKeys' arch turned.
struct TrackAnimationCounts {
  int scrolled = 0;
  int glowed = 0;
  int turned = 0;
};
const TrackAnimationCounts& GetTrackAnimationCounts();
void ResetTrackAnimationCounts();

// The sprite the track's sprite record n drives, or null (for tests).
N3D_SPRITE* TrackSpriteAt(int n);
// Whether the emitter process has created the track's emitters.
bool TrackEmittersCreated();

// The current track's description record, or null.
const TrackInfo* CurrentTrackInfo();
// A name field of a track description record (260 characters, which a
// database file need not terminate).
std::string TrackRecordName(const char* field);

// The envelope of a sprite at timer t with times a, b, c (rise to a, hold to
// b, fall to c, then dark): the brightness k.
float SpriteEnvelope(float t, float a, float b, float c);
