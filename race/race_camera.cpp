#include "race/race_camera.h"

#include "engine/camera.h"
#include "gamedata/gamedb.h"

N3D_CAMERA* gRaceCameras[2] = {nullptr, nullptr};
int32_t gCameraViewIndex = 0;

N3D_CAMERA* CreateRaceCameras(int32_t which) {
  if (which != 0 && which != 1) return nullptr;
  N3D_CAMERA templ;
  N3D_CAMERA* camera = nullptr;
  if (which == 0) {
    templ.up[2] = 1.0f;
    templ.fov = static_cast<float>(gGameDb.GetFieldOfView());
    if (!N3D_CreateCamera(&camera, &templ)) return nullptr;
    camera->SetNearClip(gGameDb.GetNearClip());
    camera->SetFarClip(static_cast<float>(gGameDb.GetViewDistance()));
    gCameraViewIndex = 1;
  } else {
    templ.up[1] = 1.0f;
    templ.fov = 90.0f;
    templ.nearClip = 1.0f;
    templ.farClip = 600.0f;
    if (!N3D_CreateCamera(&camera, &templ)) return nullptr;
  }
  gRaceCameras[which] = camera;
  return camera;
}

void UpdateRaceCamera() {}
