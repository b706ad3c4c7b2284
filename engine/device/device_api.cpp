/*
 * Keeps the one loaded device library and moves it through three stages: loaded, started and
 * initialised. N3D_OpenDevice and N3D_StartDeviceMode both go through LoadAndStart, which performs
 * only the stages still missing, so either may come first. Loading fills gDeviceApi, and freeing
 * the module empties it again. N3D_CloseDevice takes an initialised device back to the beginning.
 * The engine's own services are reached through gHooks, which tests can replace.
 */
#include "engine/device/device_api.h"

#include <cstring>
#include <string>

#include "engine/cpu_info.h"
#include "engine/device/device_dialog.h"
#include "engine/engine_objects.h"
#include "engine/render_state.h"
#include "engine/render_stats.h"
#include "platform/debug_output.h"
#include "platform/dynlib.h"
#include "platform/home.h"

N3D_DEVICEAPI gDeviceApi = {};

namespace {

// The binding state: one set for the program.
platform::DynLib* gModule = nullptr;
std::string gLibraryName;      // empty: the default
bool gLibraryNameRefused = false;
N3D_DEVICECAPS* gCaps = nullptr;
bool gLoaded = false;
bool gStarted = false;
bool gInitialised = false;

// The longest name the registry device record holds (260 with its NUL).
constexpr size_t kMaxLibraryNameLength = 259;

// The default engine services (see N3D_DEVICEENGINEHOOKS): the engine's own
// release, render-state manager and statistics.
constexpr N3D_DEVICEENGINEHOOKS kDefaultHooks = {N3D_ReleaseAll, N3D_ResetRenderState,
                                                 N3D_RestoreRenderStateBits,
                                                 N3D_SetRenderStateBits, N3D_OpenRenderStats};
N3D_DEVICEENGINEHOOKS gHooks = kDefaultHooks;

// Only the low byte of a library's result counts: 0x101 is true, 0x100 is false.
bool IsTrue(N3D_BOOL result) { return (result & 0xFF) != 0; }

// The table is cleared together with the module because its pointers lead into the library's code.
// The stage flags are left to the caller.
void FreeModule() {
  platform::DynLibClose(gModule);
  gModule = nullptr;
  gDeviceApi = N3D_DEVICEAPI{};
}

// "<game folder>/Device Libraries/<name>".
bool BuildLibraryPath(std::string* path) {
  // A refused name leaves gLibraryName empty, which would otherwise select the default library.
  if (gLibraryNameRefused) {
    platform::DebugOutput("The 3D device library name was refused; no library is loaded.\n");
    return false;
  }
  *path = platform::GameFolder() + "/" + kDeviceLibraryFolderName + "/" + N3D_DeviceLibraryFileName();
  return true;
}

// The loading steps shared by the open and the start.
bool LoadAndStart(N3D_DISPLAYMODE* mode) {
  if (!gLoaded) {
    // Loaded can be false while initialised is still true after N3D_UnloadDeviceLibrary; no new
    // library is loaded in that state.
    if (gInitialised) return false;
    std::string path;
    if (!BuildLibraryPath(&path)) return false;
    FreeModule();
    gModule = platform::DynLibOpen(path);
    if (!gModule) {
      gLoaded = false;
      return false;
    }
    if (!N3D_BindDeviceExports()) {
      gLoaded = false;
      return false;
    }
    gLoaded = true;
  }
  if (!gStarted) {
    // After a failure the library stays loaded, so the next attempt repeats DeviceStartup without
    // loading again.
    gStarted = IsTrue(gDeviceApi.DeviceStartup(mode));
    if (!gStarted) {
      platform::DebugOutput("The 3D device library's DeviceStartup failed.\n");
      return false;
    }
  }
  return true;
}

}  // namespace

std::string N3D_DeviceLibraryFileName() {
  std::string name = gLibraryName.empty() ? kDefaultDeviceLibraryName : gLibraryName;
  // Any dot counts as an extension: "Spindle Glide" gets the system's one appended, while a name
  // such as "Glide.v2" is used unchanged.
  if (name.find('.') == std::string::npos) name += platform::DynLibExtension();
  return name;
}

