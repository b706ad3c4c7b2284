#include "engine/texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine_objects.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/engine_fixture.h"

namespace {

std::vector<uint8_t> Palette(uint8_t seed) {
  std::vector<uint8_t> palette(kPaletteBytes);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7 + seed);
  return palette;
}

using TextureTest = EngineTest;

TEST_F(TextureTest, ANameInAnyCaseSharesTheTextureAndEachOwnerReleasesItsOwn) {
  const uint8_t pixels[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
  N3D_TEXTURE *a = nullptr, *b = nullptr;
  ASSERT_TRUE(N3D_CreateTexture(&a, "data\\Wall.bmp", 2, 2, pixels, nullptr, 5, false));
  ASSERT_TRUE(N3D_CreateTexture(&b, "DATA\\wall.BMP", 2, 2, nullptr, nullptr, 5, false));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  // One owner's release leaves the texture to the other.
  EXPECT_TRUE(N3D_ReleaseTexture(a));
  EXPECT_EQ(gTexturePool.IndexOf(a), 0);
  EXPECT_EQ(std::memcmp(a->pixels, pixels, sizeof pixels), 0);
  EXPECT_TRUE(N3D_ReleaseTexture(b));
  EXPECT_EQ(gTexturePool.Count(), 0);
  // Released twice over: nothing is touched.
  EXPECT_FALSE(N3D_ReleaseTexture(a));
  EXPECT_FALSE(N3D_ReleaseTexture(nullptr));
}

// A caller fills the texture it asked for at its own size and format: a
// texture of that name made otherwise is refused, not handed out.
TEST_F(TextureTest, ANameInUseAtAnotherSizeOrFormatIsRefused) {
  std::vector<uint8_t> palette = Palette(1);
  N3D_TEXTURE* t = nullptr;
  ASSERT_TRUE(N3D_CreateTexture(&t, "fmv_0", 4, 4, nullptr, palette.data(), 2, false));
  const struct {
    uint32_t width, height, format;
    bool palettised, ok;
  } cases[] = {{8, 4, 2, true, false}, {4, 8, 2, true, false}, {2, 2, 2, true, false},
               {4, 4, 4, false, false}, {4, 4, 5, true, true}, {4, 4, 2, false, true}};
  for (const auto& c : cases) {
    N3D_TEXTURE* again = nullptr;
    EXPECT_EQ(N3D_CreateTexture(&again, "FMV_0", c.width, c.height, nullptr,
                                c.palettised ? palette.data() : nullptr, c.format, false),
              c.ok)
        << c.width << "x" << c.height << " format " << c.format;
    EXPECT_EQ(again, c.ok ? t : nullptr);
    if (again) N3D_ReleaseTexture(again);
  }
  EXPECT_EQ(t->refCount, 1);
  N3D_ReleaseTexture(t);
}

// Sides must be powers of two, and none past what the device libraries draw.
TEST_F(TextureTest, SidesMustBePowersOfTwoThatTheDevicesDraw) {
  const struct {
    uint32_t width, height;
    bool ok;
  } cases[] = {{64, 48, false}, {0, 4, false}, {3, 4, false},    {1, 1, true},
               {256, 8, true},  {2048, 8, true}, {4096, 8, false}, {8, 4096, false}};
  for (const auto& c : cases) {
    N3D_TEXTURE* t = nullptr;
    EXPECT_EQ(N3D_CreateTexture(&t, "size", c.width, c.height, nullptr, nullptr, 8, false), c.ok)
        << c.width << "x" << c.height;
    if (t) N3D_ReleaseTexture(t);
  }
}

TEST_F(TextureTest, RecordsTakeTheirFormatFlagsAndFlippedRows) {
  const uint8_t rows[2 * 4 * 4] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4,
                                   5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8};
  N3D_TEXTURE* t = nullptr;
  ASSERT_TRUE(N3D_CreateTexture(&t, "flip", 2, 4, rows, nullptr, 9, true));
  EXPECT_EQ(t->flags, kTextureCreated | kTextureOwnsPixels | kTextureHasAlpha);
  EXPECT_EQ(static_cast<uint8_t*>(t->pixels)[0], 7);   // the last row first
  EXPECT_EQ(static_cast<uint8_t*>(t->pixels)[24], 1);
  std::vector<uint8_t> palette = Palette(0);
  N3D_TEXTURE* p = nullptr;
  ASSERT_TRUE(N3D_CreateTexture(&p, "pal", 4, 4, nullptr, palette.data(), 8, false));
  EXPECT_EQ(p->format, 2u);  // a palette makes it palettised
  EXPECT_EQ(p->flags, kTextureCreated | kTexturePalettised | kTextureOwnsPixels);
  EXPECT_EQ(p->palette, p->paletteEntry->palette);
}

