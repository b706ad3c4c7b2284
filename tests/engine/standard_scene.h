// The standard scene: a checkered ground and seven balls under an ambient
// colour, a directional light with specular and a point light, with
// exponential fog, seen by a camera above the ground looking along +x. Built
// through the engine's builders on whatever device is open; the mesh tests
// check its pixels and the mesh benchmark times its frames.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/entity.h"
#include "engine/lights.h"
#include "engine/material.h"
#include "engine/mesh_node.h"
#include "engine/render_state.h"
#include "engine/render_stats.h"
#include "engine/texture.h"
#include "engine/triangle_set.h"
#include "engine/viewport.h"

namespace standard_scene {

// A triangle set of the vertices, every triangle turned to face away from
// inside (the point given), so that its face plane looks outwards.
inline N3D_TRIANGLESET* BuildSet(std::vector<N3D_VERTEX> v, std::vector<N3D_TRIANGLE> t,
                                 const float inside[3]) {
  for (N3D_TRIANGLE& tri : t) {
    const N3D_VERTEX &a = v[tri.v[0]], &b = v[tri.v[1]], &c = v[tri.v[2]];
    const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                        e1[0] * e2[1] - e1[1] * e2[0]};
    const float out[3] = {(a.x + b.x + c.x) / 3 - inside[0], (a.y + b.y + c.y) / 3 - inside[1],
                          (a.z + b.z + c.z) / 3 - inside[2]};
    if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0) std::swap(tri.v[1], tri.v[2]);
  }
  v.push_back({});
  N3D_TRIANGLESET d = {};
  d.vertices = v.data();
  d.triangles = t.data();
  d.vertexCount = uint16_t(v.size() - 1);
  d.triangleCount = uint16_t(t.size());
  N3D_TRIANGLESET* set = nullptr;
  N3D_CreateTriangleSet(&set, &d, true, true, false, false);
  return set;
}

// A ball of the radius about the origin, texture coordinates wrapped round.
inline N3D_TRIANGLESET* Ball(float radius, int around, int rings) {
  std::vector<N3D_VERTEX> v;
  std::vector<N3D_TRIANGLE> t;
  for (int j = 0; j <= rings; ++j) {
    const float phi = 3.14159265f * float(j) / float(rings);
    for (int i = 0; i <= around; ++i) {
      const float theta = 6.2831853f * float(i) / float(around);
      v.push_back({radius * std::sin(phi) * std::cos(theta), radius * std::sin(phi) * std::sin(theta),
                   radius * std::cos(phi), 0, 0, 0, float(i) / float(around) * 4,
                   float(j) / float(rings) * 2});
    }
  }
  const int row = around + 1;
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < around; ++i) {
      const uint16_t a = uint16_t(j * row + i), b = uint16_t(a + 1), c = uint16_t(a + row),
                     d = uint16_t(c + 1);
      if (j > 0) t.push_back({{a, c, b}, {0, 0, 0}});
      if (j < rings - 1) t.push_back({{b, c, d}, {0, 0, 0}});
    }
  const float centre[3] = {0, 0, 0};
  return BuildSet(std::move(v), std::move(t), centre);
}

// The ground: cells x cells squares of the size from (x0, y0), at z = 0,
// four texture repeats per square.
inline N3D_TRIANGLESET* Ground(float x0, float y0, float size, int cells) {
  std::vector<N3D_VERTEX> v;
  std::vector<N3D_TRIANGLE> t;
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i)
      v.push_back({x0 + size * float(i), y0 + size * float(j), 0, 0, 0, 0, float(i), float(j)});
  const int row = cells + 1;
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const uint16_t a = uint16_t(j * row + i), b = uint16_t(a + 1), c = uint16_t(a + row),
                     d = uint16_t(c + 1);
      t.push_back({{a, b, d}, {0, 0, 0}});
      t.push_back({{a, d, c}, {0, 0, 0}});
    }
  const float below[3] = {0, 0, -1000};
  return BuildSet(std::move(v), std::move(t), below);
}

struct Scene {
  N3D_VIEWPORT* viewport = nullptr;
  N3D_CAMERA* camera = nullptr;
  N3D_LIGHT* sun = nullptr;
  N3D_LIGHT* lamp = nullptr;
  std::vector<N3D_MESHNODE*> nodes;
  N3D_MESHNODE* glass = nullptr;
  // Ball centres, in the order of nodes after the ground.
  std::vector<std::array<float, 3>> balls;
  static constexpr float kFogColour[3] = {0.5f, 0.6f, 0.8f};
  static constexpr float kClearColour[4] = {0.1f, 0.1f, 0.3f, 1.0f};

  N3D_MATERIAL* Material(float r, float g, float b, uint32_t flags, float transparency,
                         float power) {
    N3D_MATERIAL templ = {};
    templ.diffuse[0] = r, templ.diffuse[1] = g, templ.diffuse[2] = b, templ.diffuse[3] = 1;
    templ.specular[0] = templ.specular[1] = templ.specular[2] = power > 0 ? 1.0f : 0.0f;
    templ.specularPower = power;
    templ.transparency = transparency;
    templ.shadingMode = power > 0 ? 10 : 9;
    templ.flags = flags;
    N3D_MATERIAL* m = nullptr;
    N3D_CreateMaterial(&m, &templ, false);
    return m;
  }

