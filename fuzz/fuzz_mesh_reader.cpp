// .qz3 mesh files: whatever a file holds, the parse refuses it or gives
// blocks of the sizes it counted, and the load builds nothing or a
// component whose ranges and triangles stay inside its triangle set.
#include <cstdint>
#include <cstdlib>

#include "engine/engine_objects.h"
#include "engine/mesh_reader.h"
#include "fuzz/fuzz_component_check.h"
#include "platform/debug_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (platform::DebugOutputSetQuiet(true),
                       N3D_SetLegacyModelTextureHook([](const char*) -> N3D_TEXTURE* {
                         return nullptr;  // no disk look-ups
                       }),
                       true);
  (void)quiet;
  N3D_MESHFILE file;
  if (N3D_ParseMeshFile(data, size, "fuzz", &file) &&
      (file.groupTriangles > file.triangles.size() || file.vertices.size() > 65535))
    std::abort();
  float offset[3];
  const bool loaded = N3D_LoadLegacyModelFromBytes(data, size, "fuzz\\mesh", offset, 1);
  if (loaded != (gComponentPool.Used() == 1) || (!loaded && (gTriangleSetPool.Used() || gMaterialPool.Used())))
    std::abort();
  FuzzCheckComponents();
  N3D_ReleaseAll();
  return 0;
}
