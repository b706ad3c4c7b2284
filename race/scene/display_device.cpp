/*
 * Opens the 3D device for the game, turns what the opened device reports into global switches, and
 * picks texture files and material-effect slots by them. OpenDisplay drives the start:
 * StartDisplayDevice tries the library described by gDeviceInfo, StartAnotherListedDevice then
 * puts the other listed libraries through the same function, and the error box comes last. The
 * texture loaders and CreateCarEffectMaterials read the switches, so they choose rightly only
 * after a successful start. The generators are read when the effect slots are made, so
 * SetCarEffectGenerators has to run before CreateCarEffectMaterials.
 */
#include "race/scene/display_device.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/device/device_api.h"
#include "engine/device/device_info.h"
#include "engine/device/device_list.h"
#include "engine/engine_objects.h"
#include "engine/engine_timer.h"
#include "engine/mesh_reader.h"
#include "engine/model_reader.h"
#include "engine/render_state.h"
#include "engine/texture.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/input_devices.h"
#include "kernel/data_paths.h"
#include "kernel/display_list.h"
#include "kernel/registry_values.h"
#include "kernel/texts.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "race/scene/object_slots.h"

N3D_DEVICECAPS gDeviceCaps;
N3D_DISPLAYMODE gDisplayMode;
N3D_DEVICEVERSION gDeviceVersion;

uint8_t gVoodooDevice = 0;
uint8_t gSoftwareDevice = 0;
float gLodDistanceScale = 1.0f;
uint8_t gDeviceHasAlphaTextures = 0;
uint8_t gDeviceCapBlend80 = 0;
uint8_t gDeviceCapBlend100 = 0;
uint8_t gDeviceCapBlend400 = 0;
uint8_t gDeviceCapBlend800 = 0;
uint8_t gDeviceCapBlendAny = 0;

N3D_TEXTURE* gShieldTexture = nullptr;
N3D_TEXTURE* gStealthTexture = nullptr;
N3D_TEXTURE* gAntimatterTexture = nullptr;
N3D_TEXTURE* gDeResTexture = nullptr;
N3D_TEXTURE* gStealthDeResTexture = nullptr;
// A further clone of the shield texture, made only on the Voodoo path of CreateCarEffectMaterials
// and reset to null at every race set-up before that path is tried.
N3D_TEXTURE* gShieldPaletteCopy = nullptr;
uint8_t gEffectTexturesPalettised = 0;

const float kTextureKeyColour[4] = {0.0f, 1.0f, 0.0f, 1.0f};

