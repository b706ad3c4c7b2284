// The game's window on a real X server (Xvfb, no graphics card): a picture
// painted into it goes straight into the window's own surface, the X
// server's shared-memory image, and no OpenGL renderer of SDL's (Mesa
// drawing in software there) draws it a second time.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/window.h"
#include "tests/xvfb_server.h"

// SDL's X11 video starts D-Bus, whose library keeps a buffer to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

TEST(WindowOnX, APicturePaintedGoesStraightIntoTheWindowsSurface) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs Xvfb";
  XvfbServer server("640x480x24");
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  ASSERT_TRUE(platform::WindowSetBackend(platform::WindowBackend::kSdl));
  platform::Window* window = platform::WindowCreate("Blazecore", 640, 480, platform::WindowDefaultProc);
  ASSERT_NE(window, nullptr);
  platform::WindowShow(window, platform::ShowMode::kNormal);
  const std::vector<uint32_t> picture(640 * 480, 0x00FF8000u);
  platform::WindowPaintPicture(window, picture.data(), 640, 480);
  SDL_Window* native = static_cast<SDL_Window*>(platform::WindowNativeHandle(window));
  ASSERT_NE(native, nullptr);
  SDL_Surface* surface = SDL_GetWindowSurface(native);
  ASSERT_NE(surface, nullptr) << SDL_GetError();
  EXPECT_EQ(SDL_GetRenderer(native), nullptr) << "a renderer of SDL's draws the window's pictures again";
  // SDL's video ends before its X server does.
  platform::WindowShutdown();
  setenv("SDL_VIDEODRIVER", "dummy", 1);
}

}  // namespace
