// The engine's binding to its 3D device library: loading a library from
// "Device Libraries", binding its 50 operations, starting it in the game's
// display mode, forwarding window events and closing it again.
//
// Everything runs on the window thread. The bound operations are in
// gDeviceApi; drawing code calls them directly once the device is open
// (N3D_IsDeviceInitialised), and every entry is null while no library is
// loaded.
#pragma once

#include <string>

#include <cstdint>

#include "engine/device/n3d_device.h"

// The 50 entry points of the loaded library, in binding order.
extern N3D_DEVICEAPI gDeviceApi;

// The library loaded when no name was chosen.
inline constexpr const char* kDefaultDeviceLibraryName = "Spindle Glide";
// The folder of the device libraries, inside the game folder.
inline constexpr const char* kDeviceLibraryFolderName = "Device Libraries";

// A name the device record can hold and that names a file inside "Device
// Libraries": 1..259 characters, no '/' or '\\', no control characters,
// neither "." nor "..". The scan of the folder lists only such names, so
// that every library it lists can be chosen.
bool N3D_IsDeviceLibraryFileName(const char* name);
// Keeps a private copy of the library file name to load (null: back to the
// default). The name comes from the registry, so it must pass
// N3D_IsDeviceLibraryFileName. Anything else is refused with a line on the
// debugger output: the result is false and every later open fails until a
// valid name is set, rather than loading some other library.
bool N3D_SetDeviceLibraryName(const char* name);
// The file the chosen name loads inside "Device Libraries": the name, or
// the default, with the system's extension added to a name that has none.
std::string N3D_DeviceLibraryFileName();

// Loads the library if needed, runs its DeviceStartup (mode) once per load,
// remembers caps on the first call (N3D_GetDeviceCaps) and fills caps with
// QueryCaps, whose result is the result.
bool N3D_OpenDevice(N3D_DEVICECAPS* caps, N3D_DISPLAYMODE* mode);
// Loads if needed, DeviceStartup once, describes the processor, resets the
// render state, calls Init (mode). On success writes the freshly reset render
// statistics block into mode->stats, applies the mode's options and marks
// the device initialised. After a failed Init it may be called again with
// another mode (no new DeviceStartup).
bool N3D_StartDeviceMode(N3D_DISPLAYMODE* mode);
// Replaces the whole render-state mask with the bits the option word asks
// for, then releases every engine object. Always true.
bool N3D_ApplyModeOptions(const N3D_DISPLAYMODE* mode);
// The render-state bits an option word switches on.
uint32_t N3D_RenderStateBitsForOptions(uint32_t options);
// Releases every engine object, calls Term and unloads the library. False
// (and nothing done) when the device was not initialised; else Term's result.
bool N3D_CloseDevice();
// The capability record remembered by the first N3D_OpenDevice, or null.
N3D_DEVICECAPS* N3D_GetDeviceCaps();

// Window events, forwarded only while the device is initialised; both false.
bool N3D_DeviceOnSize();
bool N3D_DeviceOnActivate(bool active);

// The pixel format the library wants images converted to: kind unless the
// library overwrites it.
uint32_t N3D_RecommendTextureType(uint32_t kind);

// For the device enumeration: loads the library at path and binds it
// (false while a library is loaded, or when it does not load or bind). With
// validateOnly the library is unloaded again at once. The chosen name is
// left as it was.
bool N3D_LoadDeviceLibrary(const char* path, bool validateOnly);
// Frees the module and clears the loaded flag (started and initialised are
// left alone).
void N3D_UnloadDeviceLibrary();
// Binds all 50 operations from the loaded module; a library lacking any one
// is refused and freed. Every name is looked up even after one is missing.
bool N3D_BindDeviceExports();

// Unloads whatever is loaded and clears every flag, the chosen name and the
// remembered capability record, without calling the library (tests start
// each case from here).
void N3D_ForgetDevice();

bool N3D_IsDeviceLoaded();
bool N3D_IsDeviceStarted();
bool N3D_IsDeviceInitialised();

// What the binding needs from the rest of the engine: the object release,
// the render-state manager and the render statistics. By default these are
// the engine's N3D_ReleaseAll (engine/engine_objects.h), the render-state
// manager (engine/render_state.h) and N3D_OpenRenderStats
// (engine/render_stats.h). Tests install their own to watch the calls.
struct N3D_DEVICEENGINEHOOKS {
  bool (*releaseAll)();                             // N3D_ReleaseAll
  void (*resetRenderState)();                       // N3D_ResetRenderState
  void (*restoreRenderStateBits)(uint32_t mask);    // N3D_RestoreRenderStateBits
  void (*setRenderStateBits)(uint32_t mask, bool on);  // N3D_SetRenderStateBits
  N3D_RENDERSTATS* (*resetRenderStats)();           // resets and returns the block
};
// Installs hooks; a null member keeps that default. Null restores all.
void N3D_SetDeviceEngineHooks(const N3D_DEVICEENGINEHOOKS* hooks);
