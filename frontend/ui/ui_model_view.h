// ModelView: one model of the game's model table, optionally with child
// models attached (a car's wheels), drawn in a viewport of its own before
// or after the page's plain widgets (SetViewport with the pass). It turns
// slowly with the race clock; the player can grab it with the pointer to
// turn and tilt it, and a flick leaves it spinning at the speed of the last
// drag step. Also the Trophy page's viewport and trophy.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_widgets.h"

struct N3D_CAMERA;
struct N3D_ENTITY;
struct N3D_VIEWPORT;

constexpr int32_t kModelViewChildren = 4;

class ModelView : public Widget {
 public:
  // Loads the model into an object slot; without it the view draws
  // nothing but its depth clear.
  ModelView(float x, float y, int32_t modelIndex);
  // Frees the model's slot and every child slot.
  ~ModelView() override;

  void Draw() override;
  bool OnPointerDown(float x, float y) override;
  bool OnPointerDrag(float x, float y) override;
  bool OnPointerUp(float x, float y) override;
  // The viewport's rectangle; empty without a viewport.
  UiRect GetRect(UiRect* out) override;

  // Degrees per 1/30 s of race time; negative turns the other way.
  void SetSpin(float degreesPerFrame);
  void SetPitch(float degrees);
  void SetDraggable(bool on);
  // Attaches a model under the view's model at the position (three floats)
  // and shows it. Up to four children; a further one is not loaded (false).
  bool AddChildModel(int32_t modelIndex, const float* position);

  N3D_ENTITY* entity = nullptr;
  float yaw = 0.0f;
  float pitch = 0.5235988f;
  float yawSpeed = 0.0349066f;
  float pitchSpeed = 0.0f;
  float yawBase = 0.7853982f;
  float pitchAtGrab = 0.0f;
  uint8_t draggable = 1;
  uint8_t dragging = 0;
  // The object slot of the model (the widget's own table entry is slot).
  int32_t modelSlot = -1;
  // The child models' object slots, -1 where empty.
  int32_t children[kModelViewChildren] = {-1, -1, -1, -1};
};

// A directional light of a model viewport.
struct ModelViewLight {
  float colour[4];
  float direction[3];
};
// A viewport for model views: the rectangle in display pixels (y up from
// the bottom), cleared to black, with the ambient colour, two directional
// lights and a camera at (0, 0, 10) looking at the origin with up (0, 1, 0),
// the field of view, near clip 0.25 and far clip 500. Null when the engine could not make it;
// the camera (null if it could not be made) goes to *camera.
N3D_VIEWPORT* UiCreateModelViewport(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                                    const float (&ambient)[4], const ModelViewLight (&lights)[2], float fov,
                                    N3D_CAMERA** camera);

// The Trophy page's viewport (100, 130, 440 x 330 of the UI plane), its two
// lights and its camera; called by the page's init before LoadTrophyModel.
void CreateTrophyViewport();
// The trophy of a finishing place (1 gold, 2 silver, 3 and later bronze;
// places below 1 show the bronze too) as the trophy view in the trophy
// viewport. Null when the widget could not be made.
ModelView* LoadTrophyModel(int32_t place);
// Makes the view's model (a level-of-detail group or a mesh node) use the
// material-effect slot; false when the view has no such model.
bool ModelViewUseEffectSlot(ModelView* view, int slot);
// The trophy page's engine objects and view, null until made.
extern N3D_VIEWPORT* gTrophyViewport;
extern N3D_CAMERA* gTrophyCamera;
extern ModelView* gTrophyView;
