#include "engine/particles.h"

void N3D_UpdateEmitters(float dt) {}
