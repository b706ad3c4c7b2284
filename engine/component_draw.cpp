#include "engine/component.h"

bool N3D_DrawComponent(N3D_COMPONENT* component, const Mat4* matrix, uint32_t nodeFlags) {
  return true;
}

bool N3D_PrelightComponent(N3D_COMPONENT* component, const Mat4* matrix, uint32_t nodeFlags) {
  return true;
}

void N3D_GenTriangleTexCoords(uint32_t i0, uint32_t i1, uint32_t i2) {}
