// Track edges: their file, and how an edge that cuts into a box hull pushes
// it out.
#include <cmath>
#include <string>
#include <vector>

#include "tests/physics/track_files_fixture.h"
#include "tools/track_collision_writer.h"

namespace {

// A box hull x -2..2, y -1..1, z 0.5..1.5 with its centre of mass at
// (0, 0, 1): corner i has x from bit 0, y from bit 1, z from bit 2.
struct BoxHull {
  BoxHull() {
    for (int i = 0; i < 8; ++i)
      corners.push_back({i & 1 ? 2.0f : -2.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.5f : 0.5f});
    // Joins corners whose numbers differ in one bit, from the clear bit to the set one, so each
    // edge is listed once: corner 0 gives 0-1, 0-2 and 0-4, corner 7 gives none, 12 edges in all.
    for (int i = 0; i < 8; ++i)
      for (int bit : {1, 2, 4})
        if (!(i & bit)) edges.push_back({uint16_t(i), uint16_t(i | bit), {0, 0, 0}});
    // Distances are measured from the world origin along the outward normal, so the floor at z =
    // 0.5, facing down, has -0.5.
    planes = {{2, 1, 0, 0}, {2, -1, 0, 0}, {1, 0, 1, 0}, {1, 0, -1, 0}, {1.5f, 0, 0, 1}, {-0.5f, 0, 0, -1}};
    // The corners lie 2, 1 and 0.5 from the centre of mass, which makes about 2.29.
    shape.boundingRadius = std::sqrt(4 + 1 + 0.25f);
    Refresh();
  }
  // Points the shape and the hull at the vectors' storage. It must run again after a vector is
  // replaced or grows, because the old pointers and counts no longer hold; moving a corner in
  // place needs no call.
  void Refresh() {
    shape.edges = edges.data();
    shape.edgeCount = uint32_t(edges.size());
    hull = EdgeHull{{0, 0, 1}, &shape, planes.data(), uint32_t(planes.size()), corners.data(), uint32_t(corners.size())};
  }
  std::vector<Vec3> corners;
  std::vector<HullEdge> edges;
  std::vector<HullPlane> planes;
  RigidBodyShape shape;
  EdgeHull hull{};
};

class TrackEdgesTest : public TrackFilesTest {
 public:
  // Writes a grid file with the single edge a to b and its normal n, then loads it. A failed
  // ASSERT leaves only this helper: the failure is recorded, but the calling test runs on.
  void LoadOne(const Vec3& a, const Vec3& b, const Vec3& n) {
    tools::EdgeGridFile file;
    file.AddEdge(a, b, n);
    WriteTrackFile(".edges", file.Finish());
    ASSERT_TRUE(LoadEdges(kTrack));
  }
};

TEST_F(TrackEdgesTest, AKerbUnderTheHullPushesItUp) {
  // A kerb across the car at x = 1.5, 0.2 above the hull's floor.
  LoadOne({1.5f, -5, 0.7f}, {1.5f, 5, 0.7f}, {0, 0, 1});
  BoxHull box;
  Vec3 point{}, normal{};
  // The hull's floor edges cross x = 1.5 at z = 0.5, which is 0.7 - 0.5 = 0.2 below the kerb. The
  // push follows the kerb's normal, and the point lies on the hull, not on the kerb.
  float depth = CollideWithEdges(box.hull, &point, &normal);
  EXPECT_NEAR(depth, 0.2f, 1e-5);
  EXPECT_NEAR(normal.z, 1, 1e-6);
  EXPECT_NEAR(point.x, 1.5f, 1e-5);
  EXPECT_NEAR(point.z, 0.5f, 1e-5);
}

TEST_F(TrackEdgesTest, TheDeepestCrossingChoosesTheHullEdge) {
  LoadOne({1.5f, -5, 0.7f}, {1.5f, 5, 0.7f}, {0, 0, 1});
  BoxHull box;
  // The floor edge at y = +1 sags to z = 0.3.
  box.corners[2].z = box.corners[3].z = 0.3f;
  Vec3 point{}, normal{};
  // At x = 1.5 the sagging edge is 0.7 - 0.3 = 0.4 below the kerb and the one at y = -1 only 0.2,
  // so the deeper one gives both the depth and the point.
  EXPECT_NEAR(CollideWithEdges(box.hull, &point, &normal), 0.4f, 1e-5);
  EXPECT_NEAR(point.y, 1, 1e-6);
}

TEST_F(TrackEdgesTest, EdgesThatGiveNoPush) {
  struct Case {
    const char* what;
    Vec3 a, b, n;
    // The kerb's line passes about 1.53 from the centre of mass (1.5 across, 0.3 down): a radius
    // of 1 shuts it out, the box's own 2.29 does not.
    float boundingRadius;   // 0: the box's own
    bool onlyTopEdges;      // the shape lists only the hull edges above the kerb
  } cases[] = {
      {"line beyond the bounding radius", {1.5f, -5, 0.7f}, {1.5f, 5, 0.7f}, {0, 0, 1}, 1.0f, false},
      {"segment beside the hull", {1.5f, 3, 0.7f}, {1.5f, 9, 0.7f}, {0, 0, 1}, 0, false},
      {"hull corners exactly on the upright plane", {2, -5, 0.7f}, {2, 5, 0.7f}, {0, 0, 1}, 0, false},
      {"every crossing above the edge's plane", {1.5f, -5, 0.7f}, {1.5f, 5, 0.7f}, {0, 0, 1}, 0, true},
  };
  for (const Case& c : cases) {
    LoadOne(c.a, c.b, c.n);
    BoxHull box;
    if (c.boundingRadius) box.shape.boundingRadius = c.boundingRadius;
    if (c.onlyTopEdges) {
      std::vector<HullEdge> top;
      // Bit 2 set in both corners keeps the four edges at z = 1.5, well above the kerb's 0.7.
      for (const HullEdge& e : box.edges)
        if ((e.a & 4) && (e.b & 4)) top.push_back(e);
      box.edges = top;
      box.Refresh();
    }
    // The 7s show that a result of 0 leaves both outputs as they were.
    Vec3 point{7, 7, 7}, normal{7, 7, 7};
    EXPECT_EQ(CollideWithEdges(box.hull, &point, &normal), 0) << c.what;
    EXPECT_EQ(point.x, 7) << c.what;
    EXPECT_EQ(normal.x, 7) << c.what;
  }
}

TEST_F(TrackEdgesTest, AnEdgeThatMissesLetsTheNextOneOfTheCellPush) {
  tools::EdgeGridFile file;
  file.AddEdge({1.5f, 3, 0.7f}, {1.5f, 9, 0.7f}, {0, 0, 1});  // beside the hull
  file.AddEdge({1.5f, -5, 0.7f}, {1.5f, 5, 0.7f}, {0, 0, 1});
  WriteTrackFile(".edges", file.Finish());
  ASSERT_TRUE(LoadEdges(kTrack));
  BoxHull box;
  Vec3 point{}, normal{};
  // A search that gave up at the edge beside the hull would return 0 here.
  EXPECT_NEAR(CollideWithEdges(box.hull, &point, &normal), 0.2f, 1e-5);
}

TEST_F(TrackEdgesTest, RejectedFilesLeaveAnEmptyGrid) {
  tools::EdgeGridFile file;
  file.AddEdge({1.5f, -5, 0.7f}, {1.5f, 5, 0.7f}, {0, 0, 1});
  const std::string good = file.Finish();
  // A header of 20 bytes, then one edge of nine floats: a at 20, b at 32 and the normal at 44.
  const size_t cells = 20 + 36;
  // The number of index entries, of which the low 16 bits are enough here. The masks keep a
  // negative char from spreading its sign into the higher bits.
  const uint32_t ni = uint32_t(good[8] & 0xFF) | uint32_t(good[9] & 0xFF) << 8;
  // The cell table between the edges and the index takes 20000 bytes, two for each of 10000
  // entries.
  const size_t index = cells + 20000;
  struct Case {
    const char* what;
    // A plain function pointer can hold only lambdas that capture nothing, so the offsets come in
    // as arguments.
    void (*change)(std::string&, size_t cells, size_t index, uint32_t ni);
  } cases[] = {
      {"wrong magic", [](std::string& b, size_t, size_t, uint32_t) { b[0] = 'X'; }},
      {"zero extent", [](std::string& b, size_t, size_t, uint32_t) { PutF(b, 12, 0); }},
      {"not-a-number extent", [](std::string& b, size_t, size_t, uint32_t) { PutF(b, 16, std::nanf("")); }},
      {"cut short", [](std::string& b, size_t, size_t, uint32_t) { b.resize(b.size() - 2); }},
      {"header cut short", [](std::string& b, size_t, size_t, uint32_t) { b.resize(12); }},
      {"edge count past the file", [](std::string& b, size_t, size_t, uint32_t) { Put32(b, 4, 0x10000000); }},
      {"cell names a place past the index",
       [](std::string& b, size_t at, size_t, uint32_t ni) { Put16(b, at + 2 * 5050, uint16_t(ni)); }},
      {"index names a missing edge", [](std::string& b, size_t, size_t at, uint32_t) { Put16(b, at + 2, 2); }},
      {"last run not ended",
       [](std::string& b, size_t, size_t at, uint32_t ni) { Put16(b, at + 2 * (ni - 1), 1); }},
      // Edge 1's numbers that no track has.
      {"end point not a number", [](std::string& b, size_t, size_t, uint32_t) { PutF(b, 20 + 4, std::nanf("")); }},
      {"end point far away", [](std::string& b, size_t, size_t, uint32_t) { PutF(b, 20 + 12, 1e30f); }},
      {"normal of length 1e30", [](std::string& b, size_t, size_t, uint32_t) { PutF(b, 20 + 32, 1e30f); }},
      {"normal of length 0", [](std::string& b, size_t, size_t, uint32_t) { PutF(b, 20 + 32, 0); }},
      {"extent of 1e30", [](std::string& b, size_t, size_t, uint32_t) { PutF(b, 12, 1e30f); }},
  };
  BoxHull box;
  for (const Case& c : cases) {
    WriteTrackFile(".edges", good);
    ASSERT_TRUE(LoadEdges(kTrack));
    Vec3 point{}, normal{};
    // The good file's edge has to push first; otherwise the 0 after the failed load would not show
    // that the old grid is gone.
    ASSERT_GT(CollideWithEdges(box.hull, &point, &normal), 0);
    std::string bad = good;
    c.change(bad, cells, index, ni);
    WriteTrackFile(".edges", bad);
    EXPECT_FALSE(LoadEdges(kTrack)) << c.what;
    EXPECT_EQ(CollideWithEdges(box.hull, &point, &normal), 0) << c.what;
  }
  std::filesystem::remove(temp_.path() + "/Data/tracks/test.edges");
  EXPECT_FALSE(LoadEdges(kTrack));
  WriteTrackFile(".edges", good);
  ASSERT_TRUE(LoadEdges(kTrack));
  EXPECT_TRUE(FreeEdges());
  Vec3 point{}, normal{};
  EXPECT_EQ(CollideWithEdges(box.hull, &point, &normal), 0);
  // Corners outside the grid, or not numbers, contribute nothing.
  ASSERT_TRUE(LoadEdges(kTrack));
  // The kerb is loaded again at this point, so a result of 0 comes from the corners and not from
  // an empty grid.
  BoxHull lost;
  for (Vec3& c : lost.corners) c.x = std::nanf("");
  EXPECT_EQ(CollideWithEdges(lost.hull, &point, &normal), 0);
}

}  // namespace
