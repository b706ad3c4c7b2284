#include "physics/ground_grid.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "fs/little_endian.h"
#include "tests/physics/physics_fixture.h"

namespace {

using GroundGridTest = PhysicsTest;

// A 200 x 200 grid centred on the origin: cells of 2 x 2.
tools::GroundWriter Flat(float z = 0) {
  tools::GroundWriter w(200, 200);
  w.AddRectangle(-50, -50, 50, 50, z);
  return w;
}

TEST_F(GroundGridTest, FlatAndSlopedHeightsWithNormals) {
  tools::GroundWriter w(200, 200);
  w.AddRectangle(-50, -50, 0, 50, 3);
  w.AddSlope(0, -50, 40, 50, 3, 23);  // rises 1 in 2 towards +x
  ASSERT_TRUE(LoadWritten(w));
  Vec3 n;
  EXPECT_FLOAT_EQ(GroundHeightNormalAt({-10, 5, 3}, &n), 3);
  ExpectVec(n, 0, 0, 1);
  EXPECT_NEAR(GroundHeightNormalAt({20, -7, 13}, &n), 13, 1e-4);
  float s = 1 / std::sqrt(1.25f);
  ExpectVec(n, -0.5f * s, 0, s);
  EXPECT_NEAR(GroundHeightAt({39.9f, 49.9f, 23}), 22.95f, 1e-3);
}

TEST_F(GroundGridTest, NoGroundOutsideEmptyOrNonFinite) {
  ASSERT_TRUE(LoadWritten(Flat()));
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vec3 points[] = {{120, 0, 0}, {0, -101, 0}, {70, 70, 0}, {nan, 0, 0}, {0, inf, 0}, {-inf, 0, 0},
                         {1e30f, 0, 0}};
  for (const Vec3& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
    Vec3 n = {9, 9, 9};
    uint32_t cache = 1;
    EXPECT_EQ(GroundHeightAt(p), kNoGround);
    EXPECT_EQ(GetGroundContact(p, &n, &cache), kNoGround);
    ExpectVec(n, 0, 0, 1);
    EXPECT_EQ(cache, 0u);
  }
  FreeGround();
  EXPECT_EQ(GroundHeightAt({0, 0, 0}), kNoGround);
}

TEST_F(GroundGridTest, ASurfaceUpToTwoAboveStillCounts) {
  ASSERT_TRUE(LoadWritten(Flat(10)));
  EXPECT_FLOAT_EQ(GroundHeightAt({0, 0, 8.0f}), 10);    // sunk 2.0
  EXPECT_FLOAT_EQ(GroundHeightAt({0, 0, 7.5f}), kNoGround);  // 2.5 below
  EXPECT_FLOAT_EQ(GroundHeightAt({0, 0, 100}), 10);
}

TEST_F(GroundGridTest, LayeredDeckOverARoad) {
  tools::GroundWriter w(200, 200);
  w.AddRectangle(-10, -50, 10, 50, 8, kGroundLayered);  // the bridge deck first
  w.AddRectangle(-50, -50, 50, 50, 0);                  // the road under it
  ASSERT_TRUE(LoadWritten(w));
  EXPECT_FLOAT_EQ(GroundHeightAt({0, 0, 8.5f}), 8);  // on the deck
  EXPECT_FLOAT_EQ(GroundHeightAt({0, 0, 6.5f}), 8);  // slightly sunk into it
  EXPECT_FLOAT_EQ(GroundHeightAt({0, 0, 1}), 0);     // under the bridge
  EXPECT_FLOAT_EQ(GroundHeightAt({30, 0, 9}), 0);    // beside it
}

TEST_F(GroundGridTest, ANonLayeredTriangleEndsTheSearch) {
  tools::GroundWriter w(200, 200);
  w.AddRectangle(-50, -50, 50, 50, 0);
  w.AddRectangle(-10, -10, 10, 10, 5);  // higher, but listed after
  ASSERT_TRUE(LoadWritten(w));
  EXPECT_FLOAT_EQ(GroundHeightAt({0, 0, 6}), 0);
}

TEST_F(GroundGridTest, CurvedPatchesAndTheFlatSwitch) {
  tools::GroundWriter w(200, 200);
  const float k[6] = {1, 0, 0.5f, 0, 0, 2};  // u + 0.5 u^2 + 2 about (10, 0)
  uint16_t patch = w.AddPatch(10, 0, k);
  w.AddRectangle(-50, -50, 50, 50, 1, 0, patch);
  ASSERT_TRUE(LoadWritten(w));
  EXPECT_EQ(GroundPatchCount(), 2u);
  EXPECT_FLOAT_EQ(GroundHeightAt({12, 3, 100}), 2 + 0.5f * 4 + 2);
  gGroundCurvedPatches = 0;
  EXPECT_FLOAT_EQ(GroundHeightAt({12, 3, 100}), 1);
  gGroundCurvedPatches = 1;
}

TEST_F(GroundGridTest, CacheKeepsItsTriangleUnlessItIsNeverCached) {
  tools::GroundWriter w(200, 200);
  w.AddRectangle(-50, -50, 0, 50, 0);
  w.AddRectangle(0, -50, 50, 50, 2, kGroundNoCache);
  ASSERT_TRUE(LoadWritten(w));
  uint32_t cache = 0;
  Vec3 n;
  EXPECT_FLOAT_EQ(GetGroundContact({-5, 0, 1}, &n, &cache), 0);
  uint32_t kept = cache;
  EXPECT_NE(kept, 0u);
  EXPECT_FLOAT_EQ(GetGroundContact({-6, 1, 1}, &n, &cache), 0);
  EXPECT_EQ(cache, kept);
  // Leaving it for a never-cached triangle leaves the cache empty.
  EXPECT_FLOAT_EQ(GetGroundContact({5, 0, 3}, &n, &cache), 2);
  EXPECT_EQ(cache, 0u);
  // The cached triangle answers first even where the grid would not be
  // searched; a stale number from another ground is never trusted.
  cache = 0xFFFF;
  EXPECT_FLOAT_EQ(GetGroundContact({-5, 0, 1}, &n, &cache), 0);
  EXPECT_NE(cache, 0xFFFFu);
}

TEST_F(GroundGridTest, BothMagicsAndTheGridOrigin) {
  tools::GroundWriter moved(200, 200, 1000, -500);
  moved.AddRectangle(990, -510, 1010, -490, 4);
  ASSERT_TRUE(LoadWritten(moved));
  EXPECT_FLOAT_EQ(GroundHeightAt({1000, -500, 5}), 4);
  EXPECT_FLOAT_EQ(GroundHeightAt({0, 0, 5}), kNoGround);

  tools::GroundWriter old(200, 200, 0, 0, false);
  old.AddRectangle(-5, -5, 5, 5, 4);
  std::string bytes = old.Finish();
  ASSERT_EQ(bytes.substr(0, 4), "GD16");
  ASSERT_TRUE(LoadWritten(old));
  EXPECT_FLOAT_EQ(GroundHeightAt({0, 0, 5}), 4);
}

// Byte positions in a written file of the Flat() ground (two triangles
// plus the unused first record).
constexpr size_t kTriangles = 36;
constexpr size_t kCellTable = kTriangles + 3 * 112 + 8;

void PutAt(std::string& bytes, size_t at, uint32_t value, int size = 4) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST_F(GroundGridTest, RejectedFilesLeaveNoGround) {
  const std::string good = Flat().Finish();
  uint32_t ni = GetLe32(reinterpret_cast<const uint8_t*>(good.data()) + 16);
  size_t cellOfOrigin = kCellTable + 2 * (50 * 100 + 50);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int size;
    size_t cut;  // bytes kept, 0 for all
  } cases[] = {
      {"magic", 0, 0x37314447 + 1, 4, 0},
      {"version 2", 4, 2, 4, 0},
      {"cells across", 8, 99, 4, 0},
      {"cells down", 12, 101, 4, 0},
      {"zero extent", 28, 0, 4, 0},
      {"infinite extent", 32, 0x7F800000, 4, 0},
      {"not-a-number extent", 28, 0x7FC00000, 4, 0},
      {"tiny extent", 28, 1, 4, 0},
      {"more index entries than the file", 16, ni + 1, 4, 0},
      {"more triangles than the file", 20, 1000, 4, 0},
      {"patches the file lacks", 24, 1, 4, 0},
      {"cell run past the index array", cellOfOrigin, ni, 2, 0},
      {"cell run without its end", kCellTable + 20000 + 2 * (ni - 1), 1, 2, 0},
      {"triangle number out of range", kCellTable + 20000 + 2, 3, 2, 0},
      {"patch number out of range", kTriangles + 112 + 104, 1, 2, 0},
      {"non-finite origin", kCellTable - 8, 0x7F800000, 4, 0},
      {"short header", 0, 0x37314447, 4, 20},
      {"short cell table", 0, 0x37314447, 4, kCellTable + 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(LoadWritten(Flat()));
    std::string bytes = good;
    PutAt(bytes, c.at, c.value, c.size);
    if (c.cut) bytes.resize(c.cut);
    std::ofstream(Path("bad.gnd"), std::ios::binary) << bytes;
    EXPECT_FALSE(LoadGround(Path("bad").c_str()));
    EXPECT_EQ(GroundHeightAt({0, 0, 1}), kNoGround);
  }
  EXPECT_FALSE(LoadGround(Path("missing").c_str()));
  // A ground whose cells list no triangle would leave the cars without any.
  EXPECT_FALSE(LoadWritten(tools::GroundWriter(200, 200)));
  // The last word of the index array ends the last run; the untouched file
  // loads.
  std::ofstream(Path("good.gnd"), std::ios::binary) << good;
  EXPECT_TRUE(LoadGround(Path("good").c_str()));
  EXPECT_EQ(GroundTriangleCount(), 3u);
}

// A ground whose numbers are finite but far beyond any track, or not numbers
// at all, is refused whole with a line naming the file: such a normal or
// height would go into every wheel's load and body standing on it.
TEST_F(GroundGridTest, NumbersTheRaceCannotUseRefuseTheFile) {
  tools::GroundWriter curved(200, 200, 0, 0);
  const float k[6] = {1, 0, 0.5f, 0, 0, 2};
  curved.AddRectangle(-50, -50, 50, 50, 1, 0, curved.AddPatch(10, 0, k));
  const std::string good = curved.Finish();
  // Triangle 1 (after the unused first record), the grid origin and patch 1.
  const size_t triangle = kTriangles + 112, origin = kTriangles + 3 * 112, patch = good.size() - 32;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    size_t at;
    float value;
    const char* logged;  // empty: the file still loads
  } cases[] = {
      {"normal not a number", triangle + 0, nan, "triangle 1 "},
      {"normal of length 2", triangle + 8, 2, "triangle 1 "},
      {"normal of length 0", triangle + 8, 0, "triangle 1 "},
      {"edge function not a number", triangle + 16, nan, "triangle 1 "},
      {"edge function of 1e30", triangle + 32, 1e30f, "triangle 1 "},
      {"triangle origin far away", triangle + 40, 1e30f, "triangle 1 "},
      {"height of 1e12", triangle + 64, 1e12f, "triangle 1 "},
      {"infinite height", triangle + 64, inf, "triangle 1 "},
      {"slope not a number", triangle + 60, nan, "triangle 1 "},
      {"slope of a million", triangle + 56, 1e6f, "triangle 1 "},
      {"grid origin far away", origin, 1e30f, "origin"},
      {"extent of 1e30", 28, 1e30f, "extent"},
      {"patch square term of 1e10", patch + 16, 1e10f, "curved patch"},
      {"patch constant not a number", patch + 28, nan, "curved patch"},
      {"patch centre far away", patch + 0, 1e30f, "curved patch"},
      // What a steep road and a normal a little off unit length give is still
      // a ground.
      {"slope of 100", triangle + 56, 100, ""},
      {"normal of length 1.005", triangle + 8, 1.005f, ""},
  };
  const std::string log = Path("log.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    PutAt(bytes, c.at, std::bit_cast<uint32_t>(c.value));
    std::ofstream(Path("bad.gnd"), std::ios::binary) << bytes;
    std::filesystem::remove(log);
    ASSERT_TRUE(platform::DebugOutputSetFile(log));
    const bool loads = *c.logged == 0;
    EXPECT_EQ(LoadGround(Path("bad").c_str()), loads);
    platform::DebugOutputSetFile("");
    if (loads) continue;
    EXPECT_EQ(GroundHeightAt({0, 0, 1}), kNoGround);
    std::ifstream in(log);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(line.find("bad.gnd"), std::string::npos) << line;
    EXPECT_NE(line.find(c.logged), std::string::npos) << line;
  }
}

}  // namespace
