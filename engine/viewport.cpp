#include "engine/viewport.h"

#include <cmath>
#include <cstring>

#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/render_state.h"
#include "platform/debug_output.h"

N3D_VIEWPORT* gCurrentViewport = nullptr;

namespace {

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// -ln 0.08: exp(-density z') leaves 8 % of the colour at the far plane.
constexpr float kFarFogExponent = 2.5257287f;

void RenderItem(void* item, void*) { static_cast<N3D_ENTITY*>(item)->RenderSubtree(nullptr); }

}  // namespace

N3D_VIEWPORTDESC::N3D_VIEWPORTDESC() { settings[0] = FloatBits(1.0f); }

void N3D_VIEWPORTDESC::SetClearColour(const float rgba[4]) {
  for (int i = 0; i < 3; ++i) clear[i] = FloatBits(rgba[i]);
  settings[0] = FloatBits(rgba[3]);
}

N3D_VIEWPORT::N3D_VIEWPORT() : light(kLightAmbient) {}

N3D_VIEWPORT::~N3D_VIEWPORT() {
  // The lights and entities under the ambient light go with the viewport;
  // each is taken off the light first, so none is left pointing at it.
  while (N3D_ENTITY* child = light.link.firstChild) {
    child->link.Unlink();
    N3D_DeleteEntity(child);
  }
  if (gCurrentViewport == this) gCurrentViewport = nullptr;
}

bool N3D_CreateViewport(N3D_VIEWPORT** out, const N3D_VIEWPORTDESC* desc) {
  if (!out) return false;
  *out = nullptr;
  if (!desc) return false;
  auto* viewport = new N3D_VIEWPORT();
  if (!gViewportPool.Add(viewport)) {
    delete viewport;
    return false;
  }
  viewport->device = desc->device;
  viewport->x = desc->x;
  viewport->y = desc->y;
  viewport->width = desc->width;
  viewport->height = desc->height;
  std::memcpy(viewport->clear, desc->clear, sizeof viewport->clear);
  std::memcpy(viewport->settings, desc->settings, sizeof viewport->settings);
  viewport->light.SetColour(desc->ambient);
  viewport->word = desc->word;
  if (gDeviceApi.CreateViewport) gDeviceApi.CreateViewport(viewport);
  N3D_SetCurrentViewport(viewport);
  *out = viewport;
  return true;
}

void N3D_DeleteAllViewports() {
  for (int i = 0; i < gViewportPool.Count(); ++i) {
    auto* viewport = static_cast<N3D_VIEWPORT*>(gViewportPool.Slot(i));
    if (!viewport) continue;
    if (gCurrentViewport == viewport) gCurrentViewport = nullptr;
    gViewportPool.Remove(viewport);
    if (gDeviceApi.DeleteViewport) gDeviceApi.DeleteViewport(viewport);
    delete viewport;
  }
  gCurrentViewport = nullptr;
}

bool N3D_SetCurrentViewport(N3D_VIEWPORT* viewport) {
  if (!viewport) return true;
  if (gDeviceApi.SetCurrentViewport) gDeviceApi.SetCurrentViewport(viewport);
  gCurrentViewport = viewport;
  return true;
}

N3D_VIEWPORT* N3D_GetCurrentViewport() { return gCurrentViewport; }

bool N3D_SetViewportCamera(N3D_VIEWPORT* viewport, N3D_CAMERA* camera) {
  if (!viewport) return false;
  viewport->camera = camera;
  if (!camera) return true;
  // The position-changed bit makes the next transform update rebuild both
  // from the camera's frame as it stands. Marking the orientation changed
  // too would rebuild the frame from the orientation quaternion and throw
  // away a LookAt, which writes the frame directly: a model viewport's
  // camera would then look along its x axis, away from the model.
  camera->flags |= kCameraViewChanged | kCameraProjectionChanged | kEntityPositionChanged;
  if (viewport->height != 0) camera->aspect = float(viewport->width) / float(viewport->height);
  return true;
}

void N3D_UpdateViewport(N3D_VIEWPORT* viewport) {
  if (viewport && gDeviceApi.UpdateViewport) gDeviceApi.UpdateViewport(viewport->device, viewport);
}

bool N3D_ClearViewport(N3D_VIEWPORT* viewport) {
  if (viewport && gDeviceApi.ClearViewport) gDeviceApi.ClearViewport(viewport);
  return true;
}

bool N3D_RenderViewportEntities(N3D_VIEWPORT* viewport) {
  if (viewport) viewport->sortList.ForEachItem(RenderItem, nullptr);
  return true;
}

bool N3D_ProjectPoint(const N3D_VIEWPORT* viewport, const float p[3], float* x, float* y,
                      float* inverseDepth) {
  if (!viewport) return false;
  const Mat4& m = viewport->viewProjection;
  const float px = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
  const float py = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
  const float w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
  const float farOverNear = viewport->camera ? viewport->camera->farOverNear : 0.0f;
  if (!(-w < px && px < w && -w < py && py < w && w >= 1.0f && w < farOverNear)) return false;
  if (x) *x = float(viewport->x) + float(viewport->width) * (1.0f - px / w) * 0.5f;
  if (y) *y = float(viewport->y) + float(viewport->height) * (1.0f + py / w) * 0.5f;
  if (inverseDepth) *inverseDepth = 1.0f / w;
  return true;
}

void N3D_SetViewportExpFog(const N3D_VIEWPORT* viewport, const float rgb[3]) {
  const N3D_CAMERA* camera = viewport ? viewport->camera : nullptr;
  if (!camera || !(camera->farOverNear > 0.0f)) {
    platform::DebugOutput("Viewport fog needs a viewport with a camera.\n");
    return;
  }
  N3D_SetExpFog(kFarFogExponent / camera->farOverNear, rgb);
}
