// Cameras: entities that look at the scene, with a field of view, near and
// far distances, and the view and projection matrices they keep up to date
// in the transform update.
#pragma once

#include "engine/entity.h"
#include "engine/view_volume.h"

struct N3D_CAMERA : N3D_ENTITY {
  N3D_CAMERA();
  N3D_CAMERA(const N3D_CAMERA& other) = default;

  // Rebuilds the view matrix (and the projection when it changed).
  void OnTransformUpdated() override;
  // Keeps the local matrix of the previous update, then rebuilds it.
  void UpdateMatrix() override;

  void SetPosition(const float p[3]);
  void SetFov(float degrees);
  void SetNearClip(float distance);
  void SetFarClip(float distance);
  void SetUpVector(const float up[3]);
  void LookAt(const float targetPoint[3]);
  // Field of view, distances, target and up vector from the template, a
  // field of view or far distance that is not positive taking 90 degrees or
  // 65000, a near distance that is not positive 1.0.
  void InitFromTemplate(const N3D_CAMERA& templ);
  // The view matrix for row vectors: view x across, view y up, view z the
  // depth along the camera's forward axis.
  void BuildViewMatrix();
  // The six planes of the view volume (N3D_BuildFrustumPlanes) from the
  // position, the local axes (forward, side, up), near, far, field of view
  // and aspect. True.
  bool GetFrustumPlanes(N3D_PLANE out[kFrustumPlaneCount]) const;

  float nearClip = 0.0f;
  float farClip = 0.0f;
  float farOverNear = 0.0f;
  float fov = 0.0f;
  float tanHalfFov = 0.0f;
  float up[3] = {};
  float aspect = 1.0f;
  Mat4 view = {};
  Mat4 projection = {};
  uint32_t templateWord = 0;
  Mat4 previous = {};
};

// A registered camera copied from a template the caller filled; false for a
// null argument or a full entity pool.
bool N3D_CreateCamera(N3D_CAMERA** out, const N3D_CAMERA* templ);
