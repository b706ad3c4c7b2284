/*
 * Builds the viewport and the model view that show one car over a UI page. Rectangles come in UI
 * plane units and are scaled to the display; the viewport is made first, because the model view is
 * attached to it, and it can later be moved without rebuilding the car. The environment map is a
 * separate last step on a finished view.
 */
#include "frontend/game/car_preview.h"

#include "engine/camera.h"
#include "engine/effect_slots.h"
#include "engine/entity.h"
#include "engine/mesh_node.h"
#include "engine/viewport.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_model_view.h"
#include "gamedata/gamedb.h"
#include "platform/debug_output.h"

namespace {

constexpr int kPreviewEffectSlot = 12;

// The fraction is cut off, so 101 at scale 1.5 gives 151. A scaled value has to lie within 0 to
// 65535, since the narrowing wraps others: -1 would become 65535.
uint16_t Scaled(float v, float scale) { return static_cast<uint16_t>(static_cast<int32_t>(v * scale)); }

}  // namespace

N3D_VIEWPORT* PreviewViewport(const PreviewRect& rect, float fieldOfView) {
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  const ModelViewLight lights[2] = {{{0.5f, 0.4f, 0.4f, 0}, {-1, 0, 0.1f}}, {{0.4f, 0.4f, 0.5f, 0}, {1, 1, 0.1f}}};
  N3D_CAMERA* camera = nullptr;
  N3D_VIEWPORT* viewport = UiCreateModelViewport(0, 0, Scaled(rect.width, gUiScaleX), Scaled(rect.height, gUiScaleY),
                                                 ambient, lights, fieldOfView, &camera);
  if (!viewport) {
    platform::DebugOutput("Car preview: no viewport left: the car is not shown\n");
    return nullptr;
  }
  MovePreviewViewport(viewport, rect.x, rect.y);
  return viewport;
}

void MovePreviewViewport(N3D_VIEWPORT* viewport, float x, float y) {
  if (!viewport) return;
  // A viewport's y runs up from the bottom of the display, as the UI
  // plane's does.
  viewport->x = Scaled(x, gUiScaleX);
  viewport->y = Scaled(y, gUiScaleY);
  N3D_UpdateViewport(viewport);
}

ModelView* NewCarModelView(uint32_t car, N3D_VIEWPORT* viewport, int32_t pass) {
  auto* view = new ModelView(0, 0, static_cast<int32_t>(gGameDb.GetCarBodyModel(car)));
  // A car without a record is shown as its body alone, since the wheel mounts come from the
  // record.
  if (const CarRecord* record = gGameDb.GetCarRecord(car))
    for (int wheel = 0; wheel < 4; ++wheel)
      view->AddChildModel(static_cast<int32_t>(gGameDb.GetCarWheelModel(car, wheel)),
                          record->handling.wheels[wheel].mount);
  view->SetViewport(viewport, pass);
  view->SetDraggable(false);
  view->SetFocusable(false);
  return view;
}

CarPreview BuildCarPreview(const PreviewRect& rect, float fieldOfView, uint32_t car, int32_t pass) {
  CarPreview preview;
  preview.viewport = PreviewViewport(rect, fieldOfView);
  // Without a viewport no view is built, so both members stay null.
  if (preview.viewport) preview.view = NewCarModelView(car, preview.viewport, pass);
  return preview;
}

void ShowCarEnvironmentMap(ModelView* view, N3D_TEXTURE* map) {
  if (!view || !view->entity || !map) {
    platform::DebugOutput("Car preview: no environment map: the car shows without its reflection\n");
    return;
  }
  // One slot serves every preview, so a later call's map replaces the earlier one there.
  N3D_SetEffectSlotTexture(kPreviewEffectSlot, map);
  ModelViewUseEffectSlot(view, kPreviewEffectSlot);
}
