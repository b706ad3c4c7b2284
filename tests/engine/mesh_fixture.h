// Meshes drawn through the recording device into a viewport whose
// view-projection is the identity: a world point (x, y, z) is the
// transformed vertex (x', y', z') itself, the eye is at the origin looking
// along +z, the near plane is z = 1 and the far plane z = 100. Besides the
// library's own log, the triangle calls are caught in the process with the
// transformed vertices they carry.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/device/device_api.h"
#include "engine/material.h"
#include "engine/texture.h"
#include "engine/triangle_set.h"
#include "engine/viewport.h"
#include "tests/engine/engine_fixture.h"

// One triangle call: its material, its triangles with their vertices.
struct CaughtDraw {
  const N3D_MATERIAL* material;
  const N3D_TEXTURE* texture;
  bool texvert;
  uint32_t vertexCount, first, texcoordCount;
  std::vector<N3D_TRIANGLE> triangles;
  std::vector<N3D_CACHEVERTEX> vertices;  // the whole cache up to the highest index used
  std::vector<N3D_TEXCOORD> texcoords;

  const N3D_CACHEVERTEX& Corner(size_t triangle, int k) const {
    return vertices[triangles[triangle].v[k]];
  }
};

namespace mesh_fixture {
inline std::vector<CaughtDraw> gDraws;
inline const N3D_MATERIAL* gMaterial = nullptr;
inline const N3D_TEXTURE* gTexture = nullptr;
inline N3D_DEVICEAPI gReal;

inline void Catch(const N3D_TRIANGLE* t, uint32_t count, const N3D_CACHEVERTEX* v,
                  uint32_t vertexCount, const N3D_TEXCOORD* uv, uint32_t uvCount, uint32_t first,
                  bool texvert) {
  CaughtDraw d{gMaterial, gTexture, texvert, vertexCount, first, uvCount, {}, {}, {}};
  d.triangles.assign(t, t + count);
  d.vertices.assign(v, v + first + vertexCount);
  if (uv) d.texcoords.assign(uv, uv + uvCount);
  gDraws.push_back(std::move(d));
}
inline void CatchTL(const N3D_TRIANGLE* t, uint32_t count, const N3D_CACHEVERTEX* v,
                    uint32_t vertexCount, uint32_t first) {
  Catch(t, count, v, vertexCount, nullptr, 0, first, false);
  gReal.RenderTrisetTL(t, count, v, vertexCount, first);
}
inline void CatchTexvert(const N3D_TRIANGLE* t, uint32_t count, const N3D_CACHEVERTEX* v,
                         uint32_t vertexCount, const N3D_TEXCOORD* uv, uint32_t uvCount,
                         uint32_t first) {
  Catch(t, count, v, vertexCount, uv, uvCount, first, true);
  gReal.RenderTrisetTL_TEXVERT(t, count, v, vertexCount, uv, uvCount, first);
}
inline void CatchMaterial(N3D_MATERIAL* m) {
  gMaterial = m;
  gReal.SetCurrentMaterial(m);
}
inline void CatchTexture(N3D_TEXTURE* t) {
  gTexture = t;
  gReal.SetCurrentTexture(t);
}
}  // namespace mesh_fixture

// A mesh built through the engine's builders: vertices, triangles, and
// ranges of (material, texture, triangle count).
struct TestRange {
  N3D_MATERIAL* material;
  N3D_TEXTURE* texture;
  uint16_t triangles;
};

inline N3D_VERTEX V(float x, float y, float z, float u = 0, float v = 0) {
  return {x, y, z, 0, 0, 0, u, v};
}
inline N3D_TRIANGLE T(uint16_t a, uint16_t b, uint16_t c, uint16_t ta = 0, uint16_t tb = 0,
                      uint16_t tc = 0) {
  return {{a, b, c}, {ta, tb, tc}};
}

