// The race effects' shared textures: one table of 40 numbered slots, loaded
// at every scene start in the variant that suits the 3D device (plain where
// the device blends additively or by screen, colour-keyed "_ck" files where
// it has no alpha textures, "_alpha" files otherwise), and the two shared
// materials of gun impacts. They live until the scene ends. Window thread
// only.
#pragma once

#include <cstdint>

struct N3D_MATERIAL;
struct N3D_TEXTURE;

constexpr int kEffectTextureCount = 40;

// Indexed by slot; slot 0 stays null, and so does any slot no file provides.
extern N3D_TEXTURE* gEffectTextures[kEffectTextureCount];
// Scorch marks and fireballs of gun impacts; made by LoadFxTextures, they go
// with the engine's release at the scene end.
extern N3D_MATERIAL* gScorchMaterial;
extern N3D_MATERIAL* gFireballMaterial;

// Every scene start: every slot loaded by its name rule, each loaded texture
// clamped in u and v (flags 0x300), and the two shared materials made. True.
bool LoadFxTextures();
// One texture by the general name rule: the base name bare on a device that
// blends additively or by screen, else "<name>_ck" keyed on green on a
// device without alpha textures, else "<name>_alpha". Null when no file
// provides it.
N3D_TEXTURE* LoadFxTexture(const char* baseName);
// Every scene end: each loaded slot released and cleared.
void FreeFxTextures();
// The blend flag of a glowing effect material: additive (0x80) where the
// device adds or reports no capabilities, screen (0x80000) where it only
// screens, none otherwise.
uint32_t GlowBlendFlag();
// The texture of a slot 0..39, or null (also for a slot outside the table).
N3D_TEXTURE* GetFxTexture(int slot);
