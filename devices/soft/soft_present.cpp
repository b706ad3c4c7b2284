/*
 * Turns a finished 5-6-5 frame into visible pixels by looking every pixel up in a 65,536-entry
 * gamma table, for a window or a PNG file. Open settles on one of two routes, which Present then
 * follows: a streaming texture scaled by a renderer, or the window's own surface. PlaceFrame
 * decides the black bars on both routes. On the surface route FrameScaler does the scaling on the
 * processor where the pixel layout allows it, and SDL's blit does it otherwise. Open must succeed
 * before Present shows anything, and the frame size given to both must agree.
 */
#include "devices/soft/soft_present.h"

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "devices/soft/soft_raster.h"

namespace spindle {

// Tabulates every possible pixel once, so that drawing a frame costs one load a pixel however the
// ramps are shaped. The readers of the table refuse one of any other size or, like Convert, rely
// on their caller having checked it.
void BuildGammaLut(const uint16_t (*ramps)[256], GammaLut& lut) {
  lut.resize(65536);
  for (uint32_t p = 0; p < 65536; ++p) {
    int r, g, b;
    Unpack565((uint16_t)p, r, g, b);
    if (ramps) {
      // The unpacked channel picks the ramp entry and the entry's upper byte is what is shown:
      // 65535 gives 255 and 32768 gives 128.
      r = ramps[0][r] >> 8;
      g = ramps[1][g] >> 8;
      b = ramps[2][b] >> 8;
    }
    lut[p] = ((uint32_t)r << 16) | ((uint32_t)g << 8) | (uint32_t)b;
  }
}

// A size of zero or less gives an empty placement. A very thin window can too: 1 x 1000 for a 640
// x 480 frame gives a height of 1 * 480 / 640 = 0, so callers that write pixels must check the
// result.
Placement PlaceFrame(int ww, int wh, int width, int height) {
  Placement p;
  if (ww <= 0 || wh <= 0 || width <= 0 || height <= 0) return p;
  // Compares the two shapes by cross-multiplying, in 64 bits so that the products cannot overflow.
  // For 640 x 480 in 1920 x 1080, 921600 > 691200, so the height fills the window, the width
  // becomes 1440 and x becomes 240.
  if ((int64_t)ww * height > (int64_t)wh * width) {
    p.h = wh;
    p.w = (int)((int64_t)wh * width / height);
  } else {
    p.w = ww;
    p.h = (int)((int64_t)ww * height / width);
  }
  p.x = (ww - p.w) / 2;
  p.y = (wh - p.h) / 2;
  return p;
}

namespace {

// For each of count target pixels across a span of source pixels: the two
// source pixels around the target pixel's centre and the second's weight
// out of 256.
void Taps(int count, int source, std::vector<int>& at, std::vector<int>& weight) {
  at.resize((size_t)count * 2);
  weight.resize((size_t)count);
  for (int i = 0; i < count; ++i) {
    // Centre of target pixel i in source pixels, less half a pixel, in 1/256.
    const int64_t num = ((int64_t)(2 * i + 1) * source - count) * 256;
    // With 2 source pixels over 4 targets, positions come to -64, 64, 192 and 320. The first is
    // raised to 0, the next two mix pixels 0 and 1 with weights 64 and 192, and the last falls to
    // the edge case below.
    int64_t pos = num / (2 * (int64_t)count);
    if (pos < 0) pos = 0;
    int first = (int)(pos >> 8), w = (int)(pos & 255);
    // The last source pixel has no neighbour after it, so it stands alone with weight 0. This also
    // keeps both indices inside a source one pixel wide.
    if (first >= source - 1) {
      first = source - 1;
      w = 0;
    }
    at[(size_t)i * 2] = first;
    at[(size_t)i * 2 + 1] = std::min(first + 1, source - 1);
    weight[(size_t)i] = w;
  }
}

// a and b mixed, b weighing w out of 256, each 8-bit channel of 0x00RRGGBB.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) {
  // The weights add up to 256, so a channel's sum is at most 255 * 256 and stays within 16 bits.
  // That lets red and blue share one multiplication without blue carrying into red, and w = 0
  // returns a unchanged.
  const uint32_t v = 256 - w;
  const uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const uint32_t g = (((a & 0xFF00u) * v + (b & 0xFF00u) * w) >> 8) & 0xFF00u;
  return rb | g;
}

// Clears row by row because pitch may exceed the visible width. w must not be negative, as it is
// cast to an unsigned size; a height of zero clears nothing.
void Black(uint8_t* target, int x, int y, int w, int h, int pitch) {
  for (int row = y; row < y + h; ++row)
    std::memset(target + (size_t)row * pitch + (size_t)x * 4, 0, (size_t)w * 4);
}

}  // namespace

