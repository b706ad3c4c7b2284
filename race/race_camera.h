// The race camera: camera 0 looks at the race from the 3D viewport, camera 1
// is the overlay camera of the 2D viewport. Both are made by the scene
// set-up and live for the scene.
//
// Here the cameras are made; the views, their poses and the camera process
// come with the rest of the race camera.
#pragma once

#include <cstdint>

struct N3D_CAMERA;

extern N3D_CAMERA* gRaceCameras[2];
// The view the camera shows (an index into the view table).
extern int32_t gCameraViewIndex;

// Makes camera `which` (0 the race camera, 1 the overlay camera) and
// returns it; null when the entity pool is full.
N3D_CAMERA* CreateRaceCameras(int32_t which);

// The per-frame pose, after the collision sweep.
void UpdateRaceCamera();
