// A body meets the track's written walls and edges through the collision
// sweep: a wall stops a box driven into it, an edge under a box lifts it off.
#include <string>

#include "physics/pair_tests.h"
#include "physics/track_edges.h"
#include "physics/wall_grid.h"
#include "tests/physics/physics_fixture.h"
#include "tools/track_collision_writer.h"
#include "tools/zip_writer.h"

namespace {

class TrackWorldTest : public PhysicsTest {
 protected:
  void TearDown() override {
    FreeWalls();
    FreeEdges();
    PhysicsTest::TearDown();
  }
};

TEST_F(TrackWorldTest, AWrittenWallStopsABoxDrivenIntoIt) {
  tools::WallGridFile walls;
  walls.AddTriangle({10, -5, 0}, {10, -5, 10}, {10, 5, 0});
  walls.AddTriangle({10, 5, 0}, {10, -5, 10}, {10, 5, 10});
  ASSERT_TRUE(tools::WriteHostFile(Path("track.walls"), walls.Finish()));
  ASSERT_TRUE(LoadWalls(Path("track").c_str()));

  auto b = SimBody::Box(2, 1, 0.5f, 10, {0, 0, 1});
  b->shape.flags |= kShapeSharedCornerValues;
  b->shape.wallBounce = 0.3f;
  Collider* c = AddCollider(&b->body, kColliderPlayerCar, kWorldWalls, kWorldWalls, 0, 0);
  RigidBodySetVelocity(&b->body, {20, 0, 0});
  bool touched = false;
  for (int i = 0; i < 60; ++i) {
    RigidBodyIntegrate(&b->body, kCollisionStep);
    UpdateCollisions();
    touched = touched || ColliderHasTouch(c, kWorldWalls);
    // Its front never passes the wall.
    ASSERT_LT(b->body.centre.x + 2, 10.0f) << "frame " << i;
  }
  EXPECT_TRUE(touched);
  EXPECT_LT(b->body.velocity.x, 0);  // it bounced back off the wall
}

TEST_F(TrackWorldTest, AWrittenEdgeUnderABoxLiftsItOff) {
  tools::EdgeGridFile edges;
  edges.AddEdge({1.5f, -5, 0.7f}, {1.5f, 5, 0.7f}, {0, 0, 1});
  ASSERT_TRUE(tools::WriteHostFile(Path("track.edges"), edges.Finish()));
  ASSERT_TRUE(LoadEdges(Path("track").c_str()));

  // The box's floor is 0.2 below the kerb's top.
  auto b = SimBody::Box(2, 1, 0.5f, 10, {0, 0, 1});
  Collider* c = AddCollider(&b->body, kColliderPlayerCar, kWorldEdges, kWorldEdges, 0, 0);
  UpdateColliderWorldHull(c);
  CollideWithWorld(c);
  EXPECT_NEAR(b->body.centre.z, 1.2f, 1e-4);
  EXPECT_TRUE(ColliderHasTouch(c, kWorldEdges));
  // Once lifted, the edge no longer cuts into it.
  Vec3 point, normal;
  EdgeHull hull{b->body.centre, &b->shape, c->worldPlanes, c->worldPlaneCount, c->worldCorners, c->worldCornerCount};
  EXPECT_EQ(CollideWithEdges(hull, &point, &normal), 0);
}

}  // namespace
