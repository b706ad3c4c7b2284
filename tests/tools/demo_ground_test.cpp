// The demo tracks' ground files, as the build laid them out in the game
// folder, read back through the game's own ground reader by the path the
// track loader opens: the wheels must find the road
// model's surface everywhere along the road, on the bridge deck of the keys
// and on the road beneath it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "kernel/data_paths.h"
#include "physics/ground_grid.h"
#include "physics/rigid_body_shape.h"
#include "physics/track_edges.h"
#include "physics/wall_grid.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "tools/track_generator.h"

namespace {

using tools::TrackLayout;
using tools::Vec3f;

// The ground files of the game folder this build laid out, read by the
// game's own path.
class DemoGround : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(TYROVAST_GAME_DIR));
    platform::PathsFlushCache();
  }
  void TearDown() override {
    FreeGround();
    FreeDeresGrid();
    platform::SetGameFolder(saved_);
    platform::PathsFlushCache();
  }

  // "data\models\tracks\TheKeys\Platinum\TheKeys": the base path the
  // track loader hands to the ground reader.
  static std::string BasePath(int circuit, int length) {
    return std::string(TrackPath(kCircuitFolderNames[circuit])) + "\\" + kLengthNames[length] + "\\" +
           kCircuitFolderNames[circuit];
  }

  std::string saved_;
};

Vec3 Above(Vec3f p, float lift) { return Vec3{p.x, p.y, p.z + lift}; }

TEST_F(DemoGround, EveryTrackFindsItsRoadAndVergesAtTheirHeight) {
  for (int circuit = 0; circuit < 4; ++circuit) {
    for (int length = 0; length < 3; ++length) {
      SCOPED_TRACE(BasePath(circuit, length));
      ASSERT_TRUE(LoadGround(BasePath(circuit, length).c_str()));
      TrackLayout t = tools::GenerateTrack(circuit, length);
      const float half = t.roadWidth * 0.5f;
      // Across the road and the verges at every sample: the road is level
      // across, so each point lies at the sample's height.
      for (size_t i = 0; i < t.centre.size(); ++i) {
        const tools::CentreSample& s = t.centre[i];
        for (float across : {-half - 10.0f, -half * 0.9f, 0.0f, half * 0.5f, half + 10.0f}) {
          Vec3f p{s.position.x + s.left.x * across, s.position.y + s.left.y * across, s.position.z};
          Vec3 normal;
          float h = GroundHeightNormalAt(Above(p, 0.5f), &normal);
          ASSERT_NEAR(h, p.z, 0.02f) << "sample " << i << " across " << across;
          ASSERT_GT(normal.z, 0.9f) << "sample " << i;
          // A wheel sunk a little into the road still finds it.
          ASSERT_NEAR(GroundHeightAt(Above(p, -1.5f)), p.z, 0.02f) << "sample " << i;
        }
      }
      // Beyond the grid's corner there is no ground.
      EXPECT_EQ(GroundHeightAt(Vec3{t.halfExtent + 10.0f, t.halfExtent + 10.0f, 0.0f}), kNoGround);
    }
  }
}

// Everything of the demo tracks and cars that the collision readers hold to
// the race's ranges passes their checks: no track runs without its walls,
// edges or de-res surfaces, and no car without its hull.
TEST_F(DemoGround, EveryTracksCollisionFilesAndEveryCarsHullPassTheReadersChecks) {
  for (int circuit = 0; circuit < 4; ++circuit)
    for (int length = 0; length < 3; ++length) {
      const std::string base = BasePath(circuit, length);
      EXPECT_TRUE(LoadWalls(base.c_str())) << base;
      EXPECT_TRUE(LoadEdges(base.c_str())) << base;
      EXPECT_TRUE(LoadDeresGrid(base.c_str())) << base;
    }
  FreeWalls();
  FreeEdges();
  for (uint32_t car = 0; car < uint32_t{kCarRecords}; ++car) {
    RigidBodyShape shape;
    EXPECT_TRUE(LoadCollisionHull(shape, CarFilePath(car, "collision.qz3").c_str())) << car;
    ResetRigidBodyShape(shape);
  }
}

