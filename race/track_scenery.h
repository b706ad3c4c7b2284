// The track scenery loader: at every race start a process (type 0) loads
// the track's collision data, then reads the track's scene-object list a
// few lines per frame, turning each listed model into a prelit mesh node
// under one scene root. Objects get their own treatment by name: video
// walls show the track video, glowing walls pulse, a window texture gets an
// environment effect, and the track description's texture treatments and
// scrolling textures apply. When the list is done it starts the track's
// animation processes and moves the race from phase 0 to phase 1.
//
// Every drawn frame render pass 1 draws the root's objects: opaque ones at
// once, translucent ones afterwards from far to near. Window thread only.
#pragma once

#include <cstdint>

#include "kernel/process.h"

struct N3D_COMPONENT;
struct N3D_LODGROUP;
struct N3D_VIEWPORT;

// Process type of the track's animation processes.
constexpr int32_t kTrackAnimationProcessType = 0x10E1;

// The scene root: a level-of-detail group, inactive so that the engine's
// own traversal leaves it alone; every scene object is a direct child.
// Null before the loader runs and after FreeTrackScene.
extern N3D_LODGROUP* gTrackRoot;

// The first run of the loader process (type 0), created by the race start.
uint32_t LoadTrackScene(Process* p);
// The loader's per-frame function: at most ten lines of the list a frame.
uint32_t LoadTrackSceneStep(Process* p);
// One frame after the list's end: the translucent queue, race phase 1, and
// the loader ends.
uint32_t FinishTrackScene(Process* p);
// At the scene end: the collision data, the scene root and the queue go.
void FreeTrackScene();
// Render pass 1: the scene root's objects that pass the view-volume test,
// opaque ones drawn at once and translucent ones queued far to near; then
// the queue drawn back to front.
void DrawTrackScenery(N3D_VIEWPORT* viewport);
void DrawSortedScenery(N3D_VIEWPORT* viewport);

// The first range index >= first whose texture name ends with name
// (without regard to case); -1 when none. The search stops at the first
// range without a texture.
int FindTextureRange(const N3D_COMPONENT* component, const char* name, int first);
// The current track's texture treatments applied to the component's
// materials and textures; a translucent result marks the component
// translucent.
void ApplyTextureTreatments(N3D_COMPONENT* component);
// Registers the component for texture scrolling under the first of the
// current track's animated textures that one of its textures ends with.
void RegisterScrollingTexture(N3D_COMPONENT* component);

// What the loader made of the current race's scene-object list, counted
// from the race's start and logged in one line at the list's end: scene
// objects, video walls, material groups a texture treatment changed,
// objects whose texture scrolls, objects with the window effect, glowing
// walls, and the objects drawn far to near after the others.
struct TrackSceneCounts {
  int objects = 0;
  int videoWalls = 0;
  int treated = 0;
  int scrolling = 0;
  int windows = 0;
  int glowWalls = 0;
  int translucent = 0;
};
const TrackSceneCounts& GetTrackSceneCounts();

// What the loader calls that other parts of the race supply: the track's
// lights (the race scene set-up) and the per-world set pieces (the world
// scenery animations, processes of type -1). A null entry does nothing.
struct TrackSceneServices {
  void (*applyTrackLights)(uint32_t track) = nullptr;
  ProcessFunction cityEnergyRays = nullptr;
  ProcessFunction poleShipFlight = nullptr;
  ProcessFunction poleShipFlightLong = nullptr;
  ProcessFunction poleSpinningDisks = nullptr;
  ProcessFunction moonShipFlight = nullptr;
};
void SetTrackSceneServices(const TrackSceneServices& services);
const TrackSceneServices& GetTrackSceneServices();
