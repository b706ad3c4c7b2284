#include "engine/component.h"

#include <cmath>

void N3D_COMPONENT::GetVertexCount(uint16_t* out) const {
  *out = triangleSet ? triangleSet->vertexCount : 0;
}

void N3D_COMPONENT::GetBoundingBox(float out[6]) const {
  out[0] = out[1] = out[2] = -3.4028235e38f;
  out[3] = out[4] = out[5] = 3.4028235e38f;
  if (!triangleSet) return;
  for (uint32_t i = 0; i < triangleSet->vertexCount; ++i) {
    const float p[3] = {triangleSet->vertices[i].x, triangleSet->vertices[i].y,
                        triangleSet->vertices[i].z};
    for (int k = 0; k < 3; ++k) {
      if (p[k] > out[k]) out[k] = p[k];
      if (p[k] < out[k + 3]) out[k + 3] = p[k];
    }
  }
}

void N3D_COMPONENT::GetBoundingSphere(float* radius, float centre[3]) const {
  float box[6];
  GetBoundingBox(box);
  float d2 = 0.0f;
  for (int k = 0; k < 3; ++k) {
    centre[k] = (box[k] + box[k + 3]) * 0.5f;
    float d = box[k] - box[k + 3];
    d2 += d * d;
  }
  *radius = std::sqrt(d2) * 0.5f;
}

bool N3D_DrawComponent(N3D_COMPONENT* component, const Mat4* matrix, uint32_t nodeFlags) {
  return true;
}

bool N3D_PrelightComponent(N3D_COMPONENT* component, const Mat4* matrix, uint32_t nodeFlags) {
  return true;
}
