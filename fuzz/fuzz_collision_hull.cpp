// A car's collision hull from its ".qz3" mesh: whatever the file holds, the
// load refuses it and leaves the shape as it was, or builds the box of its
// vertices (8 corners, 12 edges, 6 planes); and the demo car 0 built with
// the file as its "collision.qz3" drives a small race on a flat ground,
// keeping a motion that is a number and staying within what it can drive
// (not standing on a hull thousands of units deep).
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_race.h"
#include "physics/rigid_body_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRaceFolder();
  static const FuzzCarFile hull = FuzzFindCarFile("collision.qz3");
  const std::string path = FuzzWriteFile(hull.path, data, size);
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

  gGameDb.BuildCarRecord(0);
  FuzzRaceDriveOverTheTrack();

  // The demo car's own hull back for the next input.
  FuzzWriteFile(hull.path, hull.bytes.data(), hull.bytes.size());
  return 0;
}
