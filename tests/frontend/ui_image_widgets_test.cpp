// Pictures on the UI plane: the proportions of the drawn rectangle, the
// slide and the pulse, texture ownership, the multi-frame picture's
// selection and fade-in, and the backdrop's tiles and a picture drawn in
// pixels on the software device.
#include "frontend/ui/ui_image_widgets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/texture.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_widgets.h"
#include "gamedata/race_selection.h"
#include "kernel/data_paths.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "race/scene/display_device.h"
#include "tests/frontend/ui_device_fixture.h"
#include "tests/temp_folder.h"
#include "tools/frontend_images.h"
#include "tools/image_writer.h"

namespace {

// What the widgets hand the device, caught in place of a device library.
struct DrawnRect {
  float x0, y0, x1, y1, u0, v0, u1, v1;
  const N3D_TEXTURE* texture;
  float transparency;
};
std::vector<DrawnRect> gDrawn;
const N3D_TEXTURE* gCurrentTexture = nullptr;
const N3D_MATERIAL* gCurrentMaterial = nullptr;

class ImageWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    saved_ = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(folder_.path()));
    gRaceSelection.textureSwitch = 1;
    SetTextureFolder("data\\textures\\");
    gSoftwareDevice = 0;
    gUiScaleX = gUiScaleY = 1.0f;
    savedApi_ = gDeviceApi;
    gDeviceApi.SetCurrentTexture = [](N3D_TEXTURE* t) { gCurrentTexture = t; };
    gDeviceApi.SetCurrentMaterial = [](N3D_MATERIAL* m) { gCurrentMaterial = m; };
    gDeviceApi.RenderRect = [](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
      gDrawn.push_back({x0, y0, x1, y1, u0, v0, u1, v1, gCurrentTexture,
                        gCurrentMaterial ? gCurrentMaterial->transparency : -1.0f});
    };
    gDrawn.clear();
    UiLoadResources();
  }
  void TearDown() override {
    UiFreeResources();
    UiDestroyPageWidgets();
    N3D_ReleaseAll();
    gDeviceApi = savedApi_;
    gSoftwareDevice = 0;
    platform::SetGameFolder(saved_);
    platform::DebugOutputSetQuiet(false);
  }
  // A plain picture "Data/textures/<name>.bmp" of the size and colour.
  void Picture(const std::string& name, uint32_t w, uint32_t h, tools::Rgba colour = {200, 0, 0, 255}) {
    std::filesystem::create_directories(folder_.path() + "/Data/textures");
    ASSERT_TRUE(tools::WriteImageFile(folder_.path() + "/Data/textures/" + name + ".bmp",
                                      tools::BmpWrite24(tools::Image(w, h, colour))));
    platform::PathsFlushCache();
  }
  // UI updates until the page fade is n / 60 into its fade-in.
  static void FadeInUpdates(int n) {
    UiFadeInPage();
    for (int i = 0; i < n; ++i) UiUpdate();
  }

  TempFolder folder_;
  std::string saved_;
  N3D_DEVICEAPI savedApi_;
};

TEST_F(ImageWidgetTest, TheDrawnRectangleKeepsThePicturesProportions) {
  struct Case {
    uint32_t w, h;
    float x1, y1;  // the rectangle from (0, 0)
    DrawnRect want;
  };
  const Case cases[] = {
      {64, 64, 100, 100, {0, 0, 100, 100, 0, 256, 256, 0, nullptr, 0}},
      {64, 128, 100, 100, {25, 0, 75, 100, 0, 256, 128, 0, nullptr, 0}},   // upright, narrowed about the centre
      {128, 256, 100, 100, {0, 0, 100, 100, 0, 256, 128, 0, nullptr, 0}},  // narrower than the texture: unpadded
      {256, 128, 64, 64, {0, 0, 64, 64, 0, 128, 256, 0, nullptr, 0}},      // wide, lower than the texture
      {256, 128, 300, 300, {0, 75, 300, 225, 0, 128, 256, 0, nullptr, 0}}, // wide, flattened about the centre
  };
  for (const Case& c : cases) {
    N3D_TEXTURE texture{};
    texture.width = c.w;
    texture.height = c.h;
    gDrawn.clear();
    UiDrawTexturedRect(&texture, 0, 0, c.x1, c.y1);
    ASSERT_EQ(gDrawn.size(), 1u);
    const DrawnRect& d = gDrawn[0];
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_FLOAT_EQ(d.x0, c.want.x0);
    EXPECT_FLOAT_EQ(d.y0, c.want.y0);
    EXPECT_FLOAT_EQ(d.x1, c.want.x1);
    EXPECT_FLOAT_EQ(d.y1, c.want.y1);
    EXPECT_FLOAT_EQ(d.u0, c.want.u0);
    EXPECT_FLOAT_EQ(d.v0, c.want.v0);
    EXPECT_FLOAT_EQ(d.u1, c.want.u1);
    EXPECT_FLOAT_EQ(d.v1, c.want.v1);
  }
  // The UI plane's scale to the screen.
  N3D_TEXTURE square{};
  square.width = square.height = 32;
  gUiScaleX = 2.0f;
  gUiScaleY = 0.5f;
  gDrawn.clear();
  UiDrawTexturedRect(&square, 10, 10, 20, 20);
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_FLOAT_EQ(gDrawn[0].x1, 40.0f);
  EXPECT_FLOAT_EQ(gDrawn[0].y1, 10.0f);
}

