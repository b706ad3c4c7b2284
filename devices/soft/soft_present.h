// Showing a finished frame: through the game's SDL2 window, scaled to it, and
// as a PNG file. Both go through the display gamma: a table that maps every
// 5-6-5 pixel to the 8-bit red, green and blue shown (0x00RRGGBB).
#pragma once

#include <cstdint>
#include <vector>

namespace spindle {

// 65,536 entries, one per 5-6-5 pixel.
using GammaLut = std::vector<uint32_t>;

// ramps: red, green and blue, 256 16-bit values each (0..65535) for the 8-bit
// channel values; null gives the identity.
void BuildGammaLut(const uint16_t (*ramps)[256], GammaLut& lut);

// Where a frame is placed in a window of ww x wh pixels: as large as fits
// with the frame's shape kept, centred (the rest of the window is black).
struct Placement {
  int x = 0, y = 0, w = 0, h = 0;
};
Placement PlaceFrame(int ww, int wh, int width, int height);

// Writes the frame through the gamma table into 32-bit 0x00RRGGBB pixels of
// a target of tw x th pixels (pitch bytes a row), placed as PlaceFrame
// places it and black around it. A target larger or smaller than the frame
// gets it filtered (each pixel from the four frame pixels nearest its
// centre), not in blocks of repeated pixels.
class FrameScaler {
 public:
  void Write(const uint16_t* pixels, int width, int height, const GammaLut& lut, uint8_t* target,
             int tw, int th, int pitch);
  // The frame through the gamma table into a target of its own size.
  static void Convert(const uint16_t* pixels, int width, int height, const GammaLut& lut,
                      uint8_t* target, int pitch);

 private:
  void Prepare(int width, int height, const Placement& place);
  int width_ = 0, height_ = 0;
  Placement place_;
  // Per target column and row: the first of the two frame pixels and the
  // second's weight (0..256).
  std::vector<int> xs_, xw_, ys_, yw_;
  std::vector<uint32_t> rows_[2];
  int rowAt_[2] = {-1, -1};
};

class Presenter {
 public:
  ~Presenter() { Close(); }

  // Prepares drawing into window (an SDL_Window*): through the renderer
  // the game's window has, or an accelerated one SDL offers on a graphics
  // card; without one (a renderer that draws in software, as Mesa's
  // software OpenGL does, would draw every frame a second time on the same
  // processors) straight into the window's own surface, the X server's
  // shared-memory image where it offers one. False when SDL offers neither.
  bool Open(void* window, int width, int height);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  // True when frames go straight into the window's surface.
  bool Direct() const { return window_ != nullptr && renderer_ == nullptr; }

  // Shows the frame scaled to the window's size with its aspect kept; with
  // vsync the call waits for the display where the renderer can.
  void Present(const uint16_t* pixels, int width, int height, const GammaLut& lut, bool vsync);

 private:
  void* window_ = nullptr;
  void* renderer_ = nullptr;
  void* texture_ = nullptr;
  bool ownsRenderer_ = false;
  int vsync_ = -1;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> rgb_;
  FrameScaler scaler_;
};

// True when a renderer's name (SDL's) and, for OpenGL, its GL_RENDERER text
// tell of drawing in software rather than on a graphics card.
bool DrawsInSoftware(const char* rendererName, bool sdlSoftwareFlag, const char* glRenderer);

// Writes the frame as an 8-bit RGB PNG. False (and a line on stderr) when the
// file cannot be written.
bool WritePng(const char* path, const uint16_t* pixels, int width, int height,
              const GammaLut& lut);

}  // namespace spindle
