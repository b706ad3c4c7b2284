#include "devices/soft/soft_present.h"

#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <memory>

#include "devices/soft/soft_raster.h"

namespace spindle {

void BuildGammaLut(const uint16_t (*ramps)[256], GammaLut& lut) {
  lut.resize(65536);
  for (uint32_t p = 0; p < 65536; ++p) {
    int r, g, b;
    Unpack565((uint16_t)p, r, g, b);
    if (ramps) {
      r = ramps[0][r] >> 8;
      g = ramps[1][g] >> 8;
      b = ramps[2][b] >> 8;
    }
    lut[p] = ((uint32_t)r << 16) | ((uint32_t)g << 8) | (uint32_t)b;
  }
}

bool Presenter::Open(void* window, int width, int height) {
  Close();
  SDL_Window* w = static_cast<SDL_Window*>(window);
  if (!w) return false;
  width_ = width;
  height_ = height;
  rgb_.assign((size_t)width * height, 0);
  SDL_Renderer* r = SDL_GetRenderer(w);
  if (!r) {
    r = SDL_CreateRenderer(w, -1, 0);
    ownsRenderer_ = r != nullptr;
  }
  if (r) {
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
  // No renderer: blit into the window's own surface.
  if (SDL_GetWindowSurface(w)) {
    window_ = w;
    return true;
  }
  std::fprintf(stderr, "Spindle: cannot draw into the window: %s\n", SDL_GetError());
  return false;
}

void Presenter::Close() {
  if (texture_) SDL_DestroyTexture(static_cast<SDL_Texture*>(texture_));
  if (renderer_ && ownsRenderer_) SDL_DestroyRenderer(static_cast<SDL_Renderer*>(renderer_));
  texture_ = nullptr;
  renderer_ = nullptr;
  ownsRenderer_ = false;
  window_ = nullptr;
  vsync_ = -1;
}

void Presenter::Present(const uint16_t* pixels, int width, int height, const GammaLut& lut,
                        bool vsync) {
  if (!window_ || width != width_ || height != height_) return;
  const size_t n = (size_t)width * height;
  for (size_t i = 0; i < n; ++i) rgb_[i] = lut[pixels[i]];

  SDL_Window* w = static_cast<SDL_Window*>(window_);
  if (renderer_) {
    SDL_Renderer* r = static_cast<SDL_Renderer*>(renderer_);
    SDL_Texture* t = static_cast<SDL_Texture*>(texture_);
    if (vsync_ != (int)vsync) {
      SDL_RenderSetVSync(r, vsync ? 1 : 0);
      vsync_ = vsync;
    }
    SDL_UpdateTexture(t, nullptr, rgb_.data(), width * 4);
    // The frame keeps its 4:3 shape in any window; the rest is black.
    int ww = 0, wh = 0;
    if (SDL_GetRendererOutputSize(r, &ww, &wh) != 0 || ww <= 0 || wh <= 0) {
      ww = width;
      wh = height;
    }
    SDL_Rect dst;
    if ((int64_t)ww * height > (int64_t)wh * width) {
      dst.h = wh;
      dst.w = (int)((int64_t)wh * width / height);
    } else {
      dst.w = ww;
      dst.h = (int)((int64_t)ww * height / width);
    }
    dst.x = (ww - dst.w) / 2;
    dst.y = (wh - dst.h) / 2;
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, t, nullptr, &dst);
    SDL_RenderPresent(r);
    return;
  }
  SDL_Surface* target = SDL_GetWindowSurface(w);
  if (!target) return;
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(rgb_.data(), width, height, 32,
                                                          width * 4, SDL_PIXELFORMAT_RGB888);
  if (!frame) return;
  SDL_Rect dst{0, 0, target->w, target->h};
  if (target->w == width && target->h == height)
    SDL_BlitSurface(frame, nullptr, target, nullptr);
  else
    SDL_BlitScaled(frame, nullptr, target, &dst);
  SDL_FreeSurface(frame);
  SDL_UpdateWindowSurface(w);
}

bool WritePng(const char* path, const uint16_t* pixels, int width, int height,
              const GammaLut& lut) {
  if (!path || !pixels || width <= 0 || height <= 0 || lut.size() != 65536) return false;
  FILE* f = std::fopen(path, "wbe");
  if (!f) {
    std::fprintf(stderr, "Spindle: cannot write %s\n", path);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::unique_ptr<png_byte[]> row(new png_byte[(size_t)width * 3]);
  volatile bool ok = false;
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
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) std::fprintf(stderr, "Spindle: failed writing %s\n", path);
  return ok && closed;
}

}  // namespace spindle
