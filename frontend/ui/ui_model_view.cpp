// The model view and the Trophy page's trophy.
#include "frontend/ui/ui_model_view.h"

#include <algorithm>

#include "engine/camera.h"
#include "engine/device/device_api.h"
#include "engine/effect_slots.h"
#include "engine/entity.h"
#include "engine/lights.h"
#include "engine/mesh_node.h"
#include "engine/render_state.h"
#include "engine/viewport.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_menu_input.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "race/race_clock.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"

N3D_VIEWPORT* gTrophyViewport = nullptr;
N3D_CAMERA* gTrophyCamera = nullptr;
ModelView* gTrophyView = nullptr;

namespace {

constexpr float kDegree = 0.017453292f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kMaxPitch = 1.0471976f;
// The automatic turn runs on the race clock at 30 steps a second.
constexpr double kTurnStepsPerSecond = 30.0;
constexpr uint32_t kModelRenderBits = kRenderStateDepthTest | kRenderStateDepthWrite;
constexpr int kTrophyEffectSlot = 12;

struct TrophyRow {
  int32_t model;
  const char* texture;
  float pitch;
};
// Gold, silver, bronze.
constexpr TrophyRow kTrophies[3] = {{68, "trophy_gold", 18.0f}, {66, "trophy_silver", 30.0f},
                                    {65, "trophy_bronze", 20.0f}};
constexpr float kTrophySpin = -2.0f;
constexpr float kModelNearClip = 0.25f;
constexpr float kModelFarClip = 500.0f;
// The model viewports' camera stands this far from the model's origin on
// its +z side, up +y. Models are in world units (a car is about 5 long), so
// from 10 away a car fills about a third of a car preview and most of the
// title background's narrow view. On the +z side the view's tilt turns the
// model's top (+z) towards the camera; from the other side the model would
// be seen from below.
constexpr float kModelCameraDistance = 10.0f;

}  // namespace

ModelView::ModelView(float px, float py, int32_t modelIndex) : Widget(px, py) {
  modelSlot = LoadSlotModel(modelIndex);
  entity = modelSlot >= 0 ? GetSlotEntity(modelSlot) : nullptr;
  SetFocusable(true);
}

ModelView::~ModelView() {
  // Children first: they hang under the model.
  for (int32_t& child : children) {
    if (child >= 0) FreeObjectSlot(child);
    child = -1;
  }
  if (modelSlot >= 0) FreeObjectSlot(modelSlot);
  modelSlot = -1;
  if (gTrophyView == this) gTrophyView = nullptr;
}

void ModelView::Draw() {
  const uint32_t saved = N3D_GetRenderStateBits();
  N3D_SetRenderStateBits(kModelRenderBits, true);
  N3D_SetRenderStateBits(kRenderStateFog, false);
  if (viewport && gDeviceApi.ClearViewportDepthBuffer) gDeviceApi.ClearViewportDepthBuffer(viewport);
  if (entity) {
    if (!dragging) {
      yaw = float(gRaceTime * kTurnStepsPerSecond) * yawSpeed + yawBase;
      pitch += pitchSpeed;
    }
    pitch = std::clamp(pitch, 0.0f, kMaxPitch);
    Quat turn, tilt, orientation;
    QuatRotationZ(turn, yaw);
    QuatRotationX(tilt, kHalfPi - pitch);
    QuatMul(orientation, turn, tilt);
    entity->SetOrientation(orientation);
    entity->UpdateMatrix();
    // The model with its children (a car's wheels) under the model's own
    // matrix, from the identity.
    Mat4 identity;
    Mat4Identity(identity);
    entity->RenderSubtree(&identity);
  }
  N3D_RestoreRenderStateBits(saved);
}

bool ModelView::OnPointerDown(float, float) {
  if (draggable) {
    yawBase = yaw;
    pitchAtGrab = pitch;
    dragging = 1;
  }
  return true;
}

bool ModelView::OnPointerDrag(float, float) {
  if (!draggable) return true;
  int32_t dx = 0, dy = 0;
  UiGetPointerDelta(&dx, &dy);
  const float newYaw = yawBase - float(dx) * kDegree;
  const float newPitch = pitchAtGrab - float(dy) * kDegree;
  // The last step's speed carries on after the release.
  yawSpeed = newYaw - yaw;
  pitchSpeed = newPitch - pitch;
  yaw = newYaw;
  pitch = newPitch;
  return true;
}

bool ModelView::OnPointerUp(float, float) {
  if (draggable) dragging = 0;
  return true;
}

UiRect ModelView::GetRect(UiRect* out) {
  if (!viewport) {
    *out = UiRect{0.0f, 0.0f, 0.0f, 0.0f};
  } else {
    const float vx = viewport->x, vy = viewport->y;
    *out = UiRect{vx, vy, vx + float(viewport->width), vy + float(viewport->height)};
  }
  return *out;
}

