// The demo data's eight trophies: each its own model, upright and centred
// where the Trophy page's camera looks, small enough for its viewport, its
// metal on the places the page gives them.
#include "tools/trophy_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

TEST(TrophyModels, EightTrophiesOfTheirOwnStandUprightAboutTheOrigin) {
  // The shapes: every corner's place.
  std::vector<std::vector<float>> shapes;
  for (int number = 1; number <= tools::kTrophyCount; ++number) {
    SCOPED_TRACE(number);
    const tools::ModelComponent trophy = tools::TrophyModel(number);
    ASSERT_FALSE(trophy.vertices.empty());
    float low = 1e9f, high = -1e9f, across = 0;
    for (const tools::ModelVertex& v : trophy.vertices) {
      low = std::min(low, v.z);
      high = std::max(high, v.z);
      across = std::max({across, std::fabs(v.x), std::fabs(v.y)});
      EXPECT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1.0f, 1e-3f);
    }
    EXPECT_NEAR(high - low, 7.0f, 1e-3f);
    EXPECT_NEAR(high + low, 0.0f, 1e-3f);
    EXPECT_LT(across, 4.5f);
    // The metal, then the plinth, together every triangle.
    ASSERT_EQ(trophy.groups.size(), 2u);
    EXPECT_EQ(trophy.groups[0].texture, tools::TrophyMetal(number));
    EXPECT_EQ(trophy.groups[0].first, 0u);
    EXPECT_EQ(trophy.groups[1].first, trophy.groups[0].last + 1);
    EXPECT_EQ(trophy.groups[1].last + 1, trophy.triangles.size());
    std::vector<float>& corners = shapes.emplace_back();
    for (const tools::ModelVertex& v : trophy.vertices) corners.insert(corners.end(), {v.x, v.y, v.z});
  }
  for (size_t a = 0; a < shapes.size(); ++a)
    for (size_t b = a + 1; b < shapes.size(); ++b) EXPECT_NE(shapes[a], shapes[b]) << a + 1 << " and " << b + 1;
  // First, second and third place.
  EXPECT_STREQ(tools::TrophyMetal(5), "trophy_gold");
  EXPECT_STREQ(tools::TrophyMetal(3), "trophy_silver");
  EXPECT_STREQ(tools::TrophyMetal(2), "trophy_bronze");
}

}  // namespace