TEST_F(TextureTest, IdenticalPalettesShareAnEntryAndClonesGetTheirOwn) {
  std::vector<uint8_t> palette = Palette(1), other = Palette(2);
  N3D_TEXTURE *a = nullptr, *b = nullptr, *c = nullptr;
  N3D_CreateTexture(&a, "a", 4, 4, nullptr, palette.data(), 2, false);
  N3D_CreateTexture(&b, "b", 4, 4, nullptr, palette.data(), 2, false);
  N3D_CreateTexture(&c, "c", 4, 4, nullptr, other.data(), 2, false);
  EXPECT_EQ(a->paletteEntry, b->paletteEntry);
  EXPECT_NE(a->paletteEntry, c->paletteEntry);
  EXPECT_EQ(N3D_PaletteTableCount(), 2);

  N3D_TEXTURE* clone = nullptr;
  ASSERT_TRUE(N3D_CloneTextureWithPalette(&clone, a, 1, 256));
  EXPECT_EQ(N3D_PaletteTableCount(), 3);  // even though it is identical
  EXPECT_NE(clone->paletteEntry, a->paletteEntry);
  EXPECT_EQ(clone->pixels, a->pixels);
  EXPECT_EQ(clone->name, a->name);
  EXPECT_EQ(clone->paletteEntry->cloneValue[0], 1u);
  EXPECT_EQ(a->paletteEntry->cloneValue[1], 256u);
  EXPECT_EQ(clone->flags & (kTextureOwnsPixels | kTextureSharesPixels), kTextureSharesPixels);
  EXPECT_TRUE(a->flags & kTextureSharesPixels);
  EXPECT_EQ(clone->refCount, 1);
  EXPECT_EQ(a->refCount, 2);
  EXPECT_EQ(gTexturePool.IndexOf(clone), -1);

  // A tint changes the clone's colours alone.
  std::vector<uint8_t> tint(kPaletteBytes, 9);
  EXPECT_TRUE(N3D_SetTexturePalette(clone, tint.data()));
  EXPECT_EQ(a->palette[0], palette[0]);
  EXPECT_EQ(clone->palette[0], 9);

  // Releasing the clone gives its reference back and frees nothing of the source.
  EXPECT_TRUE(N3D_ReleaseTexture(clone));
  EXPECT_EQ(a->refCount, 1);
  EXPECT_STREQ(a->name, "a");
  N3D_TEXTURE* unpalettised = nullptr;
  N3D_CreateTexture(&unpalettised, "d", 4, 4, nullptr, nullptr, 8, false);
  EXPECT_FALSE(N3D_CloneTextureWithPalette(&clone, unpalettised, 0, 256));
  // Clones still held at the release of everything go with it.
  ASSERT_TRUE(N3D_CloneTextureWithPalette(&clone, b, 0, 256));
  N3D_ReleaseAllTextures();
  EXPECT_EQ(N3D_PaletteTableCount(), 0);
  EXPECT_EQ(gTexturePool.Count(), 0);
}

TEST_F(TextureTest, ColourKeys) {
  N3D_TEXTURE* t = nullptr;
  N3D_CreateTexture(&t, "key", 2, 2, nullptr, nullptr, 5, false);
  const float magenta[4] = {1, 0, 1, 0};
  N3D_SetTextureColourKey(t, magenta, true);
  EXPECT_TRUE(t->flags & kTextureColourKey);
  EXPECT_EQ(t->colourKey[2], 1.0f);
  N3D_SetTextureColourKey(t, nullptr, false);
  EXPECT_FALSE(t->flags & kTextureColourKey);
  EXPECT_EQ(t->colourKey[2], 1.0f);
}

// Source pixel bytes, their format, the target and the bytes it gives.
struct Conversion {
  std::vector<uint8_t> source;
  uint32_t from, to;
  std::vector<uint8_t> result;
};

TEST(TextureConvert, TheConversionTable) {
  // Palette entry 0 pure red, entry 1 pure blue.
  uint8_t palette[kPaletteBytes] = {255, 0, 0, 0, 0, 0, 255, 0};
  const Conversion cases[] = {
      {{0x12, 0xAB}, 1, 2, {1, 2, 10, 11}},
      // Format 8 is blue, green, red: red first, then blue.
      {{0, 0, 255, 255, 0, 0}, 8, 4, {0x00, 0x7C, 0x1F, 0x00}},
      {{0, 0, 255, 255, 0, 0}, 8, 5, {0x00, 0xF8, 0x1F, 0x00}},
      {{0, 0, 255}, 8, 7, {0x00, 0xFC}},  // opaque
      {{0, 0, 255, 255, 0, 0}, 8, 3, {0xE0, 0x03}},
      // The palette gives the same colours as direct pixels.
      {{0, 1}, 2, 4, {0x00, 0x7C, 0x1F, 0x00}},
      {{0, 1}, 2, 5, {0x00, 0xF8, 0x1F, 0x00}},
      // 32-bit blue, green, red, alpha.
      {{0x1F, 0x2F, 0x3F, 0x4F}, 9, 6, {0x21, 0x43}},
      {{0x1F, 0x2F, 0x3F, 0x4F}, 9, 10, {0x2F}},
      {{0x1F, 0x2F, 0x3F, 0x4F}, 9, 11, {0x4F}},
      {{0x1F, 0x2F, 0x3F, 0x4F}, 9, 12, {0x42}},
  };
  for (const Conversion& c : cases) {
    std::vector<uint8_t> source = c.source;
    uint8_t* out = nullptr;
    uint32_t format = c.from;
    ASSERT_TRUE(N3D_ConvertPixels(source.data(), source.size(), palette, &out, &format, c.to))
        << c.from << " to " << c.to;
    EXPECT_EQ(format, c.to);
    EXPECT_EQ(std::vector<uint8_t>(out, out + c.result.size()), c.result) << c.from << " to " << c.to;
    delete[] out;
  }
}

