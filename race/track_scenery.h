// The track scenery loader: opens the current track's models and scenery
// at the race start, draws them in the 3D pass and frees them at the scene
// end.
//
// Here only the entries the race start, the render passes and the scene
// end call; the loader itself comes with the track scenery.
#pragma once

#include "kernel/process.h"

struct N3D_VIEWPORT;

// The first run of the loader process (type 0), created by the race start.
uint32_t LoadTrackScene(Process* p);
// At the scene end.
void FreeTrackScene();
// Render pass 1: the track's scenery, then its sorted (translucent) part.
void DrawTrackScenery(N3D_VIEWPORT* viewport);
void DrawSortedScenery(N3D_VIEWPORT* viewport);
