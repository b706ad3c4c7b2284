// The particles' view of the race's physics: the pose and motion of the
// rigid bodies that emitters follow, and the track's ground under a point
// (tyre tracks, bouncing particles). The scene set-up installs it at every
// scene start and takes it away at the scene's end. Window thread only.
#pragma once

void InstallParticleWorld();
void RemoveParticleWorld();
