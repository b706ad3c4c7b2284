#include "engine/render_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/camera.h"
#include "engine/render_stats.h"
#include "engine/viewport.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/float_bits.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The render-state manager over the recording device, which the game's
// display mode started with the depth pair (0x1, 0x2) on.
class RenderStateTest : public EngineDeviceTest {
 protected:
  void SetUp() override {
    EngineDeviceTest::SetUp();
    Mark();
  }
  void Mark() { mark_ = Calls("rec.so").size(); }
  // The device calls since the last mark.
  std::vector<std::string> NewCalls() {
    std::vector<std::string> all = Calls("rec.so");
    std::vector<std::string> recent(all.begin() + long(mark_), all.end());
    Mark();
    return recent;
  }
  size_t mark_ = 0;
};

TEST_F(RenderStateTest, BitsAreSentOnceAndOnlyWhenTheyChange) {
  ASSERT_EQ(N3D_GetRenderStateBits(), 0x3u);
  const uint32_t before = N3D_GetRenderStats()->renderStateChanges;
  N3D_SetRenderStateBits(0x20, true);
  N3D_SetRenderStateBits(0x20, true);
  N3D_SetRenderStateBits(0x1, true);  // already on
  EXPECT_THAT(NewCalls(), ElementsAre("SetRenderOption 0x20 1"));
  EXPECT_EQ(N3D_GetRenderStats()->renderStateChanges - before, 1u);

  // Several bits at once go out one by one, lowest first.
  N3D_SetRenderStateBits(0x1000 | 0x4 | 0x20, false);
  EXPECT_THAT(NewCalls(), ElementsAre("SetRenderOption 0x20 0"));
  N3D_SetRenderStateBits(0x1000 | 0x4, true);
  EXPECT_THAT(NewCalls(), ElementsAre("SetRenderOption 0x4 1", "SetRenderOption 0x1000 1"));
  EXPECT_TRUE(N3D_GetRenderStateBit(0x1000, true));
  EXPECT_TRUE(N3D_GetRenderStateBit(0x1000, false));
  EXPECT_FALSE(N3D_GetRenderStateBit(0x20, true));
}

TEST_F(RenderStateTest, RestoringASavedMaskSendsOnlyTheDifferingBitsLowestFirst) {
  const uint32_t saved = N3D_GetRenderStateBits();  // 0x3
  // An entity's override: shadows switch depth write off, fog on.
  N3D_SetRenderStateBits(0x80000000u | 0x1000, true);
  N3D_SetRenderStateBits(0x2, false);
  NewCalls();
  N3D_RestoreRenderStateBits(saved);
  EXPECT_THAT(NewCalls(), ElementsAre("SetRenderOption 0x2 1", "SetRenderOption 0x1000 0",
                                      "SetRenderOption 0x80000000 0"));
  N3D_RestoreRenderStateBits(saved);
  EXPECT_THAT(NewCalls(), IsEmpty());
}

TEST_F(RenderStateTest, ValuesAreSentWhenStoredAndFogGoesOutAsOneBatch) {
  N3D_SetRenderStateValue(8, 2);
  EXPECT_THAT(NewCalls(), ElementsAre("SetRenderValue 8 0x2"));
  N3D_SetRenderStateValue(32, 1);  // there are 32 values: refused
  EXPECT_THAT(NewCalls(), IsEmpty());

  const float colour[3] = {0.25f, 0.5f, 1.0f};
  N3D_SetLinearFog(10.0f, 200.0f, colour);
  char line[64];
  std::vector<std::string> expected;
  const uint32_t linear[] = {Bits(10.0f), Bits(200.0f), 0, Bits(0.25f), Bits(0.5f), Bits(1.0f)};
  for (uint32_t index : {0u, 1u, 3u, 4u, 5u}) {
    std::snprintf(line, sizeof line, "SetRenderValue %u 0x%x", index, linear[index]);
    expected.push_back(line);
  }
  EXPECT_EQ(NewCalls(), expected);

  N3D_SetExpFog(0.01f, colour);
  std::vector<std::string> calls = NewCalls();
  ASSERT_EQ(calls.size(), 4u);
  std::snprintf(line, sizeof line, "SetRenderValue 2 0x%x", Bits(0.01f));
  EXPECT_EQ(calls[0], line);
  EXPECT_EQ(calls[1].rfind("SetRenderValue 3 ", 0), 0u);
}

TEST_F(RenderStateTest, OverlayDepthModes) {
  N3D_CAMERA templ;
  templ.nearClip = 2.0f;
  templ.farClip = 100.0f;
  N3D_CAMERA* camera = nullptr;
  ASSERT_TRUE(N3D_CreateCamera(&camera, &templ));
  N3D_VIEWPORTDESC desc;
  desc.width = 640;
  desc.height = 480;
  N3D_VIEWPORT* viewport = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&viewport, &desc));
  N3D_SetViewportCamera(viewport, camera);

  struct Case {
    float value;
    int mode;
    float stored;
  } cases[] = {
      {0.25f, 0, 0.25f},    // the value itself
      {4.0f, 1, 0.25f},     // 1 / d
      {8.0f, 2, 0.25f},     // d = 8 / near 2 = 4
      {1.0f, 2, 1.0f},      // below the near distance: d = 1
      {1000.0f, 2, 0.02f},  // beyond the far plane: d = far / near = 50
  };
  for (const Case& c : cases) {
    N3D_SetOverlayDepth(c.value, c.mode);
    EXPECT_FLOAT_EQ(FloatOf(N3D_GetRenderStateValue(kRenderValueOverlayDepth)), c.stored)
        << c.value << " mode " << c.mode;
  }
  // Each store reaches the device.
  EXPECT_EQ(CountCalls("rec.so", "SetRenderValue 7 "), 5);
}

TEST_F(RenderStateTest, TheDeviceStartResetsTheMasks) {
  N3D_SetRenderStateBits(0x20, true);
  N3D_ResetRenderState();
  Mark();
  EXPECT_EQ(N3D_GetRenderStateBits(), 0u);
  EXPECT_FALSE(N3D_GetRenderStateBit(0x20, false));
  // The device is then told of every bit asked for again.
  N3D_SetRenderStateBits(0x20 | 0x1, true);
  EXPECT_THAT(NewCalls(), ElementsAre("SetRenderOption 0x1 1", "SetRenderOption 0x20 1"));
}

}  // namespace
