// Ground grid files (".gnd", "GD17" with a grid origin or "GD16" without):
// flat triangles given by their three corners, layered decks that let the
// ground search go on to a surface above them, and curved patches. Each
// triangle is listed in every cell its bounds touch, in the order added, so
// an upper deck added before the road beneath it is found first. Each
// triangle's plan reaches a millimetre-scale margin past its edges, so that
// neighbours sharing an edge leave no crack for the game's test to round into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/vector.h"
#include "tools/file_fields.h"

namespace tools {

class GroundWriter {
 public:
  // The grid covers extentX by extentY centred on (originX, originY).
  GroundWriter(float extentX, float extentY, float originX = 0, float originY = 0, bool withOrigin = true);

  // A flat triangle through three world points (any winding; its normal
  // points up); returns its number. flags: the ground flags (layered, no
  // cache); patch: a number from AddPatch or 0 for flat.
  int AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c, uint32_t flags = 0, uint16_t patch = 0);
  // A flat rectangle at height z as two triangles.
  void AddRectangle(float x0, float y0, float x1, float y1, float z, uint32_t flags = 0, uint16_t patch = 0);
  // A rectangle sloping from height z0 at x0 to z1 at x1.
  void AddSlope(float x0, float y0, float x1, float y1, float z0, float z1, uint32_t flags = 0);
  // A curved patch: height k1 u + k2 v + k3 u^2 + k4 v^2 + k5 u v + k6 with
  // u = x - x0, v = y - y0. Returns its number for AddTriangle.
  uint16_t AddPatch(float x0, float y0, const float k[6]);

  // The file; empty when a count no longer fits its 16-bit numbers. Fields,
  // when given, notes each number: the header's and the grid origin's in
  // part "header", the triangles' in "records", the patches' in "patches",
  // the cell table's, the index's and the triangles' patch numbers in "grid".
  std::string Finish(FileFields* fields = nullptr) const;
  bool WriteFile(const std::string& path) const;

 private:
  struct Triangle {
    Vec3 normal;
    float a1, b1, a2, b2, a3, b3;
    float originX, originY;
    float hx, hy, h0;
    uint16_t patch;
    uint32_t flags;
    float minX, minY, maxX, maxY;
  };
  int CellOf(float value, float origin, float extent) const;

  float extentX_, extentY_, originX_, originY_;
  bool withOrigin_;
  std::vector<Triangle> triangles_;
  std::vector<std::vector<float>> patches_;
};

}  // namespace tools
