// A car's collision mesh becomes the hull of its shape in the car record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamedata/game_names.h"
#include "gamedata/gamedb_layout.h"
#include "tests/gamedata/gamedb_fixture.h"
#include "tools/mesh_writer.h"

namespace {

using CarHullTest = GameDbTest;

TEST_F(CarHullTest, TheCarRecordTakesItsHullFromTheCollisionMesh) {
  tools::Mesh mesh;
  mesh.vertices = {{-2, -1, 0, 0, 0, 1, 0, 0}, {2.5f, 1, 1.2f, 0, 0, 1, 0, 0}};
  std::string bytes = tools::MeshWrite(mesh);
  std::string path = CarFilePath(3, "collision.qz3");
  ASSERT_FALSE(path.empty());
  std::replace(path.begin(), path.end(), '\\', '/');
  WriteHost(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));

  gGameDb.BuildCarRecord(3);
  const RigidBodyShape& shape = gGameDb.GetCarRecord(3)->shape;
  ASSERT_EQ(shape.cornerCount, 8u);
  EXPECT_FLOAT_EQ(shape.corners[0].x, 2.5f);
  EXPECT_FLOAT_EQ(shape.corners[7].x, -2);
  EXPECT_FLOAT_EQ(shape.corners[7].z, -0.3f);
  EXPECT_FLOAT_EQ(shape.corners[0].z, 1.2f);
  EXPECT_TRUE(shape.flags & kShapeSharedCornerValues);
  EXPECT_FLOAT_EQ(shape.wallBounce, 0.3f);
  // A car without a mesh has no hull.
  gGameDb.BuildCarRecord(4);
  EXPECT_EQ(gGameDb.GetCarRecord(4)->shape.cornerCount, 0u);

  // Loading a database over built records and building them again loses
  // no hull arrays (the sanitizer's leak check sees to it).
  std::vector<uint8_t> image(gamedb_layout::kFileBytes);
  gamedb_layout::WriteFile(gGameDb, image.data());
  gGameDb.LoadFromBytes(image.data(), image.size(), "test");
  EXPECT_EQ(gGameDb.GetCarRecord(3)->shape.cornerCount, 0u);
  gGameDb.BuildAllCarRecords();
  EXPECT_EQ(gGameDb.GetCarRecord(3)->shape.cornerCount, 8u);
}

}  // namespace
