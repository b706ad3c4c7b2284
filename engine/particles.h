// The particle emitters, stepped once per frame by the game's main loop.
//
// Here only the least the scene loop needs: a step with no emitters.
#pragma once

// Advances every emitter by dt seconds.
void N3D_UpdateEmitters(float dt);
// The engine's release and scene reset: every emitter and sprite freed, and
// the tables cleared.
void N3D_FreeParticles();
void N3D_ClearParticleTables();