// The moon's rolling road lies on curved patches that follow its crests and
// dips: between two samples the curved ground bows below the flat triangles
// in a dip and above them over a crest, by no more than a few centimetres
// (on each sample's line across it meets them, where the test above looks),
// and the race's height queries take it.
TEST_F(DemoGround, TheMoonsRoadFollowsItsCrestsAndDipsInCurvedPatches) {
  for (int length = 0; length < 3; ++length) {
    SCOPED_TRACE(BasePath(3, length));
    ASSERT_TRUE(LoadGround(BasePath(3, length).c_str()));
    ASSERT_GT(GroundPatchCount(), 0u);
    TrackLayout t = tools::GenerateTrack(3, length);
    const size_t n = t.centre.size();
    int bent = 0, bowed = 0;
    for (size_t i = 0; i < n; ++i) {
      const tools::CentreSample &s = t.centre[i], &e = t.centre[(i + 1) % n];
      // How the road's height bends about the stretch from sample i to i + 1.
      const float bend = t.centre[(i + 2) % n].position.z - e.position.z - s.position.z +
                         t.centre[(i + n - 1) % n].position.z;
      // A third of the way across the road, halfway along the stretch.
      const Vec3f p{(s.position.x + e.position.x) * 0.5f + s.left.x * 3.0f,
                    (s.position.y + e.position.y) * 0.5f + s.left.y * 3.0f, (s.position.z + e.position.z) * 0.5f};
      const float curved = GroundHeightAt(Above(p, 0.5f));
      gGroundCurvedPatches = 0;
      const float flat = GroundHeightAt(Above(p, 0.5f));
      gGroundCurvedPatches = 1;
      ASSERT_NEAR(curved, flat, 0.05f) << "sample " << i;
      if (std::fabs(bend) < 0.05f) continue;
      ++bent;
      bowed += (curved - flat) * bend < 0.0f;
    }
    EXPECT_GT(bent, 0);
    EXPECT_EQ(bowed, bent);
    EXPECT_GT(GroundCurvedHeights(), 0u);
  }
}

TEST_F(DemoGround, TheBridgeOfTheKeysIsADeckOverTheRoad) {
  for (int length = 0; length < 3; ++length) {
    SCOPED_TRACE(BasePath(2, length));
    ASSERT_TRUE(LoadGround(BasePath(2, length).c_str()));
    TrackLayout t = tools::GenerateTrack(2, length);
    // The crossing: the two samples nearest each other in plan whose heights
    // differ by more than a car.
    size_t upper = 0, lower = 0;
    float nearest = 1e9f;
    for (size_t i = 0; i < t.centre.size(); ++i)
      for (size_t j = 0; j < t.centre.size(); ++j) {
        Vec3f a = t.centre[i].position, b = t.centre[j].position;
        float d = std::hypot(a.x - b.x, a.y - b.y);
        if (a.z > b.z + 8.0f && d < nearest) nearest = d, upper = i, lower = j;
      }
    ASSERT_LT(nearest, 5.0f) << "no bridge found";
    Vec3f deck = t.centre[upper].position, road = t.centre[lower].position;
    // On the deck, and a car's height under it at the same place.
    EXPECT_NEAR(GroundHeightAt(Above(deck, 0.5f)), deck.z, 0.02f);
    Vec3 beneath{deck.x, deck.y, road.z + 0.5f};
    float roadThere = GroundHeightAt(beneath);
    EXPECT_NEAR(roadThere, road.z, 0.5f);
    EXPECT_LT(roadThere, deck.z - 8.0f);
  }
}

