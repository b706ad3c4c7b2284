// The rasteriser's depth test passes the pixels a nearer surface hides
// without drawing them: what it leaves uncovered must be the same bytes as
// the triangle drawn with nothing in front, for every way a triangle is
// shaded, at any thread count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devices/soft/soft_raster.h"

namespace spindle_test {
namespace {

using spindle::Blend;
using spindle::FogMode;
using spindle::Raster;
using spindle::Shade;
using spindle::Texture;
using spindle::Vertex;

constexpr int kWidth = 320, kHeight = 240;

// A 64 x 64 texture of noisy cells with its mip levels down to 1 x 1; with
// alpha, a third of the texels are clear and some half clear.
Texture MakeTexture(bool alpha) {
  Texture t;
  uint32_t seed = alpha ? 7u : 3u;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  int size = 64, levels = 0;
  for (int s = size; s >= 1; s /= 2) ++levels;
  t.storage.resize((size_t)size * size * 2);
  size_t offset = 0;
  for (int l = 0, s = size; l < levels; ++l, s /= 2) {
    spindle::TexLevel& level = t.levels[l];
    level.texels = t.storage.data() + offset;
    level.width = level.height = s;
    level.widthShift = levels - 1 - l;
    level.widthMask = level.heightMask = (uint32_t)s - 1;
    for (int i = 0; i < s * s; ++i) {
      const uint32_t r = next() >> 8;
      const uint32_t a = !alpha ? 255u : (r % 3 == 0 ? 0u : (r % 3 == 1 ? 255u : (r >> 4) & 255u));
      t.storage[offset + (size_t)i] = a << 24 | (r & 0xFFFFFF);
    }
    offset += (size_t)s * s;
  }
  t.levelCount = levels;
  t.hasAlpha = alpha;
  return t;
}

Vertex Corner(float x, float y, float w, float u, float v, float r, float g, float b, float a) {
  return Vertex{x, y, w, u, v, r, g, b, a, 0.6f};
}

struct Look {
  const char* name;
  bool textured, alpha, bilinear, mipmap;
  Blend blend;
  bool specular;
  FogMode fog;
};

// Every path a triangle's pixels take: the straight ones (opaque and
// alpha-blended, point-sampled or filtered) and the general one (specular
// light, the other blends), each with its fog.
constexpr Look kLooks[] = {
    {"filtered, mip levels, linear fog", true, false, true, true, Blend::kOpaque, false, FogMode::kLinear},
    {"point-sampled, exponential fog", true, false, false, false, Blend::kOpaque, false, FogMode::kExponential},
    {"untextured", false, false, false, false, Blend::kOpaque, false, FogMode::kLinear},
    {"texture alpha over the frame", true, true, true, true, Blend::kAlpha, false, FogMode::kLinear},
    {"colour-keyed", true, true, false, true, Blend::kOpaque, false, FogMode::kNone},
    {"specular light", true, false, true, true, Blend::kOpaque, true, FogMode::kLinear},
    {"added light", true, false, true, false, Blend::kAdd, false, FogMode::kLinear},
    {"screened", false, false, false, false, Blend::kScreen, false, FogMode::kExponential},
    {"modulated", true, false, false, true, Blend::kModulate, false, FogMode::kNone},
};

// The frame of a triangle leaning away from the eye over a grey ground,
// with or without a nearer panel in front of part of it: the panel covers
// the left of every row it crosses (most of a row's first segments) and
// whole rows below.
std::vector<uint16_t> Draw(const Look& look, int threads, bool panel, std::vector<float>* depth) {
  static const Texture opaque = MakeTexture(false), keyed = MakeTexture(true);
  Raster r;
  EXPECT_TRUE(r.Resize(kWidth, kHeight));
  r.SetThreads(threads);
  r.depthTest = r.depthWrite = true;
  r.dither = true;
  r.bilinear = look.bilinear;
  r.mipmap = look.mipmap;
  r.fogMode = look.fog;
  r.fogStart = 2.0f;
  r.fogEnd = 40.0f;
  r.fogScale = 1.0f / (r.fogEnd - r.fogStart);
  r.fogDensity = 0.05f;
  r.fogColour[0] = 90;
  r.fogColour[1] = 120;
  r.fogColour[2] = 200;
  r.Clear({0, 0, kWidth, kHeight}, Raster::Pack565(100, 100, 100), true, true);
  if (panel) {
    const float grey[4] = {0.2f, 0.3f, 0.4f, 1.0f};
    r.DrawRect(0.0f, 30.0f, 173.3f, 180.0f, 0, 0, 0, 0, 0.9f, grey, 1.0f, Shade());
    r.DrawRect(0.0f, 180.0f, 320.0f, 200.0f, 0, 0, 0, 0, 0.9f, grey, 1.0f, Shade());
  }
  Shade shade;
  shade.texture = look.textured ? (look.alpha ? &keyed : &opaque) : nullptr;
  shade.blend = look.blend;
  shade.specular = look.specular;
  shade.alphaRef = look.alpha ? (look.blend == Blend::kOpaque ? 128 : 1) : 0;
  shade.textureAlpha = look.alpha && look.blend != Blend::kOpaque;
  const Vertex a = Corner(6.3f, 12.7f, 0.8f, 0.0f, 0.0f, 1.0f, 0.9f, 0.2f, 1.0f);
  const Vertex b = Corner(311.6f, 40.2f, 0.05f, 9.0f, 0.5f, 0.3f, 1.0f, 0.6f, 0.7f);
  const Vertex c = Corner(40.9f, 233.4f, 0.3f, 1.5f, 7.0f, 0.1f, 0.4f, 1.0f, 0.9f);
  r.DrawTriangle(a, b, c, look.blend == Blend::kOpaque ? 1.0f : 0.8f, shade);
  r.Flush();
  depth->assign(r.Depth(), r.Depth() + kWidth * kHeight);
  return std::vector<uint16_t>(r.Pixels(), r.Pixels() + kWidth * kHeight);
}

TEST(SpindleRaster, WhatANearerSurfaceLeavesUncoveredIsTheTriangleDrawnAlone) {
  for (const Look& look : kLooks) {
    for (int threads : {1, 3}) {
      SCOPED_TRACE(std::string(look.name) + ", " + std::to_string(threads) + " threads");
      std::vector<float> aloneDepth, coveredDepth, panelDepth;
      const std::vector<uint16_t> alone = Draw(look, threads, false, &aloneDepth);
      const std::vector<uint16_t> covered = Draw(look, threads, true, &coveredDepth);
      // Where the panel lies: the depth it leaves there.
      Look none = look;
      none.textured = false;
      Draw(none, threads, true, &panelDepth);
      int uncovered = 0, differing = 0, first = -1;
      for (int i = 0; i < kWidth * kHeight; ++i) {
        if (panelDepth[i] == 0.9f) continue;
        ++uncovered;
        if (covered[i] != alone[i] || coveredDepth[i] != aloneDepth[i]) {
          ++differing;
          if (first < 0) first = i;
        }
      }
      EXPECT_GT(uncovered, kWidth * kHeight / 3);
      EXPECT_EQ(differing, 0) << "first at " << first % kWidth << "," << first / kWidth;
    }
  }
}

}  // namespace
}  // namespace spindle_test