TEST_F(ImageWidgetTest, ASlidingPictureGlidesInAsThePageFadesIn) {
  Picture("tall", 256, 256);
  ImageWidget* w = new ImageWidget(0, 0, 256, 256, "tall", 1.0f, kSlideFromRight);
  struct Step {
    int updates;  // fade-in updates of 1/60 before the draw
    float offset;
  };
  // In place from fade 256 / 960 + 0.5 on; half-way along the easing
  // (t = 0.5) at fade 0.517, an offset of 640 / 16.
  for (const Step& s : {Step{0, 640}, Step{16, 640}, Step{31, 40}, Step{46, 0}, Step{60, 0}}) {
    UiResetPageState();
    FadeInUpdates(s.updates);
    gDrawn.clear();
    w->Draw();
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_NEAR(gDrawn[0].x0, s.offset, 0.01f) << s.updates << " updates";
    EXPECT_NEAR(gDrawn[0].x1, 256 + s.offset, 0.01f);
  }
  // The other sides.
  struct Side {
    int32_t mode;
    float dx, dy;
  };
  UiResetPageState();
  for (const Side& s : {Side{kSlideFromLeft, -640, 0}, Side{kSlideFromAbove, 0, 480}, Side{kSlideFromBelow, 0, -480}}) {
    ImageWidget* side = new ImageWidget(0, 0, 256, 256, "tall", 1.0f, s.mode);
    gDrawn.clear();
    side->Draw();
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_FLOAT_EQ(gDrawn[0].x0, s.dx);
    EXPECT_FLOAT_EQ(gDrawn[0].y0, s.dy);
  }
}

TEST_F(ImageWidgetTest, AHighlightedPicturePulsesOverSixteenUpdates) {
  Picture("logo", 64, 64);
  ImageWidget* w = new ImageWidget(160, 80, 160, 160, "logo", 1.0f, kSlideNone);
  w->SetHighlighted(true);
  struct Step {
    int frames;
    float s;
  };
  for (const Step& step : {Step{0, 0}, Step{7, 0.07f}, Step{9, 0.07f}, Step{12, 0.04f}, Step{16, 0}}) {
    UiResetPageState();
    for (int i = 0; i < step.frames; ++i) UiUpdate();
    gDrawn.clear();
    w->Draw();
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_NEAR(gDrawn[0].x0, 160 - 10 * step.s, 1e-4f) << step.frames;
    EXPECT_NEAR(gDrawn[0].y0, 80 - 5 * step.s, 1e-4f);
    EXPECT_NEAR(gDrawn[0].x1, 320 + 20 * step.s, 1e-4f);
    EXPECT_NEAR(gDrawn[0].y1, 240 + 15 * step.s, 1e-4f);
  }
}

