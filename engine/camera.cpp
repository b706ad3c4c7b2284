#include "engine/camera.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kDefaultFov = 90.0f;
constexpr float kDefaultFar = 65000.0f;
constexpr float kDefaultNear = 1.0f;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

float TanHalf(float degrees) { return std::tan(degrees * kDegreesToRadians * 0.5f); }

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

N3D_CAMERA::N3D_CAMERA() { flags = kEntityKindCamera; }

void N3D_CAMERA::InitFromTemplate(const N3D_CAMERA& templ) {
  fov = templ.fov > 0.0f ? templ.fov : kDefaultFov;
  tanHalfFov = TanHalf(fov);
  farClip = templ.farClip > 0.0f ? templ.farClip : kDefaultFar;
  if (templ.nearClip > 0.0f) {
    nearClip = templ.nearClip;
    farOverNear = farClip / nearClip;
  } else {
    nearClip = kDefaultNear;
    farOverNear = farClip;
  }
  std::memcpy(target, templ.target, sizeof target);
  std::memcpy(up, templ.up, sizeof up);
}

void N3D_CAMERA::SetPosition(const float p[3]) {
  N3D_ENTITY::SetPosition(p);
  flags |= kCameraViewChanged;
}

// The field of view, the distances and the up vector mark only the position
// changed: that bit is enough for the next transform update to rebuild the
// view and projection from the frame as it stands. The orientation bit would
// rebuild the frame from the orientation quaternion and throw away the aim a
// LookAt wrote into it.
void N3D_CAMERA::SetFov(float degrees) {
  if (degrees == fov) return;
  fov = degrees;
  tanHalfFov = TanHalf(fov);
  flags |= kCameraProjectionChanged | kEntityPositionChanged;
}

void N3D_CAMERA::SetNearClip(float distance) {
  if (distance == nearClip) return;
  nearClip = distance;
  farOverNear = farClip / nearClip;
  flags |= kCameraProjectionChanged | kEntityPositionChanged;
}

void N3D_CAMERA::SetFarClip(float distance) {
  if (distance == farClip) return;
  farClip = distance;
  farOverNear = farClip / nearClip;
  flags |= kCameraProjectionChanged | kEntityPositionChanged;
}

void N3D_CAMERA::SetUpVector(const float v[3]) {
  std::memcpy(up, v, sizeof up);
  flags |= kCameraViewChanged | kEntityPositionChanged;
}

void N3D_CAMERA::LookAt(const float targetPoint[3]) {
  N3D_ENTITY::LookAt(targetPoint, up);
  flags |= kCameraViewChanged;
}

void N3D_CAMERA::BuildViewMatrix() {
  const float* x = &local[0];
  const float* y = &local[4];
  const float* z = &local[8];
  for (int r = 0; r < 3; ++r) {
    view[r * 4 + 0] = y[r];
    view[r * 4 + 1] = z[r];
    view[r * 4 + 2] = x[r];
    view[r * 4 + 3] = 0.0f;
  }
  view[12] = -Dot(position, y);
  view[13] = -Dot(position, z);
  view[14] = -Dot(position, x);
  view[15] = 1.0f;
}

bool N3D_CAMERA::GetFrustumPlanes(N3D_PLANE out[kFrustumPlaneCount]) const {
  N3D_BuildFrustumPlanes(out, position, &local.m[0], &local.m[8], &local.m[4], nearClip, farClip,
                         tanHalfFov, aspect);
  return true;
}

void N3D_CAMERA::OnTransformUpdated() {
  BuildViewMatrix();
  flags = (flags & ~kCameraViewChanged) | kCameraViewRebuilt;
  if (flags & kCameraProjectionChanged) {
    flags &= ~kCameraProjectionChanged;
    projection[0] = 1.0f / (nearClip * tanHalfFov);
    projection[5] = projection[0] * aspect;
    // The depth column equals the w column: the vertex transform takes its
    // depth from the third column, and the clip planes (x' = +-z', y' = +-z',
    // z' = 1 at the near distance, far / near at the far one) only hold for
    // depth in units of the near distance. With 1 here, any near distance but
    // 1 put every vertex outside the side planes.
    projection[10] = 1.0f / nearClip;
    projection[11] = 1.0f / nearClip;
    projection[15] = 0.0f;
  }
}

void N3D_CAMERA::UpdateMatrix() {
  previous = local;
  N3D_ENTITY::UpdateMatrix();
}

bool N3D_CreateCamera(N3D_CAMERA** out, const N3D_CAMERA* templ) {
  if (!out || !templ) return false;
  *out = nullptr;
  auto* camera = new N3D_CAMERA(*templ);
  camera->InitFromTemplate(*templ);
  camera->aspect = 1.0f;
  if (!camera->Register()) {
    delete camera;
    return false;
  }
  camera->flags |= kCameraViewChanged | kCameraProjectionChanged | kEntityChanged;
  Mat4Identity(camera->view);
  Mat4Identity(camera->projection);
  *out = camera;
  return true;
}