// Rebuilds the sampling tables only when the frame size or placement changes, so a steady window
// pays for them once.
void FrameScaler::Prepare(int width, int height, const Placement& place) {
  if (width == width_ && height == height_ && place.w == place_.w && place.h == place_.h &&
      place.x == place_.x && place.y == place_.y)
    return;
  width_ = width;
  height_ = height;
  place_ = place;
  Taps(place.w, width, xs_, xw_);
  Taps(place.h, height, ys_, yw_);
  for (std::vector<uint32_t>& row : rows_) row.assign((size_t)width, 0);
  rowAt_[0] = rowAt_[1] = -1;
}

// Source rows follow one another without padding, while target rows are pitch bytes apart. Nothing
// is checked here: the target must hold the whole frame and the table must be full size.
void FrameScaler::Convert(const uint16_t* pixels, int width, int height, const GammaLut& lut,
                          uint8_t* target, int pitch) {
  // One table look-up a pixel.
  const uint32_t* colour = lut.data();
  for (int y = 0; y < height; ++y) {
    const uint16_t* from = pixels + (size_t)y * width;
    uint32_t* to = reinterpret_cast<uint32_t*>(target + (size_t)y * pitch);
    for (int x = 0; x < width; ++x) to[x] = colour[from[x]];
  }
}

void FrameScaler::Write(const uint16_t* pixels, int width, int height, const GammaLut& lut,
                        uint8_t* target, int tw, int th, int pitch) {
  const Placement p = PlaceFrame(tw, th, width, height);
  // Pixels index the table unchecked, so only a full table is accepted.
  if (p.w <= 0 || p.h <= 0 || lut.size() != 65536) return;
  // The bars around the frame.
  Black(target, 0, 0, tw, p.y, pitch);
  // The top and bottom bars span the full width and the side bars only the frame's rows, so the
  // bars do not overlap.
  Black(target, 0, p.y + p.h, tw, th - p.y - p.h, pitch);
  Black(target, 0, p.y, p.x, p.h, pitch);
  Black(target, p.x + p.w, p.y, tw - p.x - p.w, p.h, pitch);
  const uint32_t* colour = lut.data();
  // A frame shown at its own size needs no filtering, even when the target around it is larger.
  if (p.w == width && p.h == height) {
    Convert(pixels, width, height, lut, target + (size_t)p.y * pitch + (size_t)p.x * 4, pitch);
    return;
  }
  Prepare(width, height, p);
  // Prepare may have returned early, but the pixels can be a new frame, so rows converted in the
  // last call must not be reused.
  rowAt_[0] = rowAt_[1] = -1;
  // Returns a frame row already passed through the gamma table, from a cache of two. Rows are
  // asked for in rising order, so the slot with the lower number is finished with, and the upper
  // row just returned survives fetching the lower one. When enlarging, neighbouring target rows
  // thus share converted rows.
  auto row = [&](int y) -> const uint32_t* {
    for (int i = 0; i < 2; ++i)
      if (rowAt_[i] == y) return rows_[i].data();
    // The row not asked for last is the one to replace.
    const int i = rowAt_[0] < rowAt_[1] ? 0 : 1;
    const uint16_t* from = pixels + (size_t)y * width;
    uint32_t* to = rows_[i].data();
    for (int x = 0; x < width; ++x) to[x] = colour[from[x]];
    rowAt_[i] = y;
    return to;
  };
  const int* xs = xs_.data();
  const int* xw = xw_.data();
  for (int ty = 0; ty < p.h; ++ty) {
    const uint32_t* upper = row(ys_[(size_t)ty * 2]);
    const uint32_t* lower = row(ys_[(size_t)ty * 2 + 1]);
    const uint32_t wy = (uint32_t)yw_[(size_t)ty];
    uint32_t* to = reinterpret_cast<uint32_t*>(target + (size_t)(p.y + ty) * pitch) + p.x;
    // With no weight on the lower row, one mix a pixel gives the same result as three.
    if (wy == 0) {
      for (int tx = 0; tx < p.w; ++tx)
        to[tx] = Mix(upper[xs[2 * tx]], upper[xs[2 * tx + 1]], (uint32_t)xw[tx]);
    } else {
      for (int tx = 0; tx < p.w; ++tx) {
        const int a = xs[2 * tx], b = xs[2 * tx + 1];
        const uint32_t w = (uint32_t)xw[tx];
        to[tx] = Mix(Mix(upper[a], upper[b], w), Mix(lower[a], lower[b], w), wy);
      }
    }
  }
}