TEST_F(ImageWidgetTest, OnlyAPictureTheWidgetLoadedIsReleasedWithIt) {
  Picture("badge", 32, 32);
  ImageWidget* owner = new ImageWidget(0, 0, 32, 32, "badge", 0.25f, kSlideNone);
  ASSERT_NE(owner->texture, nullptr);
  EXPECT_EQ(owner->texture->flags & 0x300u, 0x300u);
  EXPECT_FALSE(owner->focusable);
  N3D_TEXTURE* kept = LoadGameTexture("badge", nullptr);  // one more reference
  ASSERT_EQ(kept, owner->texture);
  ASSERT_EQ(kept->refCount, 2);
  gDrawn.clear();
  owner->Draw();
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_FLOAT_EQ(gDrawn[0].transparency, 0.75f) << "transparency is 1 - opacity";
  delete owner;
  EXPECT_EQ(kept->refCount, 1);

  // No name: nothing drawn until a picture is given, which stays the
  // caller's.
  ImageWidget* shower = new ImageWidget(0, 0, 32, 32, nullptr, 1.0f, kSlideNone);
  gDrawn.clear();
  shower->Draw();
  EXPECT_TRUE(gDrawn.empty());
  shower->SetTexture(kept);
  shower->Draw();
  EXPECT_EQ(gDrawn.size(), 1u);
  delete shower;
  EXPECT_EQ(kept->refCount, 1);

  // A name that does not load draws nothing and releases nothing.
  ImageWidget* missing = new ImageWidget(0, 0, 32, 32, "no such picture", 1.0f, kSlideNone);
  EXPECT_EQ(missing->texture, nullptr);
  missing->Draw();
  delete missing;
  EXPECT_EQ(gDrawn.size(), 1u);
  N3D_ReleaseTexture(kept);
}

TEST_F(ImageWidgetTest, AChosenFrameFadesInOverTenDrawsReplacingTheOldAtOnce) {
  Picture("a", 32, 32);
  Picture("b", 32, 32);
  const char* names[] = {"a", "b", nullptr};
  MultiImage* m = new MultiImage(0, 0, 64, 64, names, 3, 1.0f, kSlideNone);
  EXPECT_TRUE(m->focusable);
  N3D_TEXTURE* a = m->frames[0].texture;
  N3D_TEXTURE* b = m->frames[1].texture;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(m->frames[2].width, 0) << "an empty frame has no size";
  UiRect r = m->GetRect(nullptr);
  EXPECT_EQ(r.x1, r.x0) << "no frame current: an empty rectangle";

  // Nothing is shown before a choice; the first choice fades in from
  // nothing.
  m->Draw();
  EXPECT_TRUE(gDrawn.empty());
  m->SelectFrame(0);
  for (int i = 0; i < 12; ++i) m->Draw();
  ASSERT_EQ(gDrawn.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(gDrawn[size_t(i)].texture, a);
    EXPECT_NEAR(gDrawn[size_t(i)].transparency, i <= 10 ? 1.0f - 0.1f * float(i) : 0.0f, 1e-5f) << i;
  }
  EXPECT_FALSE(m->crossFadeActive);
  EXPECT_EQ(m->GetRect(nullptr).x1, 64.0f);

  // A switch: the old frame vanishes in the first draw, the new one rises.
  gDrawn.clear();
  m->SelectFrame(4);  // past the frames: wraps to frame 1
  m->SelectFrame(1);  // the same again starts no second fade
  for (int i = 0; i < 3; ++i) m->Draw();
  ASSERT_EQ(gDrawn.size(), 3u);
  EXPECT_EQ(gDrawn[0].texture, a);
  EXPECT_FLOAT_EQ(gDrawn[0].transparency, 1.0f);
  EXPECT_EQ(gDrawn[1].texture, b);
  EXPECT_NEAR(gDrawn[1].transparency, 0.9f, 1e-5f);
  EXPECT_NEAR(gDrawn[2].transparency, 0.8f, 1e-5f);

  // On the software device a switch completes in one drawn frame.
  gSoftwareDevice = 1;
  gDrawn.clear();
  m->SelectFrame(0);
  m->Draw();
  m->Draw();
  ASSERT_EQ(gDrawn.size(), 2u);
  EXPECT_EQ(gDrawn[1].texture, a);
  EXPECT_FLOAT_EQ(gDrawn[1].transparency, 0.0f);

  // -1 hides the picture; a frame without a texture draws nothing.
  gDrawn.clear();
  m->SelectFrame(-1);
  for (int i = 0; i < 3; ++i) m->Draw();
  EXPECT_EQ(gDrawn.size(), 1u) << "the last frame drawn fully transparent, then nothing";
  m->SelectFrame(2);
  for (int i = 0; i < 3; ++i) m->Draw();
  EXPECT_EQ(gDrawn.size(), 1u);

  // More than 24 names set nothing up and never draw; no frames, no choice.
  std::vector<const char*> many(25, "a");
  MultiImage* tooMany = new MultiImage(0, 0, 64, 64, many.data(), 25, 1.0f, kSlideNone);
  MultiImage* none = new MultiImage(0, 0, 64, 64, nullptr, 0, 1.0f, kSlideNone);
  tooMany->SelectFrame(1);
  none->SelectFrame(1);
  tooMany->Draw();
  none->Draw();
  EXPECT_EQ(gDrawn.size(), 1u);
  delete tooMany;
  delete none;
}