namespace {

constexpr int kLocalMachineRoot = 2;
constexpr uint32_t kDefaultWidth = 640;
constexpr uint32_t kDefaultHeight = 480;
constexpr uint32_t kDefaultDepth = 16;
constexpr uint32_t kDisplayOptions = 6;
constexpr int kDriverFailedText = 444;
constexpr uint32_t kTextureFlagL = 0x20;
constexpr uint32_t kTextureFlagTa = 0x400;
constexpr uint32_t kTextureFlagEffect = 0x200;

CarEffectGenerators gGenerators;
void (*gErrorBox)(const char* text) = nullptr;

// Only the name is lower-cased, so the prefix must be given in lower case: "L_Wall" matches "l_".
// A name shorter than the prefix fails at its terminating zero, before anything past it is read.
bool StartsWith(const char* name, const char* prefix) {
  for (; *prefix; ++prefix, ++name)
    if (std::tolower(static_cast<unsigned char>(*name)) != *prefix) return false;
  return true;
}

N3D_TEXTURE* LoadByPattern(const char* pattern, const char* name) {
  char path[260];
  std::snprintf(path, sizeof path, pattern, TexturePath(name));
  N3D_TEXTURE* texture = nullptr;
  return N3D_LoadTexture(&texture, path, 0, 0) ? texture : nullptr;
}

N3D_TEXTURE* LoadPlainOrTga(const char* name) {
  N3D_TEXTURE* texture = LoadByPattern("%s.bmp", name);
  return texture ? texture : LoadByPattern("%s.tga", name);
}

// The default mode goes into the settings and the registry's device
// record (the rest of the record kept), and the settings are saved.
void StoreDefaultMode() {
  gGameDb.SetScreenMode(kDefaultWidth, kDefaultHeight, kDefaultDepth);
  // The buffer starts zeroed and the decoder is given the length actually read, so a missing
  // record is not decoded from leftovers on the stack.
  uint8_t bytes[kDeviceInfoBytes] = {};
  size_t length = 0;
  RegReadBinary(kDeviceInfoRegistryKey, kDeviceInfoRegistryValue, bytes, sizeof bytes, kLocalMachineRoot,
                &length);
  N3D_DeviceInfo info{};
  N3D_DeviceInfoFromBytes(bytes, length, &info);
  info.width = kDefaultWidth;
  info.height = kDefaultHeight;
  info.depth = kDefaultDepth;
  N3D_DeviceInfoToBytes(info, bytes);
  RegWriteBinary(kDeviceInfoRegistryKey, kDeviceInfoRegistryValue, bytes, sizeof bytes, kLocalMachineRoot);
  CloseGameDb();
}

// The chosen library did not start: every other library the folder lists
// is tried in turn, and the first that starts becomes the stored choice, so
// that a library that loads but does not work never ends every start while
// another beside it would.
bool StartAnotherListedDevice() {
  // Copied before N3D_ForgetDevice and before the loop names other libraries, since the skip test
  // and the messages need the first choice to the end.
  const std::string failed = N3D_DeviceLibraryFileName();
  N3D_ForgetDevice();
  gDeviceList.Scan();
  bool started = false;
  for (int i = 0; i < gDeviceList.GetCount() && !started; ++i) {
    const char* name = gDeviceList.GetLibrary(i)->fileName;
    if (failed == name) continue;
    platform::DebugPrintf("Display: the 3D device library \"%s\" did not start: trying \"%s\" in its place\n",
                          failed.c_str(), name);
    gDeviceList.currentLibrary = i;
    // A library that does not list 640 x 480 x 16 is entered with its mode 0; the size and depth
    // written into info below still ask for 640 x 480 x 16.
    const int mode = gDeviceList.FindMode(kDefaultWidth, kDefaultHeight, kDefaultDepth);
    gDeviceList.currentMode = mode >= 0 ? mode : 0;
    N3D_DeviceInfo info{};
    if (!gDeviceList.GetDeviceInfo(&info) || !N3D_SetDeviceLibraryName(name)) continue;
    info.width = kDefaultWidth;
    info.height = kDefaultHeight;
    info.depth = kDefaultDepth;
    // StartDisplayDevice takes the device guids from gDeviceInfo, so the candidate's record goes
    // in before the call. A failed candidate is taken out again and its library forgotten before
    // the next is tried.
    const N3D_DeviceInfo before = gDeviceInfo;
    gDeviceInfo = info;
    started = StartDisplayDevice();
    if (!started) {
      gDeviceInfo = before;
      N3D_ForgetDevice();
      continue;
    }
    uint8_t bytes[kDeviceInfoBytes];
    N3D_DeviceInfoToBytes(info, bytes);
    // A failed registry write only shortens the message: the device is already running and the
    // game goes on with it.
    const bool stored =
        RegWriteBinary(kDeviceInfoRegistryKey, kDeviceInfoRegistryValue, bytes, sizeof bytes, kLocalMachineRoot);
    platform::DebugPrintf("Display: the 3D device library \"%s\" started in place of \"%s\"%s\n", name,
                          failed.c_str(), stored ? "; it is the stored choice now" : "");
  }
  gDeviceList.MarkUnscanned();
  if (!started) platform::DebugPrintf("Display: no other 3D device library in \"%s\" started\n",
                                      kDeviceLibraryFolderName);
  return started;
}

}  // namespace

void SetDisplayErrorBox(void (*box)(const char* text)) { gErrorBox = box; }
DisplayErrorBox GetDisplayErrorBox() { return gErrorBox; }
void SetCarEffectGenerators(const CarEffectGenerators& generators) { gGenerators = generators; }
const CarEffectGenerators& GetCarEffectGenerators() { return gGenerators; }

