// The game's side of the 3D device: the device opened at game start with
// the game's fixed display request (falling back once to 640 x 480 x 16),
// the switches derived from the opened device, the game's texture look-up
// by base name (also the texture hook of both model readers), and the car
// effect textures and material-effect slots made at every race set-up.
//
// It lives with the race because it reads the game configuration and the
// game database, which stand above the engine. Window thread only.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"
#include "engine/effect_slots.h"

struct N3D_TEXTURE;

extern N3D_DEVICECAPS gDeviceCaps;
extern N3D_DISPLAYMODE gDisplayMode;
extern N3D_DEVICEVERSION gDeviceVersion;

// Set once the device has started.
extern uint8_t gVoodooDevice;
extern uint8_t gSoftwareDevice;
extern float gLodDistanceScale;  // 1.0; 0.4 on the Software device
extern uint8_t gDeviceHasAlphaTextures;
extern uint8_t gDeviceCapBlend80;
extern uint8_t gDeviceCapBlend100;
extern uint8_t gDeviceCapBlend400;
extern uint8_t gDeviceCapBlend800;
extern uint8_t gDeviceCapBlendAny;

// The car effect textures of the race set-up.
extern N3D_TEXTURE* gShieldTexture;
extern N3D_TEXTURE* gStealthTexture;
extern N3D_TEXTURE* gAntimatterTexture;
extern N3D_TEXTURE* gDeResTexture;
extern N3D_TEXTURE* gStealthDeResTexture;
extern N3D_TEXTURE* gShieldPaletteCopy;
extern uint8_t gEffectTexturesPalettised;

// The key colour of every "_ck" texture: pure green.
extern const float kTextureKeyColour[4];

// Game start: clears the object slots and starts the device; on failure
// shows message 444, stores the default mode and returns 0 (the game ends).
bool OpenDisplay();
// Game end: closes the device.
bool CloseDisplay();
bool StartDisplayDevice();
int GetDisplayDriverKind();
// Has the device upload every texture; the millisecond clock after it.
uint32_t PreloadAllTextures();
void ResetMouseRange();

// The game's texture by base name in the current texture folder: on a
// device without alpha textures "<name>_ck.bmp" keyed on green first, then
// "<name>.bmp", then "<name>.tga". Null when the configuration's texture
// switch is clear or no file provides it. A name starting "l_" gets flag
// 0x20.
N3D_TEXTURE* LoadGameTexture(const char* name, const char* modelName);
// The mesh-file reader's look-up: "<name>.bmp", then "<name>.tga"; "l_" as
// above and "ta_" gives flag 0x400.
N3D_TEXTURE* LoadModelTexture(const char* name);
// "<name>_alpha" on a device that blends only by texture alpha, else name.
N3D_TEXTURE* LoadEffectTexture(const char* name);

// The texture-coordinate generators of the car looks, from the race code
// that animates them; a null one leaves its slot without a generator.
struct CarEffectGenerators {
  N3D_TEXGEN shield = nullptr;
  N3D_TEXGEN stealth = nullptr;
  N3D_TEXGEN antimatter = nullptr;
  N3D_TEXGEN deRes = nullptr;
  N3D_TEXGEN stealthWheel = nullptr;
  N3D_TEXGEN stealthDeRes = nullptr;
  N3D_TEXGEN wheelEffect = nullptr;
};
void SetCarEffectGenerators(const CarEffectGenerators& generators);
const CarEffectGenerators& GetCarEffectGenerators();
// Race set-up: the environment map, the five effect textures and the
// twelve effect slots.
void CreateCarEffectMaterials();

// How the game shows an error box (the program's start-up installs it);
// without one the text goes to the debugger output only.
void SetDisplayErrorBox(void (*box)(const char* text));
using DisplayErrorBox = void (*)(const char* text);
DisplayErrorBox GetDisplayErrorBox();
