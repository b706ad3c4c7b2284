// The lights of the viewports and the vertex lighting.
//
// Here only the least the mesh nodes need: bringing the lights into a node's
// object space, with no lights.
#pragma once

#include "math/matrix.h"

void N3D_TransformLights(const Mat4* objectMatrix);