// The steps build on one another: the capabilities come from opening the device, the depth option
// is settled by them before the mode starts, and the version is asked for after that. A false
// return comes before SetDisplayDeviceOpen, so a failed start never reports the display as open.
bool StartDisplayDevice() {
  gDisplayMode = N3D_DISPLAYMODE{};
  gDisplayMode.width = kDefaultWidth;
  gDisplayMode.height = kDefaultHeight;
  gDisplayMode.depth = kDefaultDepth;
  gDisplayMode.settingA = static_cast<uint16_t>(gRaceSelection.displaySetting[0]);
  gDisplayMode.settingB = static_cast<uint16_t>(gRaceSelection.displaySetting[1]);
  platform::Window* window = DisplayWindow();
  gDisplayMode.window = window ? platform::WindowNativeHandle(window) : nullptr;
  gDisplayMode.options = kDisplayOptions;
  gDisplayMode.guids = gDeviceInfo.guids;

  SetTextureFolder("data\\textures\\");
  N3D_SetModelTextureHook(LoadGameTexture);
  N3D_SetLegacyModelTextureHook(LoadModelTexture);

  if (!N3D_OpenDevice(&gDeviceCaps, &gDisplayMode)) return false;
  if (!gDeviceCaps.Has(0, N3D_CAP0_DEPTH, true)) gDisplayMode.options &= ~N3D_OPTION_DEPTH;
  gDeviceCapBlend80 = gDeviceCaps.Has(1, N3D_CAP1_80, true);
  gDeviceCapBlend800 = gDeviceCaps.Has(1, N3D_CAP1_800, true);
  gDeviceCapBlend100 = gDeviceCaps.Has(1, N3D_CAP1_100, true);
  gDeviceCapBlend400 = gDeviceCaps.Has(1, N3D_CAP1_400, true);
  gDeviceCapBlendAny = gDeviceCapBlend100 || gDeviceCapBlend800;
  gDeviceHasAlphaTextures = gDeviceCaps.values[0] > 0;

  if (!N3D_StartDeviceMode(&gDisplayMode)) {
    // The request is written afresh before the second try, and the default mode is stored here
    // only when that try succeeds.
    gDisplayMode.width = kDefaultWidth;
    gDisplayMode.height = kDefaultHeight;
    gDisplayMode.depth = kDefaultDepth;
    if (!N3D_StartDeviceMode(&gDisplayMode)) return false;
    StoreDefaultMode();
  }

  // Zeroed first, since a library may lack GetVersionInfo; the driver kind is then 0 and both kind
  // switches are judged on that.
  gDeviceVersion = N3D_DEVICEVERSION{};
  if (gDeviceApi.GetVersionInfo) gDeviceApi.GetVersionInfo(&gDeviceVersion);
  gVoodooDevice = gDeviceVersion.driverKind == N3D_KIND_VOODOO;
  gSoftwareDevice = gDeviceVersion.driverKind == N3D_KIND_SOFTWARE;
  // ReadLodDistances multiplies by this as it reads a file, so it acts only on distances read
  // after the device has started.
  gLodDistanceScale = gSoftwareDevice ? 0.4f : 1.0f;

  SetDisplayDeviceOpen(true);
  N3D_SetRenderStateValue(8, gRaceSelection.renderValue8);
  ResetMouseRange();
  return true;
}

bool OpenDisplay() {
  ClearObjectSlots();
  // The second function runs only when the first one fails.
  if (StartDisplayDevice() || StartAnotherListedDevice()) {
    N3D_ReleaseAll();
    return true;
  }
  const char* text = GetText(kDriverFailedText);
  platform::DebugPrintf("%s\n", text);
  // The text has already gone to the debug output, so a start without an installed box still
  // leaves its reason there.
  if (platform::ServiceInstalled(gErrorBox, "display device", "error box")) gErrorBox(text);
  gDisplayMode.width = kDefaultWidth;
  gDisplayMode.height = kDefaultHeight;
  gDisplayMode.depth = kDefaultDepth;
  StoreDefaultMode();
  return false;
}

bool CloseDisplay() {
  // Cleared first, so that the scene layer's pass count is back to 1 before the device goes away.
  SetDisplayDeviceOpen(false);
  N3D_CloseDevice();
  return true;
}