bool N3D_IsDeviceLibraryFileName(const char* name) {
  // The name must not be null; N3D_SetDeviceLibraryName handles null before it gets here.
  const size_t length = std::strlen(name);
  if (length == 0 || length > kMaxLibraryNameLength) return false;
  // Without a separator only these two name no file inside the folder.
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (size_t i = 0; i < length; ++i) {
    // Read as unsigned, so bytes from 0x80 up are not mistaken for negative values below 0x20 and
    // are accepted.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Takes effect at the next load; a library already loaded stays in use.
bool N3D_SetDeviceLibraryName(const char* name) {
  if (!name) {
    gLibraryName.clear();
    gLibraryNameRefused = false;
    return true;
  }
  if (!N3D_IsDeviceLibraryFileName(name)) {
    platform::DebugPrintf(
        "Refused 3D device library name \"%.80s\": it must be a plain file name of 1 to %zu "
        "characters inside \"%s\".\n",
        name, kMaxLibraryNameLength, kDeviceLibraryFolderName);
    gLibraryName.clear();
    gLibraryNameRefused = true;
    return false;
  }
  gLibraryName = name;
  gLibraryNameRefused = false;
  return true;
}

bool N3D_BindDeviceExports() {
  // Without a module the result is false from the start, and no missing names are reported.
  bool all = gModule != nullptr;
  // Every name is looked up, in binding order, even after one is missing.
  auto bind = [&all](const char* name) {
    void* entry = platform::DynLibSymbol(gModule, name);
    if (!entry && gModule) {
      platform::DebugPrintf("The 3D device library lacks the operation %s.\n", name);
      all = false;
    }
    return entry;
  };
// Expanded once for each operation in the list; the name serves both as the symbol to look up and
// as part of the pointer type.
#define N3D_DEVICE_BIND(index, name, result, params) \
  gDeviceApi.name = reinterpret_cast<N3D_PFN_##name>(bind(#name));
  N3D_DEVICE_OPERATIONS(N3D_DEVICE_BIND)
#undef N3D_DEVICE_BIND
  if (!all) {
    // Also clears the entries already bound, so a partly filled table is never left behind.
    FreeModule();
    gLoaded = false;
  }
  return all;
}

bool N3D_OpenDevice(N3D_DEVICECAPS* caps, N3D_DISPLAYMODE* mode) {
  if (!LoadAndStart(mode)) return false;
  // Keeps the caller's pointer, not a copy, so the record must live until the device is closed or
  // forgotten. It is remembered even if QueryCaps then fails, and a later call with another record
  // does not replace it.
  if (!gCaps) gCaps = caps;
  if (IsTrue(gDeviceApi.QueryCaps(caps))) return true;
  platform::DebugOutput("The 3D device library's QueryCaps failed.\n");
  return false;
}

bool N3D_StartDeviceMode(N3D_DISPLAYMODE* mode) {
  if (!LoadAndStart(mode)) return false;
  // The first description in a run may take about a second, because it measures the clock.
  CpuDescribe();
  gHooks.resetRenderState();
  if (!IsTrue(gDeviceApi.Init(mode))) {
    platform::DebugPrintf("The 3D device library's Init failed for %ux%ux%u.\n", unsigned(mode->width),
                          unsigned(mode->height), unsigned(mode->depth));
    return false;
  }
  mode->stats = gHooks.resetRenderStats();
  N3D_ApplyModeOptions(mode);
  // Set last, so window events are not forwarded and N3D_CloseDevice does nothing until the mode
  // is completely set up.
  gInitialised = true;
  return true;
}

uint32_t N3D_RenderStateBitsForOptions(uint32_t options) {
  struct OptionBits {
    uint32_t option, renderState;
  };
  // The first option switches on two bits, the others one each. Options 0x12, that is 0x2 and
  // 0x10, give 0x3 | 0x20 = 0x23; bits not listed, such as 0x1 and 0x4, add nothing.
  static constexpr OptionBits kTable[] = {
      {0x2, 0x1 | 0x2}, {0x8, 0x1000}, {0x10, 0x20},  {0x20, 0x10},    {0x40, 0x4},
      {0x80, 0x8},      {0x100, 0x400}, {0x200, 0x40}, {0x400, 0x80},  {0x800, 0x200},
      {0x1000, 0x800},  {0x2000, 0x2000},
  };
  uint32_t bits = 0;
  for (const OptionBits& entry : kTable)
    if (options & entry.option) bits |= entry.renderState;
  return bits;
}

bool N3D_ApplyModeOptions(const N3D_DISPLAYMODE* mode) {
  // Clearing comes first so that bits from an earlier mode do not survive; in the other order it
  // would wipe the new ones.
  gHooks.restoreRenderStateBits(0);
  gHooks.setRenderStateBits(N3D_RenderStateBitsForOptions(mode->options), true);
  gHooks.releaseAll();
  return true;
}

bool N3D_CloseDevice() {
  if (!gInitialised) return false;
  gCaps = nullptr;
  // The order matters: engine objects are released while the device still works, and Term is
  // called while its code is still loaded. The state is cleared even when Term reports failure.
  gHooks.releaseAll();
  bool result = IsTrue(gDeviceApi.Term());
  FreeModule();
  gLoaded = gStarted = gInitialised = false;
  return result;
}

N3D_DEVICECAPS* N3D_GetDeviceCaps() { return gCaps; }

bool N3D_DeviceOnSize() {
  if (gInitialised) gDeviceApi.OnSize();
  return false;
}

bool N3D_DeviceOnActivate(bool active) {
  if (gInitialised) gDeviceApi.OnActivate(active ? 1u : 0u);
  return false;
}

uint32_t N3D_RecommendTextureType(uint32_t kind) {
  // Starts as kind, so the answer is usable with no library loaded or when the library leaves it
  // alone.
  uint32_t result = kind;
  if (gLoaded && gDeviceApi.RecommendTextureType) gDeviceApi.RecommendTextureType(kind, &result);
  return result;
}

// Stops at binding: DeviceStartup is not called, and the path is not checked against the file name
// rule. A failed bind has already freed the module.
bool N3D_LoadDeviceLibrary(const char* path, bool validateOnly) {
  if (gLoaded || !path) return false;
  FreeModule();
  gModule = platform::DynLibOpen(path);
  if (!gModule) return false;
  if (!N3D_BindDeviceExports()) return false;
  if (validateOnly) {
    FreeModule();
    gLoaded = false;
    return true;
  }
  gLoaded = true;
  return true;
}

// Answers false while a library is loaded, even if the chosen one would load.
bool N3D_ChosenDeviceLibraryLoads() {
  std::string path;
  return BuildLibraryPath(&path) && N3D_LoadDeviceLibrary(path.c_str(), true);
}

void N3D_UnloadDeviceLibrary() {
  FreeModule();
  gLoaded = false;
}

// Installed engine hooks are not reset here.
void N3D_ForgetDevice() {
  FreeModule();
  gLibraryName.clear();
  gLibraryNameRefused = false;
  gCaps = nullptr;
  gLoaded = gStarted = gInitialised = false;
}

bool N3D_IsDeviceLoaded() { return gLoaded; }
bool N3D_IsDeviceStarted() { return gStarted; }
bool N3D_IsDeviceInitialised() { return gInitialised; }

void N3D_SetDeviceEngineHooks(const N3D_DEVICEENGINEHOOKS* hooks) {
  // Starting from the defaults means a null member brings back the default, not the hook installed
  // before. The pointers are copied, so the caller's structure need not be kept.
  gHooks = kDefaultHooks;
  if (!hooks) return;
  if (hooks->releaseAll) gHooks.releaseAll = hooks->releaseAll;
  if (hooks->resetRenderState) gHooks.resetRenderState = hooks->resetRenderState;
  if (hooks->restoreRenderStateBits) gHooks.restoreRenderStateBits = hooks->restoreRenderStateBits;
  if (hooks->setRenderStateBits) gHooks.setRenderStateBits = hooks->setRenderStateBits;
  if (hooks->resetRenderStats) gHooks.resetRenderStats = hooks->resetRenderStats;
}
