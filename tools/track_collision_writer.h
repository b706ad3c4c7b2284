// The track collision files the game reads for walls, de-res surfaces and
// track edges: ".walls" and ".deres" (triangles in a 128 x 128 cell grid of
// 16 x 16 buckets) and ".edges" (segments in a 100 x 100 cell grid). The
// writers file each triangle or edge into every cell that its ground-plan
// box, widened by a margin, touches, so that the game's cell walks and
// sphere collections find it.
#pragma once

#include <string>
#include <vector>

#include "math/vector.h"
#include "tools/file_fields.h"
#include "physics/track_edges.h"
#include "physics/wall_grid.h"

namespace tools {

// The wall through a, b, c, its front the side from which the three corners
// are seen counter-clockwise.
WallTriangle MakeWallTriangle(const Vec3& a, const Vec3& b, const Vec3& c);

struct WallGridFile {
  // "WL15" with the origin offset, "WL14" without (every ".deres" file).
  std::string magic = "WL15";
  float extentX = 256;
  float extentY = 256;
  float originX = 0;
  float originY = 0;
  float margin = 1.0f;

  // Adds the triangle (as MakeWallTriangle) and returns its wall number.
  int AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c);
  // Adds a wall as it stands, filed into the cells of the given ground-plan
  // box.
  int AddWall(const WallTriangle& wall, float minX, float minY, float maxX, float maxY);
  // The file's bytes. Wall record 0 is a blank one (runs end at 0, so it can
  // never be named); the added walls are records 1 onward. Fields, when
  // given, notes each number: the header's and the origin's in part
  // "header", the walls' in "records", the bucket table's, index's and cell
  // lists' in "grid".
  std::string Finish(FileFields* fields = nullptr) const;

  struct Entry {
    WallTriangle wall;
    float minX, minY, maxX, maxY;
  };
  std::vector<Entry> walls;
};

struct EdgeGridFile {
  float extentX = 256;
  float extentY = 256;
  // A hull corner that an edge cuts under may lie a car's length from it.
  float margin = 4.0f;

  // Adds an edge and returns its edge number (1 for the first).
  int AddEdge(const Vec3& a, const Vec3& b, const Vec3& normal);
  // The file's bytes; fields as the wall grid's (the edges are the records,
  // the cell table and index the grid).
  std::string Finish(FileFields* fields = nullptr) const;

  std::vector<TrackEdge> edges;
};

}  // namespace tools