int GetDisplayDriverKind() { return static_cast<int>(gDeviceVersion.driverKind); }

uint32_t PreloadAllTextures() {
  N3D_PreloadTextures();
  return N3D_GetTimeMs();
}

void ResetMouseRange() { MouseSetRange(kInputMouse, 0, 0, 640, 480); }

N3D_TEXTURE* LoadGameTexture(const char* name, const char* modelName) {
  if (!name || !gRaceSelection.textureSwitch) return nullptr;
  N3D_TEXTURE* texture = nullptr;
  // Without alpha textures a keyed bitmap is preferred: "Shield" is looked for as "Shield_ck.bmp".
  // The plain files are tried only when that one does not load, and they get no key here.
  if (!gDeviceHasAlphaTextures) {
    texture = LoadByPattern("%s_ck.bmp", name);
    if (texture) N3D_SetTextureColourKey(texture, kTextureKeyColour, true);
  }
  if (!texture) texture = LoadPlainOrTga(name);
  if (texture && StartsWith(name, "l_")) texture->flags |= kTextureFlagL;
  return texture;
}

N3D_TEXTURE* LoadModelTexture(const char* name) {
  if (!name || !gRaceSelection.textureSwitch) return nullptr;
  N3D_TEXTURE* texture = LoadPlainOrTga(name);
  if (texture && StartsWith(name, "l_")) texture->flags |= kTextureFlagL;
  if (texture && StartsWith(name, "ta_")) texture->flags |= kTextureFlagTa;
  return texture;
}

N3D_TEXTURE* LoadEffectTexture(const char* name) {
  char full[260];
  const N3D_DEVICECAPS* caps = N3D_GetDeviceCaps();
  // True only when N3D_CAP1_80 is the one capability of these three that the device has; without a
  // caps record it is false and the plain name is used.
  bool alphaOnly = caps && !caps->Has(1, N3D_CAP1_100, true) && !caps->Has(1, N3D_CAP1_800, true) &&
                   caps->Has(1, N3D_CAP1_80, true);
  // Both strings are passed either way; the shorter format leaves the second unread. An alpha-only
  // device turns "Shield" into "Shield_alpha".
  std::snprintf(full, sizeof full, alphaOnly ? "%s%s" : "%s", name, "_alpha");
  return LoadGameTexture(full, nullptr);
}

