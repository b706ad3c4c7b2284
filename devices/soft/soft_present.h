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

class Presenter {
 public:
  ~Presenter() { Close(); }

  // Prepares drawing into window (an SDL_Window*). False when SDL can offer
  // neither a renderer nor a window surface for it.
  bool Open(void* window, int width, int height);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }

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
};

// Writes the frame as an 8-bit RGB PNG. False (and a line on stderr) when the
// file cannot be written.
bool WritePng(const char* path, const uint16_t* pixels, int width, int height,
              const GammaLut& lut);

}  // namespace spindle
