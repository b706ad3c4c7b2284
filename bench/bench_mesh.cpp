// The cost of drawing meshes, stage by stage: vertices transformed, then
// transformed and lit per vertex, per second; the engine's side of a frame
// of the standard scene (facing test, transformation, lighting, clipping and
// submission, with the device's triangle calls doing nothing); and the whole
// frame through the "Spindle Software" device. The device's share is the
// whole frame less the engine's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/backface_cull.h"
#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/lights.h"
#include "engine/vertex_cache.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "tests/engine/standard_scene.h"

namespace {

// The software device started through the engine in a game folder of its
// own, with the standard scene built once.
struct Setup {
  Setup() {
    platform::DebugOutputSetQuiet(true);
    char pattern[] = "/tmp/tyrovast_bench_mesh_XXXXXX";
    root = mkdtemp(pattern);
    const std::string libraries = root + "/" + kDeviceLibraryFolderName;
    std::filesystem::create_directory(libraries);
    std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                               libraries + "/Spindle Software.so");
    platform::SetGameFolder(root);
    N3D_SetDeviceLibraryName("Spindle Software");
    // The device keeps the display request: it lives as long as the device.
    mode.width = 640;
    mode.height = 480;
    mode.depth = 16;
    mode.settingA = 2;
    mode.settingB = 60;
    mode.options = N3D_OPTION_DEPTH | N3D_OPTION_4 | N3D_OPTION_FOG;
    ok = N3D_StartDeviceMode(&mode) && scene.Build();
    real = gDeviceApi;
  }
  ~Setup() {
    if (N3D_IsDeviceInitialised()) N3D_CloseDevice();
    std::filesystem::remove_all(root);
  }
  std::string root;
  N3D_DISPLAYMODE mode = {};
  bool ok = false;
  standard_scene::Scene scene;
  N3D_DEVICEAPI real;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// A ball of the scene (425 vertices) placed where the camera sees it.
N3D_MESHNODE* Ball() { return TheSetup().scene.nodes[1]; }

void NoTriangles(const N3D_TRIANGLE*, uint32_t, const N3D_CACHEVERTEX*, uint32_t, uint32_t) {}
void NoTexvert(const N3D_TRIANGLE*, uint32_t, const N3D_CACHEVERTEX*, uint32_t,
               const N3D_TEXCOORD*, uint32_t, uint32_t) {}

// Every vertex and triangle of the ball referenced and visible, in view.
const N3D_TRIANGLESET* PrepareBall() {
  N3D_MESHNODE* node = Ball();
  const N3D_TRIANGLESET* set = node->component->triangleSet;
  TheSetup().scene.Draw();  // transforms, view-projection and lights as in a frame
  Mat4MulAffine(gObjectToView, node->local, TheSetup().scene.viewport->viewProjection);
  N3D_TransformLights(node, &node->local);
  for (uint32_t t = 0; t < set->triangleCount; ++t) gTriangleVisible[t] = 1;
  return set;
}

void MarkAll(const N3D_TRIANGLESET* set) {
  for (uint32_t i = 0; i < set->vertexCount; ++i) gVertexCache[i].flags = kCacheReferenced;
}

void BM_TransformVertices(benchmark::State& state) {
  if (!TheSetup().ok) return state.SkipWithError("no software device");
  const N3D_TRIANGLESET* set = PrepareBall();
  for (auto _ : state) {
    MarkAll(set);
    N3D_TransformClipLit(set->vertices, set->vertexCount, 0);
    benchmark::DoNotOptimize(gVertexCache[0].x);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * set->vertexCount);
}
BENCHMARK(BM_TransformVertices);

void BM_TransformAndLightVertices(benchmark::State& state) {
  if (!TheSetup().ok) return state.SkipWithError("no software device");
  const N3D_TRIANGLESET* set = PrepareBall();
  gCurrentMaterial = Ball()->component->materials[0];
  for (auto _ : state) {
    MarkAll(set);
    N3D_TransformClipLit(set->vertices, set->vertexCount, 0);
    gNextClipVertex = set->vertexCount;
    N3D_SubmitClipLit(set->triangles, set->triangleCount, 0, gOutsideUnion, 0, 0);
    N3D_ResetEmittedTriangles();
    benchmark::DoNotOptimize(gVertexCache[0].r);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * set->vertexCount);
}
BENCHMARK(BM_TransformAndLightVertices);

// The engine's side of a frame: the scene drawn with the device's triangle
// calls doing nothing (and no clear).
void BM_SceneEngineOnly(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (!setup.ok) return state.SkipWithError("no software device");
  gDeviceApi.RenderTrisetTL = NoTriangles;
  gDeviceApi.RenderTrisetTL_TEXVERT = NoTexvert;
  const uint32_t before = N3D_GetRenderStats()->verticesTransformed;
  for (auto _ : state) {
    N3D_UpdateAllEntities();
    for (N3D_MESHNODE* node : setup.scene.nodes) node->RenderSubtree(nullptr);
  }
  const uint32_t vertices = N3D_GetRenderStats()->verticesTransformed - before;
  gDeviceApi = setup.real;
  state.counters["vertices/s"] = benchmark::Counter(double(vertices), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneEngineOnly)->Unit(benchmark::kMicrosecond);

// The whole frame: bracket, clear, engine and software rasteriser.
void BM_SceneFrame(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (!setup.ok) return state.SkipWithError("no software device");
  for (auto _ : state) setup.scene.Frame();
  if (const char* png = std::getenv("MESH_BENCH_PNG")) gDeviceApi.DumpFrame(png);
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond);

}  // namespace