TEST(DemoGroundLayout, TheGroundIsTheRoadModelsOwnSurface) {
  // Every ground triangle is a triangle of the road model (the road surface
  // and the verges: all of the model but its walls), and every one of those
  // is ground.
  for (int circuit = 0; circuit < 4; ++circuit) {
    TrackLayout t = tools::GenerateTrack(circuit, 2);
    using Corners = std::array<float, 9>;
    auto key = [](Vec3f a, Vec3f b, Vec3f c) { return Corners{a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z}; };
    std::vector<Corners> ground, model;
    for (const tools::TrackTriangle& g : t.ground) ground.push_back(key(g.a, g.b, g.c));
    for (const auto& mesh : t.road) {
      if (mesh.texture.find("_wall") != std::string::npos) continue;
      for (const auto& tri : mesh.triangles)
        model.push_back(key(mesh.vertices[tri[0]].position, mesh.vertices[tri[1]].position,
                            mesh.vertices[tri[2]].position));
    }
    std::sort(ground.begin(), ground.end());
    std::sort(model.begin(), model.end());
    EXPECT_EQ(ground, model) << kCircuitFolderNames[circuit];
  }
}

}  // namespace

namespace {

// A car that leaves the course, over the wall, under it or off the ground,
// crosses a de-res surface and is put back; one driving along the road,
// over the bridge of the keys or under it, crosses none.
TEST_F(DemoGround, EveryWayOffTheCourseCrossesADeresSurface) {
  for (int circuit = 0; circuit < 4; ++circuit) {
    for (int length = 0; length < 3; ++length) {
      SCOPED_TRACE(BasePath(circuit, length));
      ASSERT_TRUE(LoadDeresGrid(BasePath(circuit, length).c_str()));
      TrackLayout t = tools::GenerateTrack(circuit, length);
      const float beyond = t.roadWidth * 0.5f + 15.0f;
      for (size_t i = 0; i < t.centre.size(); ++i) {
        const tools::CentreSample& s = t.centre[i];
        const Vec3 from = Above(s.position, 1.0f);
        const Vec3 next = Above(t.centre[(i + 1) % t.centre.size()].position, 1.0f);
        ASSERT_FALSE(SegmentCrossesDeres(from, Vec3Sub(next, from))) << "along the road at sample " << i;
        if (i % 5 != 0) continue;
        // Where the other road of the keys passes over or under, the curtain
        // stops short of it.
        bool crossing = false;
        for (const tools::CentreSample& o : t.centre)
          crossing |= std::hypot(o.position.x - s.position.x, o.position.y - s.position.y) < beyond + 20.0f &&
                      std::fabs(o.position.z - s.position.z) > 6.0f;
        if (crossing) continue;
        struct Case {
          float side, rise;
        };
        // Low beyond the wall, as a car falling where there is no ground
        // passes; high over it, as a car thrown over the wall flies.
        for (Case c : {Case{1, -300}, Case{-1, -300}, Case{1, 150}, Case{-1, 150}}) {
          // Halfway to the next sample, clear of the seams between the
          // curtain's panels.
          const tools::CentreSample& e = t.centre[(i + 1) % t.centre.size()];
          const Vec3 mid{(s.position.x + e.position.x) * 0.5f, (s.position.y + e.position.y) * 0.5f,
                         (s.position.z + e.position.z) * 0.5f};
          const Vec3 left{(s.left.x + e.left.x) * 0.5f, (s.left.y + e.left.y) * 0.5f, 0.0f};
          const Vec3 start{mid.x, mid.y, mid.z + 1.0f};
          const Vec3 to{mid.x + left.x * beyond * c.side, mid.y + left.y * beyond * c.side, mid.z + c.rise};
          ASSERT_TRUE(SegmentCrossesDeres(start, Vec3Sub(to, start)))
              << "sample " << i << " side " << c.side << " rise " << c.rise;
        }
      }
      FreeDeresGrid();
    }
  }
}

}  // namespace