  N3D_MESHNODE* Node(N3D_TRIANGLESET* set, N3D_MATERIAL* m, N3D_TEXTURE* t, const float p[3]) {
    N3D_COMPONENT* c = nullptr;
    if (!set || !N3D_CreateComponent(&c, 1, "part")) return nullptr;
    c->SetTriangleSet(set);
    c->SetRange(m, set->triangleCount, 0);
    c->SetTexture(t, 0);
    N3D_MESHNODE* node = nullptr;
    if (!N3D_CreateMeshNode(&node, c, "part")) return nullptr;
    node->SetPosition(p);
    node->UpdateBounds();
    nodes.push_back(node);
    return node;
  }

  // Needs an open device. False when any part cannot be made.
  bool Build() {
    N3D_VIEWPORTDESC desc;
    desc.width = 640;
    desc.height = 480;
    desc.SetClearColour(kClearColour);
    const float ambient[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    std::memcpy(desc.ambient, ambient, sizeof ambient);
    if (!N3D_CreateViewport(&viewport, &desc)) return false;
    N3D_CAMERA templ;
    templ.fov = 60.0f;
    templ.nearClip = 1.0f;
    templ.farClip = 120.0f;
    const float up[3] = {0, 0, 1};
    std::memcpy(templ.up, up, sizeof up);
    if (!N3D_CreateCamera(&camera, &templ)) return false;
    N3D_SetViewportCamera(viewport, camera);
    const float eye[3] = {-6, 0, 3}, target[3] = {20, 0, 1};
    camera->SetPosition(eye);
    camera->LookAt(target);

    if (!N3D_CreateLight(&sun, kLightDirectionalSpecular)) return false;
    const float white[4] = {0.65f, 0.65f, 0.65f, 1};
    sun->SetColour(white);
    // From the left (+y) and above.
    const float towardSun[3] = {0.0f, 0.8f, 0.6f};
    std::memcpy(sun->direction, towardSun, sizeof towardSun);
    if (!N3D_CreateLight(&lamp, kLightPoint)) return false;
    const float orange[4] = {1.0f, 0.4f, 0.0f, 1};
    lamp->SetColour(orange);
    lamp->SetRange(4.0f);

    // A 4 x 4 checker of two greys.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint8_t g = ((x ^ y) & 1) ? 250 : 120;
        pixels.insert(pixels.end(), {g, g, g});
      }
    N3D_TEXTURE* checker = nullptr;
    if (!N3D_CreateTexture(&checker, "checker", 4, 4, pixels.data(), nullptr, 8, false))
      return false;
    const std::vector<uint8_t> whitePixels(4 * 4 * 3, 255);
    N3D_TEXTURE* plain = nullptr;
    if (!N3D_CreateTexture(&plain, "plain", 4, 4, whitePixels.data(), nullptr, 8, false))
      return false;

    const float origin[3] = {0, 0, 0};
    if (!Node(Ground(-10, -40, 2.5f, 32), Material(1, 1, 1, 0, 0, 0), checker, origin))
      return false;
    struct BallAt {
      float x, y, z, r, g, b;
      uint32_t flags;
      float transparency;
    } const kBalls[] = {
        {8, 0, 1.5f, 1.0f, 0.2f, 0.2f, 0, 0},       // red, in the middle
        {8, 4, 1.5f, 0.2f, 1.0f, 0.2f, 0, 0},       // green, left
        {8, -4, 1.5f, 0.2f, 0.2f, 1.0f, 0, 0},      // blue, right
        {14, 4, 1.5f, 1, 1, 1, 0, 0},               // white, near, left
        {90, 40, 1.5f, 1, 1, 1, 0, 0},              // white, far, left (fogged)
        {3, -2.5f, 1.5f, 1, 1, 1, kMaterialTranslucent, 0.5f},  // glass, in front of the blue
        {5, -6, 1.5f, 1, 1, 1, 0, 0},               // white, beside the lamp
    };
    N3D_TRIANGLESET* ball = standard_scene::Ball(1.5f, 24, 16);
    for (const BallAt& b : kBalls) {
      const float p[3] = {b.x, b.y, b.z};
      // The coloured balls shine.
      const float power = b.r != b.g || b.g != b.b ? 8.0f : 0.0f;
      N3D_MESHNODE* node = Node(ball, Material(b.r, b.g, b.b, b.flags, b.transparency, power), plain, p);
      if (!node) return false;
      if (b.flags & kMaterialTranslucent) glass = node;
      balls.push_back({b.x, b.y, b.z});
    }
    // The lamp hangs beside the last ball, on the side facing the camera.
    const float lampAt[3] = {3.4f, -5.3f, 1.2f};
    lamp->SetPosition(lampAt);

    N3D_SetRenderStateBits(kRenderStateDepthTest | kRenderStateDepthWrite, true);
    N3D_SetRenderStateBits(kRenderStateFog, true);
    return true;
  }

  // Transforms, the view-projection and fog; the frame's drawing without the
  // frame bracket.
  void Draw() {
    N3D_UpdateAllEntities();
    Mat4Mul(viewport->viewProjection, camera->view, camera->projection);
    N3D_SetViewportExpFog(viewport, kFogColour);
    N3D_ClearViewport(viewport);
    for (N3D_MESHNODE* node : nodes) node->RenderSubtree(nullptr);
  }

  // A whole frame. False when the device refused it.
  bool Frame() {
    if (!N3D_BeginFrame()) return false;
    Draw();
    N3D_EndFrame(0);
    return true;
  }
};

}  // namespace standard_scene
