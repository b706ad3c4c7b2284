// The turning car of the car selection and Car Style pages: a viewport of
// its own with two lights and a camera looking at the origin, and a model
// view of the car's body with its four wheels. A page makes one viewport
// and moves it from car to car.
#pragma once

#include <cstdint>

struct N3D_TEXTURE;
struct N3D_VIEWPORT;
class ModelView;

struct CarPreview {
  N3D_VIEWPORT* viewport = nullptr;
  ModelView* view = nullptr;
};

// The preview's rectangle on the UI plane: its lower left corner (x, y,
// y upwards) and its size; the viewport takes it scaled to the display.
struct PreviewRect {
  float x, y, width, height;
};

// A preview viewport at the rectangle, with the camera's field of view;
// null when none can be made.
N3D_VIEWPORT* PreviewViewport(const PreviewRect& rect, float fieldOfView);
// Moves the preview viewport's lower left corner to (x, y) of the UI plane.
void MovePreviewViewport(N3D_VIEWPORT* viewport, float x, float y);
// A model view of the car (body and wheels at their mounts) in the viewport,
// not draggable and not focusable; null when the widget cannot be made.
ModelView* NewCarModelView(uint32_t car, N3D_VIEWPORT* viewport, int32_t pass);
// Both of the above.
CarPreview BuildCarPreview(const PreviewRect& rect, float fieldOfView, uint32_t car, int32_t pass);

// The preview's reflection: the environment map goes into material-effect
// slot 12 and every material group of the car's body draws through it. A
// missing map (or view) leaves the car as drawn, with a debugger line.
void ShowCarEnvironmentMap(ModelView* view, N3D_TEXTURE* map);
