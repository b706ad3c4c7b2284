// A frame the device wrote with DumpFrame, read back as 8-bit RGB.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct FramePng {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Pixel (x, y) in the device's screen coordinates (origin bottom-left).
  const uint8_t* At(int x, int y) const {
    return &rgb[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3];
  }
};

inline bool ReadFramePng(const std::string& path, FramePng* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out->width = int(image.width);
  out->height = int(image.height);
  out->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// True when every pixel of the frame has one colour: nothing was drawn on
// the cleared screen.
inline bool FrameIsBlank(const FramePng& frame) {
  for (size_t i = 3; i < frame.rgb.size(); i += 3)
    if (frame.rgb[i] != frame.rgb[0] || frame.rgb[i + 1] != frame.rgb[1] || frame.rgb[i + 2] != frame.rgb[2])
      return false;
  return true;
}

// Pixels within x0..x1, y0..y1 (rows counted from the top, as written) whose
// three channels are all at least floor: near-white text over a picture
// that has none there.
inline int BrightPixels(const FramePng& frame, int x0, int y0, int x1, int y1, uint8_t floor) {
  int bright = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &frame.rgb[(size_t(y) * size_t(frame.width) + size_t(x)) * 3];
      if (p[0] >= floor && p[1] >= floor && p[2] >= floor) ++bright;
    }
  return bright;
}
