// The effect texture table over the recording device: the file each slot
// takes on each kind of device, the colour key of "_ck" files, the clamp
// flags, the second handle of slot 38, the release at scene end and the two
// shared materials.
#include "race/effect_textures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/texture.h"
#include "tests/race/game_display_fixture.h"

namespace {

// Every base name of the table but slot 0.
const char* const kBaseNames[] = {
    "smoke", "spark", "skid", "fullspark", "halo", "laser", "burst5", "crater", "laserHead", "heatSeek2",
    "blob", "heatSeekStreak2", "craprays", "pod", "pyro2", "CarEnvelope", "CBombShad", "CBombFlare", "flare",
    "spark2", "fragment", "plascan2", "plascan2_length", "elec3", "arc", "bluetrail2", "launch3",
    "lightEffect", "HUD\\mystery", "HUD\\guided2", "HUD\\seeker2", "HUD\\torpedo2", "HUD\\antimat",
    "HUD\\shield", "HUD\\stealth", "HUD\\cluster2", "HUD\\fix2", "HUD\\torpedo2", "HUD\\nitro2",
};

class EffectTexturesTest : public GameDisplayTest {
 protected:
  void SetUp() override {
    GameDisplayTest::SetUp();
    std::filesystem::create_directories(root_ + "/data/textures/HUD");
    // Every name in each of its three variants, so the file a slot takes
    // tells which rule chose it.
    for (const char* base : kBaseNames) {
      std::string name = base;
      if (name.starts_with("HUD\\")) name[3] = '/';
      for (const char* suffix : {"", "_ck", "_alpha"}) Texture(name + suffix + ".bmp");
    }
  }
  void TearDown() override {
    FreeFxTextures();
    GameDisplayTest::TearDown();
  }
  static std::string FileOf(int slot) {
    N3D_TEXTURE* t = GetFxTexture(slot);
    return t ? std::string(t->name) : std::string("(none)");
  }
};

std::string File(const std::string& name) { return "data\\textures\\" + name + ".bmp"; }

TEST_F(EffectTexturesTest, EachDeviceTakesTheVariantItCanDraw) {
  struct Case {
    const char* config;
    const char* general;  // suffix of the general rule
    bool keyed;
    const char* smoke;
    const char* skid;
    const char* fragment;
  };
  const Case cases[] = {
      // Additive blending: bare names; without alpha textures the bare look-up
      // itself still prefers the keyed file, so these devices have them.
      {"kind 1\nvalue0 1\npresent1 0x100\n", "", false, "smoke", "skid_alpha", "fragment"},
      {"kind 1\nvalue0 1\npresent1 0xc00\n", "", false, "smoke_alpha", "skid", "fragment"},
      // No blending and no alpha textures: green-keyed "_ck" files (the
      // fragment's bare name meets the look-up's own preference for them).
      {"kind 1\nvalue0 0\npresent1 0\n", "_ck", true, "smoke_alpha", "skid_alpha", "fragment_ck"},
      {"kind 1\nvalue0 1\npresent1 0\n", "_alpha", false, "smoke_alpha", "skid_alpha", "fragment"},
      // The software device takes the plain smoke.
      {"kind 2\nvalue0 1\npresent1 0x400\n", "_alpha", false, "smoke", "skid", "fragment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    ASSERT_TRUE(Open(c.config));
    ASSERT_TRUE(LoadFxTextures());
    EXPECT_EQ(GetFxTexture(0), nullptr);
    EXPECT_EQ(FileOf(1), File(c.smoke));
    EXPECT_EQ(FileOf(3), File(c.skid));
    EXPECT_EQ(FileOf(21), File(c.fragment)) << "slot 21 takes no suffix of its own";
    for (int slot : {2, 20, 29, 39}) {
      SCOPED_TRACE(slot);
      EXPECT_EQ(FileOf(slot), File(std::string(kBaseNames[slot - 1]) + c.general));
      N3D_TEXTURE* t = GetFxTexture(slot);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(bool(t->flags & kTextureColourKey), c.keyed);
      if (c.keyed) {
        EXPECT_EQ(t->colourKey[0], 0.0f);
        EXPECT_EQ(t->colourKey[1], 1.0f);
        EXPECT_EQ(t->colourKey[2], 0.0f);
      }
    }
    for (int slot = 1; slot < kEffectTextureCount; ++slot) {
      ASSERT_NE(GetFxTexture(slot), nullptr) << slot;
      EXPECT_EQ(GetFxTexture(slot)->flags & 0x300u, 0x300u) << slot;
    }
    FreeFxTextures();
    CloseDisplay();
    N3D_ForgetDevice();
  }
}

TEST_F(EffectTexturesTest, SlotThirtyEightHoldsItsOwnReferenceAndTheEndReleasesEverySlot) {
  ASSERT_TRUE(Open("kind 1\nvalue0 1\npresent1 0x100\n"));
  ASSERT_TRUE(LoadFxTextures());
  N3D_TEXTURE* torpedo = GetFxTexture(32);
  ASSERT_NE(torpedo, nullptr);
  EXPECT_EQ(GetFxTexture(38), torpedo);
  EXPECT_EQ(torpedo->refCount, 2);

  const int deletes = CountCalls("Recording.so", "DeleteTexture");
  FreeFxTextures();
  for (int slot = 0; slot < kEffectTextureCount; ++slot) EXPECT_EQ(GetFxTexture(slot), nullptr) << slot;
  // 38 distinct files; the torpedo's two handles delete it once.
  EXPECT_EQ(CountCalls("Recording.so", "DeleteTexture") - deletes, 38);
  EXPECT_EQ(GetFxTexture(-1), nullptr);
  EXPECT_EQ(GetFxTexture(kEffectTextureCount), nullptr);
}

TEST_F(EffectTexturesTest, MissingFilesLeaveTheirSlotsEmpty) {
  ASSERT_TRUE(Open("kind 1\nvalue0 1\npresent1 0x100\n"));
  std::filesystem::remove(root_ + "/data/textures/halo.bmp");
  platform::PathsFlushCache();
  ASSERT_TRUE(LoadFxTextures());
  EXPECT_EQ(GetFxTexture(5), nullptr);
  EXPECT_NE(GetFxTexture(6), nullptr);
  EXPECT_EQ(LoadFxTexture("Nowhere"), nullptr);
}

// The fireball adds to the frame where it takes the plain smoke (drawn
// opaque it was a black square); with the smoke's alpha it blends by it.
TEST_F(EffectTexturesTest, TheScorchMaterialModulatesWhereTheDeviceCan) {
  struct Case {
    const char* config;
    uint32_t scorch;
    uint32_t fireball;
  };
  for (const Case& c : {Case{"present1 0x400\n", 0x40203u, 0x213u}, Case{"present1 0x100\n", 0x203u, 0x293u}}) {
    SCOPED_TRACE(c.config);
    ASSERT_TRUE(Open(c.config));
    ASSERT_TRUE(LoadFxTextures());
    ASSERT_NE(gScorchMaterial, nullptr);
    ASSERT_NE(gFireballMaterial, nullptr);
    EXPECT_EQ(gScorchMaterial->flags & ~0x400u, c.scorch);
    EXPECT_EQ(gScorchMaterial->shadingMode, 9u);
    EXPECT_EQ(gScorchMaterial->diffuse[0], 1.0f);
    EXPECT_EQ(gFireballMaterial->flags & ~0x400u, c.fireball);
    EXPECT_EQ(gFireballMaterial->shadingMode, 9u);
    FreeFxTextures();
    EXPECT_EQ(gScorchMaterial, nullptr);
    CloseDisplay();
    N3D_ForgetDevice();
  }
}

}  // namespace
