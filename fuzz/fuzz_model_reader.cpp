// .qz4 model files: whatever a file holds, the reader refuses it with
// nothing left in the pools, or builds a component whose ranges and
// triangles stay inside its triangle set.
#include <cstdint>
#include <cstdlib>

#include "engine/engine_objects.h"
#include "engine/model_reader.h"
#include "fuzz/fuzz_component_check.h"
#include "platform/debug_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (platform::DebugOutputSetQuiet(true),
                       N3D_SetModelTextureHook([](const char*, const char*) -> N3D_TEXTURE* {
                         return nullptr;  // no disk look-ups
                       }),
                       true);
  (void)quiet;
  float offset[3];
  const bool loaded = N3D_LoadModelFromBytes(data, size, "fuzz\\model", offset, 1);
  if (!loaded && (gComponentPool.Used() || gTriangleSetPool.Used() || gMaterialPool.Used()))
    std::abort();
  FuzzCheckComponents();
  N3D_ReleaseAll();
  return 0;
}
