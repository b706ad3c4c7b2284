#include "engine/lights.h"

void N3D_TransformLights(const Mat4* objectMatrix) {}