void ModelView::SetSpin(float degreesPerFrame) { yawSpeed = degreesPerFrame * kDegree; }
void ModelView::SetPitch(float degrees) { pitch = degrees * kDegree; }
void ModelView::SetDraggable(bool on) { draggable = on ? 1 : 0; }

bool ModelView::AddChildModel(int32_t modelIndex, const float* position) {
  int32_t* free = std::find(children, children + kModelViewChildren, -1);
  // A child that could not be recorded would never be freed.
  if (free == children + kModelViewChildren || modelSlot < 0) return false;
  const int32_t child = LoadSlotChildModel(modelIndex, modelSlot);
  // A model that did not load leaves its slot free for others: it is not
  // this view's to free.
  N3D_ENTITY* node = child >= 0 ? GetSlotEntity(child) : nullptr;
  if (!node) return false;
  *free = child;
  SetSlotVisible(child, 1);
  node->SetPosition(position);
  node->UpdateMatrix();
  return true;
}

N3D_VIEWPORT* UiCreateModelViewport(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                                    const float (&ambient)[4], const ModelViewLight (&lights)[2], float fov,
                                    N3D_CAMERA** camera) {
  *camera = nullptr;
  N3D_VIEWPORTDESC desc;
  desc.x = x;
  desc.y = y;
  desc.width = width;
  desc.height = height;
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  desc.SetClearColour(black);
  std::copy(ambient, ambient + 4, desc.ambient);
  N3D_VIEWPORT* viewport = nullptr;
  if (!N3D_CreateViewport(&viewport, &desc)) return nullptr;
  // The lights belong to the new viewport, which is current now.
  for (const ModelViewLight& lamp : lights) {
    N3D_LIGHT* light = nullptr;
    if (!N3D_CreateLight(&light, kLightDirectionalSpecular)) continue;
    light->SetColour(lamp.colour);
    std::copy(lamp.direction, lamp.direction + 3, light->direction);
  }
  N3D_CAMERA templ;
  templ.up[1] = 1.0f;
  templ.fov = fov;
  templ.nearClip = kModelNearClip;
  templ.farClip = kModelFarClip;
  if (!N3D_CreateCamera(camera, &templ)) {
    *camera = nullptr;
    return viewport;
  }
  const float eye[3] = {0.0f, 0.0f, kModelCameraDistance}, origin[3] = {0.0f, 0.0f, 0.0f};
  (*camera)->SetPosition(eye);
  (*camera)->LookAt(origin);
  (*camera)->SetNearClip(kModelNearClip);
  (*camera)->SetFarClip(kModelFarClip);
  N3D_SetViewportCamera(viewport, *camera);
  return viewport;
}

void CreateTrophyViewport() {
  // A warm key light from one side, a blue one from the other.
  const ModelViewLight lights[2] = {{{0.7f, 0.5f, 0.2f, 0.0f}, {-1.0f, 0.0f, 0.1f}},
                                    {{0.05f, 0.04f, 0.5f, 0.0f}, {1.0f, 1.0f, 0.1f}}};
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  gTrophyViewport = UiCreateModelViewport(uint16_t(100.0f * gUiScaleX), uint16_t(130.0f * gUiScaleY),
                                          uint16_t(440.0f * gUiScaleX), uint16_t(330.0f * gUiScaleY), ambient,
                                          lights, 90.0f, &gTrophyCamera);
}

ModelView* LoadTrophyModel(int32_t place) {
  // Any place but first and second, also one below 1, wins the bronze.
  const TrophyRow& row = kTrophies[place == 1 || place == 2 ? place - 1 : 2];
  auto* view = new ModelView(0.0f, 0.0f, row.model);
  if (view->slot < 0) {
    delete view;
    return nullptr;
  }
  gTrophyView = view;
  view->SetViewport(gTrophyViewport, kViewportPassAfter);
  view->SetFocusable(false);
  view->SetDraggable(false);
  view->SetPitch(row.pitch);
  view->SetSpin(kTrophySpin);
  N3D_SetEffectSlotTexture(kTrophyEffectSlot, LoadGameTexture(row.texture, nullptr));
  ModelViewUseEffectSlot(view, kTrophyEffectSlot);
  return view;
}

bool ModelViewUseEffectSlot(ModelView* view, int slot) {
  N3D_ENTITY* model = view ? view->entity : nullptr;
  if (!model) return false;
  if (model->flags & kEntityKindLodGroup) return N3D_SetLodGroupEffectSlot(static_cast<N3D_LODGROUP*>(model), slot);
  if (model->flags & kEntityKindMeshNode) return N3D_SetMeshNodeEffectSlot(static_cast<N3D_MESHNODE*>(model), slot);
  return false;
}
