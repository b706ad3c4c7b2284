// The particle emitters, stepped once per frame by the game's main loop.
//
// Here only the least the scene loop needs: a step with no emitters.
#pragma once

// Advances every emitter by dt seconds.
void N3D_UpdateEmitters(float dt);