void CreateCarEffectMaterials() {
  const N3D_DEVICECAPS* caps = N3D_GetDeviceCaps();
  const bool a = caps && (caps->Has(1, N3D_CAP1_100, true) || caps->Has(1, N3D_CAP1_800, true));
  const bool b = caps && caps->Has(1, N3D_CAP1_80, true);

  char path[260];
  // A circuit number outside 0 to 3 would index past the folder names, so it takes folder 0.
  const int circuit = gRaceSelection.circuit >= 0 && gRaceSelection.circuit < 4 ? gRaceSelection.circuit : 0;
  const char* folder = TrackPath(kCircuitFolderNames[circuit]);
  // The plain bitmap serves a device with the 100 or 800 capability and also one with none of the
  // three; only a device with 80 alone gets environmentMap_alpha.tga.
  if (a || !b)
    std::snprintf(path, sizeof path, "%s\\%s.%s", folder, "environmentMap", "bmp");
  else
    std::snprintf(path, sizeof path, "%s\\%s%s.%s", folder, "environmentMap", "_alpha", "tga");
  N3D_TEXTURE* environment = nullptr;
  if (N3D_LoadTexture(&environment, path, 0, 0) && gDeviceApi.SetCurrentTexture)
    gDeviceApi.SetCurrentTexture(environment);

  gShieldTexture = LoadEffectTexture("Shield");
  gStealthTexture = LoadEffectTexture("Stealth");
  gAntimatterTexture = LoadEffectTexture("Antimatter");
  gDeResTexture = LoadEffectTexture("deRes");
  gStealthDeResTexture = LoadEffectTexture("stealthDeRes");

  // The Voodoo's palette animation needs the three textures present and
  // palettised; otherwise the looks use their own textures.
  gEffectTexturesPalettised = 0;
  gShieldPaletteCopy = nullptr;
  auto palettised = [](N3D_TEXTURE* t) { return t && t->paletteEntry && t->palette; };
  if (gVoodooDevice && a) {
    // Static, so the outcome is logged once per program run although this runs at every race
    // set-up; a different outcome later on stays unlogged.
    static bool logged = false;
    if (palettised(gShieldTexture) && palettised(gStealthTexture) && palettised(gAntimatterTexture)) {
      N3D_TEXTURE* clone1 = nullptr;
      N3D_TEXTURE* clone2 = nullptr;
      // All three clones must succeed before a texture is replaced, so the stealth and antimatter
      // pointers change together or not at all.
      if (N3D_CloneTextureWithPalette(&clone1, gShieldTexture, 0, 256) &&
          N3D_CloneTextureWithPalette(&clone2, gShieldTexture, 0, 256) &&
          N3D_CloneTextureWithPalette(&gShieldPaletteCopy, gShieldTexture, 0, 256)) {
        // The clones are given the two palettes while the textures that own them still exist, so
        // the releases have to stay below these calls.
        N3D_SetTexturePalette(clone1, gStealthTexture->palette);
        N3D_SetTexturePalette(clone2, gAntimatterTexture->palette);
        N3D_ReleaseTexture(gStealthTexture);
        N3D_ReleaseTexture(gAntimatterTexture);
        gStealthTexture = clone1;
        gAntimatterTexture = clone2;
        gEffectTexturesPalettised = 1;
      }
    }
    if (!logged)
      platform::DebugOutput(gEffectTexturesPalettised
                                ? "Race: the stealth and antimatter looks are palette clones of the shield texture\n"
                                : "Race: the shield, stealth and antimatter textures are not all palettised; "
                                  "their looks keep their own colours\n");
    logged = true;
  }
  // Set after the exchange above, so that the flag lands on the antimatter clone when there is one
  // and not on the texture it replaced.
  if (gAntimatterTexture) gAntimatterTexture->flags |= kTextureFlagEffect;
  if (gShieldTexture) gShieldTexture->flags |= kTextureFlagEffect;
  if (!environment) return;

  // 0 only on a Software device with none of the 100, 800 and 80 capabilities; the slots marked o
  // below follow it, the others are fixed at 0.
  const uint8_t o = (a || b || !gSoftwareDevice) ? 1 : 0;
  struct SlotSpec {
    int slot;
    uint8_t overlay;
    float transparency;
    N3D_TEXTURE* texture;
    N3D_TEXGEN generator;
    bool scaled;
  };
  // Slots 1, 2 and 12 show the environment map and have no generator; the rest pair an effect
  // texture with one. A look whose texture did not load still gets its slot, with a null texture.
  const SlotSpec slots[] = {
      {1, o, 0.2f, environment, nullptr, true},
      {2, 0, 0.0f, environment, nullptr, false},
      {3, o, 0.2f, gShieldTexture, gGenerators.shield, false},
      {4, 0, 0.5f, gStealthTexture, gGenerators.stealth, false},
      {5, o, 0.2f, gAntimatterTexture, gGenerators.antimatter, false},
      {6, o, 0.2f, gDeResTexture, gGenerators.deRes, false},
      {7, 0, 0.2f, gDeResTexture, gGenerators.deRes, false},
      {8, 0, 0.2f, gStealthTexture, gGenerators.stealthWheel, false},
      {9, o, 0.2f, gStealthDeResTexture, gGenerators.stealthDeRes, false},
      {10, o, 0.2f, gAntimatterTexture, gGenerators.wheelEffect, false},
      {11, o, 0.2f, gShieldTexture, gGenerators.wheelEffect, false},
      {12, o, 0.2f, environment, nullptr, true},
  };
  for (const SlotSpec& s : slots) {
    N3D_DefineEffectSlot(s.slot, kEffectGenSphere, s.overlay, s.transparency);
    N3D_SetEffectSlotTexture(s.slot, s.texture);
    N3D_SetEffectSlotAxis(s.slot, 2, 0);
    if (s.scaled)
      N3D_SetEffectSlotFlags(s.slot, 1);
    else if (s.generator)
      N3D_SetEffectSlotGenerator(s.slot, s.generator);
  }
}