TEST(TextureConvert, QuantisingCarriesTheErrorAndRefusesOtherPairs) {
  // Three greys of 0x30: the dropped bits add up until a step is reached.
  std::vector<uint8_t> greys(9, 0x30);
  uint8_t palette[kPaletteBytes] = {};
  uint8_t* out = nullptr;
  uint32_t format = 8;
  ASSERT_TRUE(N3D_ConvertPixels(greys.data(), greys.size(), palette, &out, &format, 2));
  EXPECT_EQ(out[0], 0x24);  // 0x20 red, 0x20 green, blue below a step
  EXPECT_EQ(out[1], 0x49);  // 0x30 + 0x10 carried reaches 0x40 in red and green
  // The palette expands an index back into R, G, B, 0.
  EXPECT_EQ(palette[0xE0 * 4 + 0], 0xFF);
  EXPECT_EQ(palette[0x03 * 4 + 2], 0xFF);
  EXPECT_EQ(palette[0xFF * 4 + 3], 0);
  delete[] out;

  // From palette indices to 3-3-2, in place.
  uint8_t red[kPaletteBytes] = {255, 0, 0, 0};
  std::vector<uint8_t> indices = {0, 0};
  format = 2;
  out = nullptr;
  EXPECT_FALSE(N3D_ConvertPixels(indices.data(), indices.size(), red, &out, &format, 3));
  EXPECT_EQ(format, 3u);
  EXPECT_EQ(indices[0], 0xE0);
  EXPECT_EQ(out, nullptr);

  const uint32_t refused[][2] = {{0, 5}, {5, 5}, {8, 13}, {8, 9}, {9, 5}, {4, 5}};
  for (const auto& pair : refused) {
    uint32_t f = pair[0];
    EXPECT_FALSE(N3D_ConvertPixels(greys.data(), greys.size(), palette, &out, &f, pair[1]));
    EXPECT_EQ(f, pair[0]);
  }
}

// Uploads through the recording device.
using TextureDeviceTest = EngineDeviceTest;

TEST_F(TextureDeviceTest, TheDeviceMeetsEachTextureOnceAndItsChanges) {
  std::vector<uint8_t> palette = Palette(3);
  N3D_TEXTURE *t = nullptr, *again = nullptr, *clone = nullptr;
  ASSERT_TRUE(N3D_CreateTexture(&t, "tex", 4, 4, nullptr, palette.data(), 2, false));
  ASSERT_TRUE(N3D_CreateTexture(&again, "TEX", 4, 4, nullptr, nullptr, 2, false));
  EXPECT_EQ(CountCalls("rec.so", "CreateTexture"), 1);
  const float key[4] = {0, 0, 0, 0};
  N3D_SetTextureColourKey(t, key, true);
  N3D_SetTexturePalette(t, palette.data());
  N3D_ReloadTexture(t);
  ASSERT_TRUE(N3D_CloneTextureWithPalette(&clone, t, 0, 256));
  EXPECT_TRUE(N3D_PreloadTextures());
  EXPECT_EQ(CountCalls("rec.so", "SetTextureChromaColour"), 1);
  EXPECT_EQ(CountCalls("rec.so", "ReloadPalette"), 1);
  EXPECT_EQ(CountCalls("rec.so", "ReloadTexture"), 1);
  EXPECT_EQ(CountCalls("rec.so", "SetCurrentTexture texture"), 1);  // pool textures only
  EXPECT_TRUE(N3D_ReleaseTexture(clone));
  EXPECT_TRUE(N3D_ReleaseTexture(again));
  EXPECT_EQ(CountCalls("rec.so", "DeleteTexture"), 1);  // the clone's own
  EXPECT_TRUE(N3D_ReleaseTexture(t));
  EXPECT_EQ(CountCalls("rec.so", "DeleteTexture"), 2);
}

}  // namespace