// The backdrop and a picture on the software device, read back in pixels.
class ImagePixelTest : public UiDeviceTest {};

TEST_F(ImagePixelTest, TheBackdropsTilesCoverTheScreenColumnByColumnRowByRow) {
  // A 768 x 512 picture whose tile (c, r) holds colour 1 + c + 3 r.
  tools::PalettedImage picture;
  picture.width = tools::kBackdropWidth;
  picture.height = tools::kBackdropHeight;
  picture.palette = {{0, 0, 0, 255},   {255, 0, 0, 255},  {0, 255, 0, 255},   {0, 0, 255, 255},
                     {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
  picture.indices.resize(size_t(picture.width) * picture.height);
  for (uint32_t y = 0; y < picture.height; ++y)
    for (uint32_t x = 0; x < picture.width; ++x)
      picture.indices[size_t(y) * picture.width + x] = uint8_t(1 + x / 256 + 3 * ((picture.height - 1 - y) / 256));
  std::string problem;
  ASSERT_TRUE(tools::WriteBackdrop(root_ + "/Data/textures/UserInterface", "test", picture, &problem)) << problem;
  platform::PathsFlushCache();
  ASSERT_TRUE(OpenDisplay());
  ASSERT_TRUE(UiLoadResources());
  gUiScaleX = gUiScaleY = 1.0f;
  const int before = [] {
    int n = 0;
    for (Widget* w : gWidgets) n += w != nullptr;
    return n;
  }();
  ImageWidget* last = UiBuildBackdrop("UserInterface\\test");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->x, 512.0f);
  EXPECT_EQ(last->y, 256.0f);

  BeginFrame();
  int tiles = 0;
  for (Widget* w : gWidgets)
    if (w && w != gCursorWidget) {
      w->Draw();
      ++tiles;
    }
  EXPECT_EQ(tiles - before + (gCursorWidget ? 1 : 0), 6);
  const FramePng frame = EndFrame();
  struct Spot {
    int x, y;
    uint8_t r, g, b;
  };
  for (const Spot& s : {Spot{128, 128, 255, 0, 0}, Spot{384, 128, 0, 255, 0}, Spot{600, 128, 0, 0, 255},
                        Spot{128, 400, 255, 255, 0}, Spot{384, 400, 0, 255, 255}, Spot{600, 400, 255, 0, 255}}) {
    const uint8_t* p = frame.At(s.x, s.y);
    EXPECT_NEAR(p[0], s.r, 8) << s.x << "," << s.y;
    EXPECT_NEAR(p[1], s.g, 8) << s.x << "," << s.y;
    EXPECT_NEAR(p[2], s.b, 8) << s.x << "," << s.y;
  }

  // Tiles that are missing are still six widgets, drawing nothing.
  UiDestroyPageWidgets();
  EXPECT_NE(UiBuildBackdrop("UserInterface\\missing"), nullptr);
  int made = 0;
  for (Widget* w : gWidgets) made += w && w != gCursorWidget;
  EXPECT_EQ(made, 6);
}

TEST_F(ImagePixelTest, APictureIsDrawnInItsRectangleAtItsOpacity) {
  WriteTexture("pic.bmp", tools::BmpWrite24(tools::Image(64, 64, {240, 40, 40, 255})));
  ASSERT_TRUE(OpenDisplay());
  ASSERT_TRUE(UiLoadResources());
  gUiScaleX = gUiScaleY = 1.0f;
  ImageWidget* solid = new ImageWidget(100, 100, 64, 64, "pic", 1.0f, kSlideNone);
  ImageWidget* half = new ImageWidget(300, 100, 64, 64, "pic", 0.5f, kSlideNone);
  BeginFrame();
  solid->Draw();
  half->Draw();
  const FramePng frame = EndFrame();
  EXPECT_GT(frame.At(130, 130)[0], 200);
  EXPECT_LT(frame.At(130, 130)[1], 60);
  EXPECT_LT(frame.At(95, 130)[0], 10) << "outside the rectangle";
  EXPECT_LT(frame.At(170, 130)[0], 10);
  const int halfRed = frame.At(330, 130)[0];
  EXPECT_GT(halfRed, 90);
  EXPECT_LT(halfRed, 160) << "half see-through over black";
}

}  // namespace
