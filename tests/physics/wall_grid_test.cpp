// The wall grid and the de-res grid: their files, the triangle test, the
// segment walks and the sphere collection.
#include <cmath>
#include <limits>
#include <string>

#include "tests/physics/track_files_fixture.h"
#include "tools/track_collision_writer.h"

namespace {

// A square wall of the plane x = x0 facing -x (towards where things come
// from), covering y -5..5 and z 0..10: two triangles.
void AddWallFacingMinusX(tools::WallGridFile& file, float x0) {
  file.AddTriangle({x0, -5, 0}, {x0, -5, 10}, {x0, 5, 0});
  file.AddTriangle({x0, 5, 0}, {x0, -5, 10}, {x0, 5, 10});
}

const WallTriangle kWall = tools::MakeWallTriangle({10, -5, 0}, {10, -5, 10}, {10, 5, 0});

class WallGridTest : public TrackFilesTest {
 public:
  // Every query of an empty grid finds nothing.
  static void ExpectEmptyWalls() {
    float value = 7;
    Vec3 normal{};
    EXPECT_FALSE(CastWallRay({5, 0, 1}, {20, 0, 0}, &value, &normal));
    EXPECT_FALSE(CollectWallsNearSphere({10, 0, 1}, 3));
    EXPECT_FALSE(CastCollectedWalls({5, 0, 1}, {20, 0, 0}, &value, &normal));
  }
};

TEST_F(WallGridTest, MadeTriangleHasItsCornersInsideAndFacesItsFront) {
  EXPECT_NEAR(kWall.n.x, -1, 1e-6);
  EXPECT_NEAR(kWall.d, -10, 1e-5);
  auto inside = [](const Vec3& x) {
    float a1 = Vec3Dot(kWall.e1, x) - kWall.o1, a2 = Vec3Dot(kWall.e2, x) - kWall.o2;
    return a1 >= -1e-5f && a2 >= -1e-5f && a1 + a2 <= 1 + 1e-5f;
  };
  EXPECT_TRUE(inside({10, -5, 0}));
  EXPECT_TRUE(inside({10, -5, 10}));
  EXPECT_TRUE(inside({10, 5, 0}));
  EXPECT_TRUE(inside({10, -1, 1}));
  EXPECT_FALSE(inside({10, 4, 9}));
}

TEST_F(WallGridTest, TestWallTriangleCases) {
  struct Case {
    const char* what;
    Vec3 p, v;
    bool hit;
    float value;
  } cases[] = {
      {"ends 0.4 in front", {5, -1, 1}, {4.6f, 0, 0}, true, 0.1f},
      {"ends exactly 0.5 in front", {5, -1, 1}, {4.5f, 0, 0}, false, 0},
      {"ends behind the plane", {5, -1, 1}, {6, 0, 0}, true, 1.5f},
      {"starts on the plane", {10, -1, 1}, {1, 0, 0}, true, 1.5f},
      {"starts behind the plane", {10.5f, -1, 1}, {2, 0, 0}, false, 0},
      {"moves away", {9, -1, 1}, {-2, 0, 0}, false, 0},
      {"passes beside the triangle", {5, 8, 1}, {6, 0, 0}, false, 0},
      {"passes above the slanted side", {5, 4, 9}, {6, 0, 0}, false, 0},
  };
  for (const Case& c : cases) {
    float value = -99;
    EXPECT_EQ(TestWallTriangle(c.p, c.v, kWall, &value), c.hit) << c.what;
    if (c.hit) {
      EXPECT_NEAR(value, c.value, 1e-5) << c.what;
    }
  }
}

TEST_F(WallGridTest, LoadsBothVersionsAndFindsWallsWhereTheOriginPutsThem) {
  struct Case {
    const char* magic;
    float originX;
    float wallX;
  } cases[] = {{"WL15", 0, 10}, {"WL15", 1000, 1010}, {"WL14", 0, 10}};
  for (const Case& c : cases) {
    tools::WallGridFile file;
    file.magic = c.magic;
    file.originX = c.originX;
    AddWallFacingMinusX(file, c.wallX);
    WriteTrackFile(".walls", file.Finish());
    ASSERT_TRUE(LoadWalls(kTrack)) << c.magic << " " << c.originX;
    float value = 0;
    Vec3 normal{};
    EXPECT_TRUE(CastWallRay({c.wallX - 5, -1, 1}, {4.6f, 0, 0}, &value, &normal)) << c.originX;
    EXPECT_NEAR(value, 0.1f, 1e-4);
    EXPECT_NEAR(normal.x, -1, 1e-6);
  }
  // An origin offset in a "WL14" file is not read: the far wall lies
  // outside a grid centred on the world origin.
  tools::WallGridFile far;
  far.magic = "WL14";
  far.originX = 1000;
  AddWallFacingMinusX(far, 1010);
  WriteTrackFile(".walls", far.Finish());
  ASSERT_TRUE(LoadWalls(kTrack));
  ExpectEmptyWalls();
}

// Where wall record 1 starts: after the header and the blank record 0.
constexpr size_t kWall1 = 40 + 92;

TEST_F(WallGridTest, RejectedFilesLeaveAnEmptyGrid) {
  tools::WallGridFile file;
  AddWallFacingMinusX(file, 10);
  const std::string good = file.Finish();
  const size_t buckets = 40 + 3 * 92;  // three wall records: the blank one and two
  const size_t index = buckets + 512 + 8;
  const uint32_t ni = uint32_t(good[20] & 0xFF) | uint32_t(good[21] & 0xFF) << 8;
  const size_t lists = index + 2 * ni;
  struct Case {
    const char* what;
    void (*change)(std::string&, size_t buckets, size_t index, size_t lists, uint32_t ni);
  } cases[] = {
      {"wrong magic", [](std::string& b, size_t, size_t, size_t, uint32_t) { b[3] = '6'; }},
      {"15 buckets across", [](std::string& b, size_t, size_t, size_t, uint32_t) { Put32(b, 4, 15); }},
      {"7 cells across y", [](std::string& b, size_t, size_t, size_t, uint32_t) { Put32(b, 16, 7); }},
      {"zero extent", [](std::string& b, size_t, size_t, size_t, uint32_t) { PutF(b, 36, 0); }},
      {"infinite extent",
       [](std::string& b, size_t, size_t, size_t, uint32_t) {
         PutF(b, 32, std::numeric_limits<float>::infinity());
       }},
      {"not-a-number extent",
       [](std::string& b, size_t, size_t, size_t, uint32_t) { PutF(b, 32, std::nanf("")); }},
      {"cut short by one byte", [](std::string& b, size_t, size_t, size_t, uint32_t) { b.pop_back(); }},
      {"header cut short", [](std::string& b, size_t, size_t, size_t, uint32_t) { b.resize(30); }},
      {"wall count past the file", [](std::string& b, size_t, size_t, size_t, uint32_t) { Put32(b, 24, 1u << 30); }},
      {"bucket names a missing cell list",
       [](std::string& b, size_t at, size_t, size_t, uint32_t) {
         for (int i = 0; i < 256; ++i) Put16(b, at + 2 * i, 0x7777);
       }},
      {"cell names a place past the index",
       [](std::string& b, size_t, size_t, size_t at, uint32_t ni) {
         for (int i = 0; i < 128; ++i) Put16(b, at + 128 + 2 * i, uint16_t(ni + i));
       }},
      {"index names a missing wall",
       [](std::string& b, size_t, size_t at, size_t, uint32_t) { Put16(b, at + 2, 3); }},
      {"last run not ended",
       [](std::string& b, size_t, size_t at, size_t, uint32_t ni) { Put16(b, at + 2 * (ni - 1), 1); }},
      // Numbers of wall 1 (after the blank record) that no track has: a
      // push along them would throw a car anywhere.
      {"wall normal not a number",
       [](std::string& b, size_t, size_t, size_t, uint32_t) { PutF(b, kWall1, std::nanf("")); }},
      {"wall normal of length 1e30",
       [](std::string& b, size_t, size_t, size_t, uint32_t) { PutF(b, kWall1, -1e30f); }},
      {"wall plane far away", [](std::string& b, size_t, size_t, size_t, uint32_t) { PutF(b, kWall1 + 44, 1e30f); }},
      {"edge function of 1e30",
       [](std::string& b, size_t, size_t, size_t, uint32_t) { PutF(b, kWall1 + 12, 1e30f); }},
      {"edge offset not a number",
       [](std::string& b, size_t, size_t, size_t, uint32_t) { PutF(b, kWall1 + 36, std::nanf("")); }},
      {"grid origin far away", [](std::string& b, size_t at, size_t, size_t, uint32_t) { PutF(b, at + 512, 1e30f); }},
      {"extent of 1e30", [](std::string& b, size_t, size_t, size_t, uint32_t) { PutF(b, 32, 1e30f); }},
  };
  for (const Case& c : cases) {
    WriteTrackFile(".walls", good);
    ASSERT_TRUE(LoadWalls(kTrack));
    std::string bad = good;
    c.change(bad, buckets, index, lists, ni);
    WriteTrackFile(".walls", bad);
    EXPECT_FALSE(LoadWalls(kTrack)) << c.what;
    ExpectEmptyWalls();
  }
  std::filesystem::remove(temp_.path() + "/Data/tracks/test.walls");
  EXPECT_FALSE(LoadWalls(kTrack));
  ExpectEmptyWalls();
  // Freed walls are never searched again.
  WriteTrackFile(".walls", good);
  ASSERT_TRUE(LoadWalls(kTrack));
  EXPECT_TRUE(FreeWalls());
  ExpectEmptyWalls();
}

TEST_F(WallGridTest, CastWallRayWalksTheCells) {
  tools::WallGridFile file;
  AddWallFacingMinusX(file, 10);
  WriteTrackFile(".walls", file.Finish());
  ASSERT_TRUE(LoadWalls(kTrack));
  float value = 0;
  Vec3 normal{};
  // From far away across many cells, ending 0.4 in front of the wall.
  EXPECT_TRUE(CastWallRay({-50, -1, 1}, {59.6f, 0.5f, 0}, &value, &normal));
  EXPECT_NEAR(value, 0.1f, 1e-3);
  // The hit in the first cell survives the empty cells after it.
  EXPECT_TRUE(CastWallRay({9, -1, 1}, {21, 3, 0}, &value, &normal));
  EXPECT_NEAR(value, 0.5f + 20, 1e-3);
  // Walking backwards along both axes.
  EXPECT_FALSE(CastWallRay({9, -1, 1}, {-30, -20, 0}, &value, &normal));
  // One cell: tested alone, its value written even when it is 0.
  value = 42;
  EXPECT_FALSE(CastWallRay({9.0f, -1, 1}, {0.2f, 0, 0}, &value, &normal));
  EXPECT_EQ(value, 0);
  // Start or end outside the grid.
  value = 42;
  EXPECT_FALSE(CastWallRay({-200, -1, 1}, {209.6f, 0, 0}, &value, &normal));
  EXPECT_FALSE(CastWallRay({9, -1, 1}, {300, 0, 0}, &value, &normal));
  EXPECT_FALSE(CastWallRay({std::nanf(""), -1, 1}, {1, 0, 0}, &value, &normal));
  EXPECT_EQ(value, 42);
}

TEST_F(WallGridTest, TheWallWalkKeepsTheLargestValueTheDeresWalkTheFirst) {
  // Wall A (the plane x = 20) is filed into the cells near x = 5, where a walk
  // from x = 5 meets it first; wall B (x = 10) lies in its own cells and gives
  // the larger value for a segment ending at x = 25.
  tools::WallGridFile file;
  file.magic = "WL14";
  file.margin = 0;
  WallTriangle a = tools::MakeWallTriangle({20, -5, 0}, {20, -5, 10}, {20, 5, 0});
  file.AddWall(a, 4.5f, -1.5f, 5.5f, -0.5f);
  WallTriangle b = tools::MakeWallTriangle({10, -5, 0}, {10, -5, 10}, {10, 5, 0});
  file.AddWall(b, 9.5f, -1.5f, 10.5f, -0.5f);
  WriteTrackFile(".walls", file.Finish());
  WriteTrackFile(".deres", file.Finish());
  ASSERT_TRUE(LoadWalls(kTrack));
  ASSERT_TRUE(LoadDeresGrid(kTrack));
  float value = 0;
  Vec3 normal{};
  ASSERT_TRUE(CastWallRay({5, -1, 1}, {20, 0, 0}, &value, &normal));
  EXPECT_NEAR(value, 15.5f, 1e-4);
  ASSERT_TRUE(CastDeresGridRay({5, -1, 1}, {20, 0, 0}, &value, &normal));
  EXPECT_NEAR(value, 5.5f, 1e-4);
  EXPECT_TRUE(SegmentCrossesDeres({5, -1, 1}, {20, 0, 0}));
  EXPECT_FALSE(SegmentCrossesDeres({5, -1, 1}, {-20, 0, 0}));
}

TEST_F(WallGridTest, DeresFilesAcceptOnlyTheVersionWithoutOrigin) {
  tools::WallGridFile file;
  file.magic = "WL15";
  AddWallFacingMinusX(file, 10);
  WriteTrackFile(".deres", file.Finish());
  EXPECT_FALSE(LoadDeresGrid(kTrack));
  EXPECT_FALSE(SegmentCrossesDeres({5, -1, 1}, {6, 0, 0}));
  file.magic = "WL14";
  WriteTrackFile(".deres", file.Finish());
  ASSERT_TRUE(LoadDeresGrid(kTrack));
  EXPECT_TRUE(SegmentCrossesDeres({5, -1, 1}, {6, 0, 0}));
  // A zero extent is accepted, and the grid then holds nothing anywhere.
  std::string zero = file.Finish();
  PutF(zero, 32, 0);
  WriteTrackFile(".deres", zero);
  ASSERT_TRUE(LoadDeresGrid(kTrack));
  EXPECT_FALSE(SegmentCrossesDeres({5, -1, 1}, {6, 0, 0}));
  EXPECT_FALSE(SegmentCrossesDeres({0, 0, 1}, {6, 0, 0}));
  EXPECT_TRUE(FreeDeresGrid());
  EXPECT_FALSE(SegmentCrossesDeres({5, -1, 1}, {6, 0, 0}));
  // A surface whose normal is not a number is refused as a wall's is.
  std::string bad = file.Finish();
  PutF(bad, kWall1 + 4, std::nanf(""));
  WriteTrackFile(".deres", bad);
  EXPECT_FALSE(LoadDeresGrid(kTrack));
  EXPECT_FALSE(SegmentCrossesDeres({5, -1, 1}, {6, 0, 0}));
}

TEST_F(WallGridTest, CollectWallsNearSphere) {
  tools::WallGridFile file;
  AddWallFacingMinusX(file, 10);
  file.AddTriangle({60, -5, 0}, {60, -5, 10}, {60, 5, 0});
  WriteTrackFile(".walls", file.Finish());
  ASSERT_TRUE(LoadWalls(kTrack));
  // Both triangles of the near wall, each once although several cells hold
  // them; the far wall is not collected.
  ASSERT_TRUE(CollectWallsNearSphere({8.5f, 0, 5}, 2));
  EXPECT_EQ(CollectedWallCount(), 2);
  float value = 0;
  Vec3 normal{};
  EXPECT_TRUE(CastCollectedWalls({8.5f, -1, 1}, {1.1f, 0, 0}, &value, &normal));
  EXPECT_NEAR(value, 0.1f, 1e-4);
  EXPECT_FALSE(CastCollectedWalls({8.5f, -1, 1}, {-1, 0, 0}, &value, &normal));
  EXPECT_EQ(value, 0);
  // A sphere far from every wall, and one whose bounds are not numbers.
  EXPECT_FALSE(CollectWallsNearSphere({-40, 30, 2}, 2));
  EXPECT_FALSE(CollectWallsNearSphere({8.5f, 0, 5}, std::nanf("")));
  EXPECT_FALSE(CastCollectedWalls({8.5f, -1, 1}, {1.1f, 0, 0}, &value, &normal));
}

TEST_F(WallGridTest, CollectionStopsAt401Walls) {
  tools::WallGridFile file;
  for (int i = 0; i < 450; ++i) file.AddTriangle({10, -5, 0}, {10, -5, 10}, {10, 5, 0});
  WriteTrackFile(".walls", file.Finish());
  ASSERT_TRUE(LoadWalls(kTrack));
  EXPECT_TRUE(CollectWallsNearSphere({9, -1, 2}, 30));
  EXPECT_EQ(CollectedWallCount(), kMaxCollectedWalls);
}

}  // namespace
