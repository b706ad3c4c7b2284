// A car's collision hull from its ".qz3" mesh: whatever the file holds, the
// load refuses it and leaves the shape as it was, or builds the box of its
// vertices (8 corners, 12 edges, 6 planes).
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input_file.h"
#include "physics/rigid_body_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FuzzInputFile(".qz3", data, size);
  RigidBodyShape shape;
  InitBoxShape(shape, 1, 2, 0.5f, 1000);
  uint8_t before[sizeof shape];
  std::memcpy(before, &shape, sizeof shape);
  if (!LoadCollisionHull(shape, path.c_str())) {
    if (std::memcmp(before, &shape, sizeof shape) != 0) __builtin_trap();
  } else if (shape.cornerCount != 8 || shape.edgeCount != 12 || shape.planeCount != 6) {
    __builtin_trap();
  }
  ResetRigidBodyShape(shape);
  return 0;
}
