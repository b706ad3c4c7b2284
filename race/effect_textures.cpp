#include "race/effect_textures.h"

#include <cstdint>
#include <cstdio>

#include "engine/device/device_api.h"
#include "engine/material.h"
#include "engine/texture.h"
#include "race/scene/display_device.h"

N3D_TEXTURE* gEffectTextures[kEffectTextureCount];
N3D_MATERIAL* gScorchMaterial;
N3D_MATERIAL* gFireballMaterial;

namespace {

// The effect textures clamp their coordinates in u and v.
constexpr uint32_t kTextureClampUV = 0x100 | 0x200;

// Slot 0 has no texture; slots 1, 3 and 21 take their names by their own
// rules (RuleName), the others by the general rule.
constexpr const char* kSlotNames[kEffectTextureCount] = {
    nullptr,           "smoke",           "spark",         "skid",          "fullspark",
    "halo",            "laser",           "burst5",        "crater",        "laserHead",
    "heatSeek2",       "blob",            "heatSeekStreak2", "craprays",    "pod",
    "pyro2",           "CarEnvelope",     "CBombShad",     "CBombFlare",    "flare",
    "spark2",          "fragment",        "plascan2",      "plascan2_length", "elec3",
    "arc",             "bluetrail2",      "launch3",       "lightEffect",   "HUD\\mystery",
    "HUD\\guided2",    "HUD\\seeker2",    "HUD\\torpedo2", "HUD\\antimat",  "HUD\\shield",
    "HUD\\stealth",    "HUD\\cluster2",   "HUD\\fix2",     "HUD\\torpedo2", "HUD\\nitro2",
};

constexpr int kSmokeSlot = 1;
constexpr int kSkidSlot = 3;
constexpr int kFragmentSlot = 21;

// Slot 1's smoke is plain where the device blends additively or draws in
// software; slot 3's skid where it modulates; slot 21 always "fragment".
// Null for a slot of the general rule.
const char* RuleName(int slot) {
  switch (slot) {
    case kSmokeSlot: return (gDeviceCapBlend100 || gSoftwareDevice) ? "smoke" : "smoke_alpha";
    case kSkidSlot: return gDeviceCapBlend400 ? "skid" : "skid_alpha";
    case kFragmentSlot: return "fragment";
    default: return nullptr;
  }
}

bool CapsHaveModulate() {
  const N3D_DEVICECAPS* caps = N3D_GetDeviceCaps();
  return !caps || caps->Has(1, N3D_CAP1_400, true);
}

N3D_MATERIAL* SharedMaterial(uint32_t flags) {
  N3D_MATERIAL templ = {};
  templ.diffuse[0] = templ.diffuse[1] = templ.diffuse[2] = 1.0f;
  templ.shadingMode = 9;  // textured
  templ.flags = flags;
  N3D_MATERIAL* material = nullptr;
  N3D_CreateMaterial(&material, &templ, true);
  return material;
}

}  // namespace

uint32_t GlowBlendFlag() {
  const N3D_DEVICECAPS* caps = N3D_GetDeviceCaps();
  if (!caps || caps->Has(1, N3D_CAP1_100, true)) return 0x80;
  if (caps->Has(1, N3D_CAP1_800, true)) return 0x80000;
  return 0;
}

N3D_TEXTURE* LoadFxTexture(const char* baseName) {
  const bool plain = gDeviceCapBlend100 || gDeviceCapBlend800;
  const bool keyed = !plain && !gDeviceHasAlphaTextures;
  char name[260];
  std::snprintf(name, sizeof name, "%s%s", baseName, plain ? "" : keyed ? "_ck" : "_alpha");
  N3D_TEXTURE* texture = LoadGameTexture(name, nullptr);
  if (texture && keyed) N3D_SetTextureColourKey(texture, kTextureKeyColour, true);
  return texture;
}

bool LoadFxTextures() {
  for (N3D_TEXTURE*& texture : gEffectTextures) texture = nullptr;
  for (int slot = 1; slot < kEffectTextureCount; ++slot) {
    const char* ruled = RuleName(slot);
    N3D_TEXTURE* texture = ruled ? LoadGameTexture(ruled, nullptr) : LoadFxTexture(kSlotNames[slot]);
    if (texture) texture->flags |= kTextureClampUV;
    gEffectTextures[slot] = texture;
  }
  gScorchMaterial = SharedMaterial(0x202 | 0x1 | (CapsHaveModulate() ? 0x40000u : 0u));
  // The plain smoke of slot 1 has no alpha, and a translucent material
  // draws such a texture opaque: a black square round every impact's
  // fireball. The plain smoke is made to be added, so the fireball adds.
  const bool plainSmoke = gDeviceCapBlend100 || gSoftwareDevice;
  gFireballMaterial = SharedMaterial(0x213 | (plainSmoke ? GlowBlendFlag() : 0u));
  return true;
}

void FreeFxTextures() {
  for (N3D_TEXTURE*& texture : gEffectTextures) {
    if (texture) N3D_ReleaseTexture(texture);
    texture = nullptr;
  }
  // The materials themselves go with the engine's release of the scene.
  gScorchMaterial = nullptr;
  gFireballMaterial = nullptr;
}

N3D_TEXTURE* GetFxTexture(int slot) {
  return slot >= 0 && slot < kEffectTextureCount ? gEffectTextures[slot] : nullptr;
}
