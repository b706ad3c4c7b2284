#include "engine/particles.h"

void N3D_UpdateEmitters(float dt) {}
void N3D_FreeParticles() {}
void N3D_ClearParticleTables() {}
