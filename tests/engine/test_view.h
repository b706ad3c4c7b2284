// A full-screen 640 x 480 view for drawing tests: a viewport with the clear
// and ambient colours and a camera (up +z) at eye looking at target.
#pragma once

#include <cstring>

#include "engine/camera.h"
#include "engine/viewport.h"

struct TestView {
  N3D_VIEWPORT* viewport = nullptr;
  N3D_CAMERA* camera = nullptr;
};

inline TestView MakeTestView(const float clear[4], const float ambient[4], const float eye[3], const float target[3],
                             float farClip = 100.0f, float fov = 60.0f) {
  TestView view;
  N3D_VIEWPORTDESC desc;
  desc.width = 640;
  desc.height = 480;
  desc.SetClearColour(clear);
  if (ambient) std::memcpy(desc.ambient, ambient, sizeof desc.ambient);
  if (!N3D_CreateViewport(&view.viewport, &desc)) return TestView{};
  N3D_CAMERA templ;
  templ.fov = fov;
  templ.nearClip = 1.0f;
  templ.farClip = farClip;
  templ.up[2] = 1.0f;
  if (!N3D_CreateCamera(&view.camera, &templ)) return TestView{};
  N3D_SetViewportCamera(view.viewport, view.camera);
  view.camera->SetPosition(eye);
  view.camera->LookAt(target);
  return view;
}