// One sign of software drawing is enough. A null name or OpenGL text counts as no sign.
bool DrawsInSoftware(const char* rendererName, bool sdlSoftwareFlag, const char* glRenderer) {
  if (sdlSoftwareFlag) return true;
  if (rendererName && std::strcmp(rendererName, "software") == 0) return true;
  if (!glRenderer) return false;
  std::string name(glRenderer);
  // The list is in lower case, so the text is lowered to match any spelling. The cast matters
  // because tolower is undefined for negative char values.
  for (char& c : name) c = (char)std::tolower((unsigned char)c);
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader",
                               "lavapipe"})
    if (name.find(software) != std::string::npos) return true;
  return false;
}

namespace {

// The text OpenGL gives for the renderer of the current context (the one an
// OpenGL renderer of SDL's just made current), or null.
const char* CurrentGlRenderer() {
  using GetString = const unsigned char* (*)(unsigned);
  // Looked up through SDL at run time, and meaningful only while an OpenGL context is current,
  // hence Open asks right after creating the renderer.
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  return getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
}

// The window surface can take the 0x00RRGGBB pixels as they are.
bool TakesXrgb(const SDL_Surface* s) {
  // Any other layout, such as 16-bit or with red and blue exchanged, sends Present to the SDL
  // blit.
  return s && s->format->BytesPerPixel == 4 && s->format->Rmask == 0xFF0000u &&
         s->format->Gmask == 0xFF00u && s->format->Bmask == 0xFFu;
}

}  // namespace

bool Presenter::Open(void* window, int width, int height) {
  // Releases what an earlier Open made, so reopening leaks nothing; after a failure the presenter
  // stays closed.
  Close();
  SDL_Window* w = static_cast<SDL_Window*>(window);
  if (!w) return false;
  width_ = width;
  height_ = height;
  rgb_.assign((size_t)width * height, 0);
  // A renderer the window already has is used without the software test and stays the game's:
  // ownsRenderer_ remains false, so it is never destroyed here.
  SDL_Renderer* r = SDL_GetRenderer(w);
  if (!r) {
    r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED);
    if (r) {
      SDL_RendererInfo info{};
      const bool known = SDL_GetRendererInfo(r, &info) == 0 && info.name;
      // Only SDL's OpenGL renderers, whose names begin with "opengl", have a context to ask. A
      // renderer that gives no information is turned down like a software one.
      const char* gl = known && std::strncmp(info.name, "opengl", 6) == 0 ? CurrentGlRenderer() : nullptr;
      if (!known || DrawsInSoftware(info.name, (info.flags & SDL_RENDERER_SOFTWARE) != 0, gl)) {
        SDL_DestroyRenderer(r);
        r = nullptr;
      } else {
        ownsRenderer_ = true;
      }
    }
  }
  if (r) {
    // SDL's RGB888 is 32 bits a pixel laid out as 0x00RRGGBB, so table entries go in unchanged.
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                       width, height);
    if (t) {
      // A window larger than the frame (full screen) shows it filtered, not
      // in blocks of repeated pixels.
      SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
      renderer_ = r;
      texture_ = t;
      window_ = w;
      return true;
    }
    std::fprintf(stderr, "Spindle: no frame texture: %s\n", SDL_GetError());
    if (ownsRenderer_) SDL_DestroyRenderer(r);
    ownsRenderer_ = false;
  }
  // No graphics card: straight into the window's own surface, never through
  // a texture SDL would draw with a renderer of its own.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // renderer_ stays null here, which is what sends Present down the surface route.
  if (SDL_GetWindowSurface(w)) {
    window_ = w;
    return true;
  }
  std::fprintf(stderr, "Spindle: cannot draw into the window: %s\n", SDL_GetError());
  return false;
}

void Presenter::Close() {
  // The texture goes first, because destroying a renderer also frees its textures.
  if (texture_) SDL_DestroyTexture(static_cast<SDL_Texture*>(texture_));
  if (renderer_ && ownsRenderer_) SDL_DestroyRenderer(static_cast<SDL_Renderer*>(renderer_));
  texture_ = nullptr;
  renderer_ = nullptr;
  ownsRenderer_ = false;
  window_ = nullptr;
  // -1 equals neither setting, so the first frame after the next Open applies vsync.
  vsync_ = -1;
}

