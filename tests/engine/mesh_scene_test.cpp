// The standard scene drawn through the engine and the software device: lit,
// fogged, textured meshes land where the camera puts them, with the colours
// their lights, fog, texture and transparency give.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/standard_scene.h"

namespace {

class MeshSceneTest : public DeviceTest {
 public:
  struct Rgb {
    int r, g, b;
  };
  struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Pixel (x, y) in the device's screen coordinates (origin bottom-left).
    Rgb At(float x, float y) const {
      const int column = int(x), row = height - 1 - int(y);
      const uint8_t* p = &rgb[(size_t(row) * width + column) * 3];
      return {p[0], p[1], p[2]};
    }
  };

  bool Read(const std::string& path, Frame* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out->rgb.resize(PNG_IMAGE_SIZE(image));
    out->width = int(image.width);
    out->height = int(image.height);
    const bool ok = png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok;
  }

 protected:

  // The pixel a world point is drawn at.
  Rgb Seen(const Frame& frame, float x, float y, float z) {
    const float p[3] = {x, y, z};
    float sx = 0, sy = 0;
    EXPECT_TRUE(N3D_ProjectPoint(scene_.viewport, p, &sx, &sy, nullptr)) << x << " " << y;
    return frame.At(sx, sy);
  }

  standard_scene::Scene scene_;
};

int Distance(MeshSceneTest::Rgb a, const float c[3]) {
  return std::abs(a.r - int(c[0] * 255)) + std::abs(a.g - int(c[1] * 255)) +
         std::abs(a.b - int(c[2] * 255));
}

TEST_F(MeshSceneTest, ALitFoggedTexturedSceneDrawsItsMeshesWithTheirColours) {
  std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                             libraries_ + "/Spindle Software.so");
  ASSERT_TRUE(N3D_SetDeviceLibraryName("Spindle Software"));
  N3D_DISPLAYMODE mode = GameMode();
  mode.options |= N3D_OPTION_FOG;
  ASSERT_TRUE(N3D_StartDeviceMode(&mode));
  ASSERT_TRUE(scene_.Build());
  ASSERT_TRUE(scene_.Frame());
  const std::string path = root_ + "/scene.png";
  gDeviceApi.DumpFrame(path.c_str());
  if (const char* keep = std::getenv("MESH_SCENE_PNG")) std::filesystem::copy_file(
      path, keep, std::filesystem::copy_options::overwrite_existing);
  Frame frame;
  ASSERT_TRUE(Read(path, &frame));

  // Above the horizon only the clear colour.
  const Rgb sky = frame.At(320, 470);
  EXPECT_LT(Distance(sky, standard_scene::Scene::kClearColour), 24);

  // The three balls in a row keep their colours, each where the camera
  // puts it.
  const Rgb red = Seen(frame, 8, 0, 1.5f);
  const Rgb green = Seen(frame, 8, 4, 1.5f);
  EXPECT_GT(red.r, red.g + 30);
  EXPECT_GT(red.r, red.b + 30);
  EXPECT_GT(green.g, green.r + 30);
  EXPECT_GT(green.g, green.b + 30);

  // The sun shines from the left: the red ball's left side is brighter than
  // its right side, which has only the ambient colour.
  const Rgb litSide = Seen(frame, 6.6f, 0.7f, 1.5f);
  const Rgb shadeSide = Seen(frame, 6.6f, -0.7f, 1.5f);
  EXPECT_GT(litSide.r, shadeSide.r + 40);

  // Fog: a white ball far away takes on the fog colour, a near one does not.
  const Rgb nearWhite = Seen(frame, 14, 4, 1.5f);
  const Rgb farWhite = Seen(frame, 90, 40, 1.5f);
  EXPECT_LT(Distance(farWhite, standard_scene::Scene::kFogColour),
            Distance(nearWhite, standard_scene::Scene::kFogColour) - 60);
  EXPECT_LT(Distance(farWhite, standard_scene::Scene::kFogColour), 90);

  // The point light turns the white ball beside it orange; the other white
  // ball, out of its reach, stays grey.
  const Rgb lamp = Seen(frame, 5, -6, 1.5f);
  EXPECT_GT(lamp.r, lamp.b + 50);
  EXPECT_LT(std::abs(nearWhite.r - nearWhite.b), 30);

  // The ground shows its checker: light and dark squares along a line.
  int lightest = 0, darkest = 255;
  for (float x = 3; x < 7; x += 0.1f) {
    const Rgb g = Seen(frame, x, 1.0f, 0);
    lightest = std::max(lightest, g.g);
    darkest = std::min(darkest, g.g);
  }
  EXPECT_GT(lightest, darkest + 40);

  // The glass ball in front of the blue one: the blue shows through it, and
  // without the glass the same pixel is another colour.
  const Rgb throughGlass = Seen(frame, 8, -4, 1.5f);
  EXPECT_GT(throughGlass.b, throughGlass.r + 30);
  scene_.nodes.erase(std::find(scene_.nodes.begin(), scene_.nodes.end(), scene_.glass));
  ASSERT_TRUE(scene_.Frame());
  gDeviceApi.DumpFrame(path.c_str());
  Frame bare;
  ASSERT_TRUE(Read(path, &bare));
  const Rgb blue = Seen(bare, 8, -4, 1.5f);
  EXPECT_GT(blue.b, blue.r + 50);
  EXPECT_GT(std::abs(throughGlass.r - blue.r) + std::abs(throughGlass.g - blue.g), 30);
  N3D_ReleaseAll();
}

}  // namespace