inline N3D_COMPONENT* MakeMesh(std::vector<N3D_VERTEX> vertices,
                               std::vector<N3D_TRIANGLE> triangles,
                               const std::vector<TestRange>& ranges,
                               std::vector<N3D_TEXCOORD> second = {}, bool computeNormals = true) {
  vertices.push_back({});
  N3D_TRIANGLESET d = {};
  d.vertices = vertices.data();
  d.triangles = triangles.data();
  d.vertexCount = uint16_t(vertices.size() - 1);
  d.triangleCount = uint16_t(triangles.size());
  d.texcoords = second.empty() ? nullptr : second.data();
  d.texcoordCount = uint16_t(second.size());
  N3D_TRIANGLESET* set = nullptr;
  if (!N3D_CreateTriangleSet(&set, &d, computeNormals, false, !second.empty(), false))
    return nullptr;
  N3D_COMPONENT* c = nullptr;
  if (!N3D_CreateComponent(&c, int(ranges.size()), "mesh")) return nullptr;
  c->SetTriangleSet(set);
  for (size_t i = 0; i < ranges.size(); ++i) {
    c->SetRange(ranges[i].material, ranges[i].triangles, int(i));
    if (ranges[i].texture) c->SetTexture(ranges[i].texture, int(i));
  }
  return c;
}

class MeshDrawTest : public EngineDeviceTest {
 protected:
  void SetUp() override {
    EngineDeviceTest::SetUp();
    N3D_VIEWPORTDESC desc;
    desc.width = 640;
    desc.height = 480;
    ASSERT_TRUE(N3D_CreateViewport(&viewport_, &desc));
    N3D_CAMERA templ;
    templ.nearClip = 1.0f;
    templ.farClip = 100.0f;
    ASSERT_TRUE(N3D_CreateCamera(&camera_, &templ));
    N3D_SetViewportCamera(viewport_, camera_);
    Mat4Identity(viewport_->viewProjection);
    camera_->position[0] = camera_->position[1] = camera_->position[2] = 0.0f;
    mesh_fixture::gReal = gDeviceApi;
    gDeviceApi.RenderTrisetTL = mesh_fixture::CatchTL;
    gDeviceApi.RenderTrisetTL_TEXVERT = mesh_fixture::CatchTexvert;
    gDeviceApi.SetCurrentMaterial = mesh_fixture::CatchMaterial;
    gDeviceApi.SetCurrentTexture = mesh_fixture::CatchTexture;
    mesh_fixture::gDraws.clear();
    mesh_fixture::gMaterial = nullptr;
    mesh_fixture::gTexture = nullptr;
  }
  void TearDown() override {
    if (gDeviceApi.RenderTrisetTL == mesh_fixture::CatchTL) gDeviceApi = mesh_fixture::gReal;
    EngineDeviceTest::TearDown();
  }

  N3D_MATERIAL* Material(uint32_t flags, float red = 1.0f) {
    N3D_MATERIAL templ = {};
    templ.diffuse[0] = red;
    templ.diffuse[1] = templ.diffuse[2] = templ.diffuse[3] = 1.0f;
    templ.shadingMode = 9;
    templ.flags = flags;
    N3D_MATERIAL* m = nullptr;
    N3D_CreateMaterial(&m, &templ, false);
    return m;
  }
  N3D_TEXTURE* Texture(const char* name) {
    N3D_TEXTURE* t = nullptr;
    N3D_CreateTexture(&t, name, 2, 2, nullptr, nullptr, 5, false);
    return t;
  }
  // The device calls logged from now on, those named by the prefixes only.
  void Mark() { mark_ = Calls("rec.so").size(); }
  std::vector<std::string> LoggedSince(const std::vector<std::string>& prefixes) {
    std::vector<std::string> calls = Calls("rec.so"), kept;
    for (size_t i = mark_; i < calls.size(); ++i)
      for (const std::string& p : prefixes)
        if (calls[i].compare(0, p.size(), p) == 0) kept.push_back(calls[i]);
    return kept;
  }
  std::vector<CaughtDraw>& Draws() { return mesh_fixture::gDraws; }

  N3D_VIEWPORT* viewport_ = nullptr;
  N3D_CAMERA* camera_ = nullptr;
  size_t mark_ = 0;
};