void Presenter::Present(const uint16_t* pixels, int width, int height, const GammaLut& lut,
                        bool vsync) {
  // The texture and rgb_ were sized by Open, so a frame of another size is dropped.
  if (!window_ || width != width_ || height != height_ || lut.size() != 65536) return;
  const size_t n = (size_t)width * height;
  SDL_Window* w = static_cast<SDL_Window*>(window_);
  if (renderer_) {
    SDL_Renderer* r = static_cast<SDL_Renderer*>(renderer_);
    SDL_Texture* t = static_cast<SDL_Texture*>(texture_);
    if (vsync_ != (int)vsync) {
      SDL_RenderSetVSync(r, vsync ? 1 : 0);
      vsync_ = vsync;
    }
    void* texels = nullptr;
    int pitch = 0;
    // Locking lets the frame be converted straight into the texture's memory, with SDL's pitch. If
    // it fails, the frame is built in rgb_ and copied.
    if (SDL_LockTexture(t, nullptr, &texels, &pitch) == 0) {
      FrameScaler::Convert(pixels, width, height, lut, static_cast<uint8_t*>(texels), pitch);
      SDL_UnlockTexture(t);
    } else {
      for (size_t i = 0; i < n; ++i) rgb_[i] = lut[pixels[i]];
      SDL_UpdateTexture(t, nullptr, rgb_.data(), width * 4);
    }
    // The frame keeps its 4:3 shape in any window; the rest is black.
    int ww = 0, wh = 0;
    if (SDL_GetRendererOutputSize(r, &ww, &wh) != 0 || ww <= 0 || wh <= 0) {
      ww = width;
      wh = height;
    }
    const Placement p = PlaceFrame(ww, wh, width, height);
    const SDL_Rect dst{p.x, p.y, p.w, p.h};
    // Set again each frame, since a shared renderer may have been left with another colour; the
    // clear paints the bars.
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, t, nullptr, &dst);
    SDL_RenderPresent(r);
    return;
  }
  // Fetched every frame because SDL invalidates the surface when the window is resized.
  SDL_Surface* target = SDL_GetWindowSurface(w);
  if (!target) return;
  if (TakesXrgb(target)) {
    const bool lock = SDL_MUSTLOCK(target);
    if (lock && SDL_LockSurface(target) != 0) return;
    scaler_.Write(pixels, width, height, lut, static_cast<uint8_t*>(target->pixels), target->w,
                  target->h, target->pitch);
    if (lock) SDL_UnlockSurface(target);
  } else {
    // A surface of another layout: SDL converts (and scales, unfiltered).
    for (size_t i = 0; i < n; ++i) rgb_[i] = lut[pixels[i]];
    // This surface borrows the memory of rgb_ without copying, so freeing it leaves the buffer
    // alone.
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(rgb_.data(), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_RGB888);
    if (!frame) return;
    const Placement p = PlaceFrame(target->w, target->h, width, height);
    SDL_Rect dst{p.x, p.y, p.w, p.h};
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    SDL_BlitScaled(frame, nullptr, target, &dst);
    SDL_FreeSurface(frame);
  }
  SDL_UpdateWindowSurface(w);
}

bool WritePng(const char* path, const uint16_t* pixels, int width, int height,
              const GammaLut& lut) {
  if (!path || !pixels || width <= 0 || height <= 0 || lut.size() != 65536) return false;
  // With glibc, e closes the file in any program started by exec.
  FILE* f = std::fopen(path, "wbe");
  if (!f) {
    std::fprintf(stderr, "Spindle: cannot write %s\n", path);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Allocated before setjmp, so a libpng error jumping back does not skip its release.
  std::unique_ptr<png_byte[]> row(new png_byte[(size_t)width * 3]);
  // Volatile keeps the value defined when it is read after a jump.
  volatile bool ok = false;
  // libpng reports errors by jumping back here with a non-zero value, which skips the writing and
  // goes on to the clean-up.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    // Frames are written for tests and screenshots, often many a run: the
    // fastest compression, which is still a lossless PNG.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t c = lut[pixels[(size_t)y * width + x]];
        row[x * 3 + 0] = (png_byte)(c >> 16);
        row[x * 3 + 1] = (png_byte)(c >> 8);
        row[x * 3 + 2] = (png_byte)c;
      }
      png_write_row(png, row.get());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  // Either structure may be missing if its creation failed, so its address is passed only when it
  // exists.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // Closing flushes the last buffered bytes, so a full disk may show only here. A failed file is
  // left in place.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) std::fprintf(stderr, "Spindle: failed writing %s\n", path);
  return ok && closed;
}

}  // namespace spindle
