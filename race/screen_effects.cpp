/*
 * Flash and roll requests are parked in file state between frames, and ApplyCameraEffects uses
 * them up once for the viewport it is given. The roll goes in first, so the view-projection
 * product, the flash sprite's place and the saved camera position are all taken from the rolled
 * camera. The flash is no separate drawing pass but a sprite held just beyond the near plane.
 */
#include "race/screen_effects.h"

#include <cmath>
#include <cstring>

#include "engine/camera.h"
#include "engine/entity.h"
#include "engine/sprites.h"
#include "engine/viewport.h"
#include "math/quaternion.h"
#include "race/scene/display_device.h"

N3D_SPRITE* gScreenFlashSprite = nullptr;
float gScreenFlashColour[4] = {0, 0, 0, 1};

namespace {

bool gFlashPending = false;
Quat gCameraRoll = {1, 0, 0, 0};
bool gRollPending = false;
float gCameraPosition[3] = {0, 0, 0};

}  // namespace

void SetScreenFlash(const float rgba[4]) {
  if (rgba[0] == 0.0f && rgba[1] == 0.0f && rgba[2] == 0.0f) {
    if (gDeviceCapBlendAny) N3D_HideSprite(gScreenFlashSprite);
    gFlashPending = false;
    std::memcpy(gScreenFlashColour, rgba, sizeof gScreenFlashColour);
    return;
  }
  if (gDeviceCapBlendAny) {
    if (!gScreenFlashSprite) gScreenFlashSprite = N3D_CreateSprite(kSpriteBall, 0);
    N3D_ShowSprite(gScreenFlashSprite);
  }
  // Requests of (0.5, 0, 0) and (0.2, 0.3, 0) before the same frame give (0.5, 0.3, 0).
  for (int i = 0; i < 3; ++i) gScreenFlashColour[i] = std::fmax(gScreenFlashColour[i], rgba[i]);
  gFlashPending = true;
}

void RequestCameraRoll(const float q[4]) {
  if (q[0] != 1.0f) {
    gCameraRoll = Quat{q[0], q[1], q[2], q[3]};
    gRollPending = true;
  } else {
    gRollPending = false;
  }
}

void GetCameraPosition(float out[3]) { std::memcpy(out, gCameraPosition, sizeof gCameraPosition); }

void ResetScreenFlash() { gScreenFlashSprite = nullptr; }

void ApplyCameraEffects(N3D_VIEWPORT* viewport) {
  if (!viewport || !viewport->camera) return;
  N3D_CAMERA* cam = viewport->camera;
  if (gRollPending) {
    Mat4 roll, rolled;
    QuatToMatrix4(roll, gCameraRoll);
    Mat4Mul(rolled, roll, cam->local);
    cam->local = rolled;
    // The view must be rebuilt from the rolled local matrix before the product below reads it, or
    // the roll would miss this frame.
    cam->BuildViewMatrix();
    gRollPending = false;
  }
  Mat4Mul(viewport->viewProjection, cam->view, cam->projection);
  if (gFlashPending) {
    const float* forward = &cam->local.m[0];
    const float d = 2.0f * cam->nearClip;
    const float p[3] = {cam->position[0] + d * forward[0], cam->position[1] + d * forward[1],
                        cam->position[2] + d * forward[2]};
    if (gDeviceCapBlendAny && gScreenFlashSprite) {
      // The sprite's extent grows with its distance: a near clip of 0.5 and a tangent of 0.6 give
      // d = 1 and h = 0.6, and an aspect of 1.5 makes the second size 0.4.
      const float h = d * cam->tanHalfFov;
      N3D_SetSpritePosition(gScreenFlashSprite, p);
      N3D_SetSpriteColourRGB(gScreenFlashSprite, gScreenFlashColour[0], gScreenFlashColour[1],
                             gScreenFlashColour[2]);
      N3D_SetSpriteSize(gScreenFlashSprite, h, cam->aspect != 0.0f ? h / cam->aspect : h);
    }
    gScreenFlashColour[0] = gScreenFlashColour[1] = gScreenFlashColour[2] = 0.0f;
    gScreenFlashColour[3] = 1.0f;
    gFlashPending = false;
  }
  std::memcpy(gCameraPosition, cam->position, sizeof gCameraPosition);
  cam->flags &= ~kCameraViewRebuilt;
}
