// The race camera, updated once per logic frame after the collision sweep.
//
// Here only the least the scene loop needs: no camera to move yet.
#pragma once

void UpdateRaceCamera();
