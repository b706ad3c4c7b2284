// Viewports: screen rectangles the 3D scene is drawn into. Each has a camera,
// an ambient light that parents its lights, the six planes of its view
// volume, a sort list of the entities queued for it this frame and the
// view-projection matrix the drawing transforms with. Drawing goes to the
// current viewport (gCurrentViewport). Window thread only.
#pragma once

#include <cstdint>

#include "engine/camera.h"
#include "engine/device/n3d_device.h"
#include "engine/lights.h"
#include "engine/sort_list.h"
#include "engine/view_volume.h"
#include "math/matrix.h"

// What the caller fills to make a viewport.
struct N3D_VIEWPORTDESC {
  // All zero, clear alpha 1 (its bits in settings[0]).
  N3D_VIEWPORTDESC();
  // The clear colour: red, green, blue as bits of clear[], alpha of settings[0].
  void SetClearColour(const float rgba[4]);

  void* device = nullptr;
  uint16_t x = 0, y = 0, width = 0, height = 0;
  uint32_t clear[3] = {};
  // settings[0]: the clear alpha; low 16 bits of settings[1]: the offset the
  // scene traversal adds to the level of detail it picks.
  uint32_t settings[2] = {};
  // The ambient light's colour.
  float ambient[4] = {};
  uint32_t word = 0;
};

// The device library reads the head of this record (N3D_VIEWPORTHEAD): its
// first fields are exactly those.
struct N3D_VIEWPORT {
  // Ambient light of kind 1, rectangle, camera and matrices zero, empty
  // sort list.
  N3D_VIEWPORT();
  // Destroys every entity attached under the ambient light, then the light.
  ~N3D_VIEWPORT();
  N3D_VIEWPORT(const N3D_VIEWPORT&) = delete;
  N3D_VIEWPORT& operator=(const N3D_VIEWPORT&) = delete;

  void* device = nullptr;
  uint16_t x = 0, y = 0, width = 0, height = 0;
  uint32_t clear[3] = {};
  uint32_t settings[2] = {};
  N3D_CAMERA* camera = nullptr;
  N3D_LIGHT light;
  N3D_PLANE planes[kFrustumPlaneCount] = {};
  N3D_SORTLIST sortList;
  uint32_t word = 0;
  // The camera's view matrix times its projection, set each frame by the
  // game's camera step.
  Mat4 viewProjection = {};
  Mat4 second = {};
};

extern N3D_VIEWPORT* gCurrentViewport;

// A new viewport from the description, made in the device and current.
// False, out null, for a null description or a full viewport pool.
bool N3D_CreateViewport(N3D_VIEWPORT** out, const N3D_VIEWPORTDESC* desc);
// Deletes every viewport (device first); no viewport is current afterwards.
void N3D_DeleteAllViewports();
// Null is ignored; otherwise the device's and the engine's current viewport.
// True.
bool N3D_SetCurrentViewport(N3D_VIEWPORT* viewport);
N3D_VIEWPORT* N3D_GetCurrentViewport();
// Binds the camera: its view and projection are rebuilt at the next
// transform update, with aspect width / height. True.
bool N3D_SetViewportCamera(N3D_VIEWPORT* viewport, N3D_CAMERA* camera);
// Sends a changed rectangle or settings to the device; null ignored.
void N3D_UpdateViewport(N3D_VIEWPORT* viewport);
// Clears the viewport's area through the device; null ignored. True.
bool N3D_ClearViewport(N3D_VIEWPORT* viewport);
// Draws every queued entity of the sort list, list 0 first, each as a
// subtree without a parent matrix. True.
bool N3D_RenderViewportEntities(N3D_VIEWPORT* viewport);
// The screen position of a world point through the viewport's
// view-projection matrix: false when it lies outside the view volume, nearer
// than the near plane or at or beyond the far plane. inverseDepth may be
// null.
bool N3D_ProjectPoint(const N3D_VIEWPORT* viewport, const float point[3], float* x, float* y,
                      float* inverseDepth);
// Exponential fog that leaves 8 % of the colour at the camera's far plane
// (density ln 12.5 / (far / near) per unit of depth).
void N3D_SetViewportExpFog(const N3D_VIEWPORT* viewport, const float rgb[3]);
