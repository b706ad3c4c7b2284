// 2D drawing in the HUD's virtual 640 x 480 screen.
#include "engine/overlay.h"

#include <gtest/gtest.h>

#include "engine/viewport.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/font_fixture.h"

namespace {

// Checks where the 2D pen lands, which device calls its lines turn into, and how wide a text
// measures. MakeViewport creates a viewport, which the tests then count on being the current one,
// so that 640 x 480 coordinates are scaled by its width and height. The line test reads the result
// back from the log of the recording device, rec.so.
N3D_VIEWPORT* MakeViewport(uint16_t width, uint16_t height) {
  N3D_VIEWPORTDESC desc;
  desc.width = width;
  desc.height = height;
  N3D_VIEWPORT* viewport = nullptr;
  EXPECT_TRUE(N3D_CreateViewport(&viewport, &desc));
  return viewport;
}

class OverlayTest : public EngineDeviceTest {};

TEST_F(OverlayTest, ThePenScalesToTheCurrentViewport) {
  struct Case {
    uint16_t width, height;  // 0: no viewport current
    float x, y, penX, penY;
  } cases[] = {
      {640, 480, 320, 240, 320, 240},
      {800, 600, 320, 240, 400, 300},
      {320, 240, 64, 48, 32, 24},
      {0, 0, 100, 50, 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    N3D_ReleaseAll();  // no viewport is current
    if (c.width) MakeViewport(c.width, c.height);
    // At 800 x 600 the factors are 800/640 = 1.25 and 600/480 = 1.25, so (320, 240) becomes (400,
    // 300); without a viewport the coordinates pass unscaled.
    N3D_MoveTo2D(c.x, c.y);
    float x, y;
    N3D_GetPen2D(&x, &y);
    EXPECT_EQ(x, c.penX);
    EXPECT_EQ(y, c.penY);
  }
}

TEST_F(OverlayTest, LinesRunFromThePenAndMoveIt) {
  MakeViewport(800, 600);
  N3D_MoveTo2D(100, 100);
  const float white[4] = {1, 1, 1, 0.7f};
  N3D_LineTo2D(200, 50, white);
  // A null colour sends no SetLineColour, so just one is expected below.
  N3D_LineTo2D(0, 0, nullptr);
  std::vector<std::string> calls = Calls("rec.so");
  std::vector<std::string> drawn;
  // Keep the line calls alone, since the log also holds those of start-up and the viewport.
  for (const std::string& call : calls)
    if (call.rfind("RenderLine", 0) == 0 || call.rfind("SetLineColour", 0) == 0)
      drawn.push_back(call);
  EXPECT_EQ(drawn, (std::vector<std::string>{"SetLineColour", "RenderLine 125 125 250 62.5 0",
                                             "RenderLine 250 62.5 0 0 0"}));
  float x, y;
  N3D_GetPen2D(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

class TextWidth2DTest : public FontTest {};

TEST_F(TextWidth2DTest, MeasuresAtTheHeightGiven) {
  WriteFont("w", {{"Height", "10"}}, {{"A", {0, 0, 10, 10, 8}}});
  N3D_FONT font("w");
  N3D_SetTextScreenScale(0.75f, 1.0f);
  // The advance of 8 at font height 10 becomes 16 at height 20; two letters make 32, times 0.75
  // gives 24.
  EXPECT_FLOAT_EQ(N3D_TextWidth2D("AA", 20, &font), 2 * 16 * 0.75f);
  EXPECT_EQ(N3D_TextWidth2D("AA", 20, nullptr), 0.0f);
  EXPECT_EQ(N3D_TextWidth2D(nullptr, 20, &font), 0.0f);
}

}  // namespace
