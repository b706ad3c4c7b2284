// Edge files (".edges"): whatever a file holds, the loader refuses it with an
// empty grid or gives one whose push-outs stay inside its arrays, and the
// demo car driven over its edges on a flat ground keeps a motion that is a
// number and stays within what it can drive.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_race.h"
#include "physics/track_edges.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRaceFolder();
  std::string path = FuzzInputFile(".edges", data, size);
  path.resize(path.size() - 6);
  const bool loaded = LoadEdges(path.c_str());
  // A box hull placed at a few points of the grid.
  static std::vector<HullEdge> edges = [] {
    std::vector<HullEdge> e;
    for (int i = 0; i < 8; ++i)
      for (int bit : {1, 2, 4})
        if (!(i & bit)) e.push_back({uint16_t(i), uint16_t(i | bit), {0, 0, 0}});
    return e;
  }();
  RigidBodyShape shape;
  shape.edges = edges.data();
  shape.edgeCount = uint32_t(edges.size());
  shape.boundingRadius = 2.5f;
  for (const Vec3& c : {Vec3{0, 0, 1}, Vec3{-60, 40, 0}, Vec3{90, -90, 3}, Vec3{7.5f, 3, 0.2f}}) {
    Vec3 corners[8];
    for (int i = 0; i < 8; ++i)
      corners[i] = {c.x + (i & 1 ? 2.0f : -2.0f), c.y + (i & 2 ? 1.0f : -1.0f), c.z + (i & 4 ? 0.5f : -0.5f)};
    HullPlane planes[6] = {{c.x + 2, 1, 0, 0},      {-(c.x - 2), -1, 0, 0}, {c.y + 1, 0, 1, 0},
                           {-(c.y - 1), 0, -1, 0},  {c.z + 0.5f, 0, 0, 1},  {-(c.z - 0.5f), 0, 0, -1}};
    EdgeHull hull{c, &shape, planes, 6, corners, 8};
    Vec3 point, normal;
    CollideWithEdges(hull, &point, &normal);
  }
  if (loaded) FuzzRaceDriveOverTheTrack();
  FreeEdges();
  return 0;
}
