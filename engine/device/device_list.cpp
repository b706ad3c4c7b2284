/*
 * Builds the list of selectable 3D devices and answers queries about the current choice. A scan
 * loads the libraries one at a time, questions each through the shared gDeviceApi and unloads it.
 * The first Direct3D library met also starts the DirectDraw enumeration, so the enumerator and
 * command line must be set before that. Mode queries go through currentLibrary and, for the
 * Direct3D kind, currentDirectDrawDevice, so currentMode means something only together with them.
 */
#include "engine/device/device_list.h"

#include <cstring>

#include "engine/device/device_api.h"
#include "platform/debug_output.h"
#include "platform/dynlib.h"
#include "platform/home.h"

N3D_DEVICELIST gDeviceList;

namespace {

N3D_DirectDrawEnumerator gEnumerator = nullptr;
std::string gCommandLine;

// The hardware device's display name is the driver description alone; every
// other device adds " - " and its own name.
std::string DisplayName(const N3D_DDRAWENUMDRIVER& driver, const N3D_DDRAWENUMDEVICE& device) {
  if (device.isHardwareDevice) return driver.description;
  return driver.description + " - " + device.name;
}

// Only 4:3 modes (height / width exactly 0.75) above 8 bits per pixel.
bool IsOfferedMode(const N3D_MODETRIPLE& mode) {
  // Cross-multiplying keeps the ratio test exact, and 64 bits keep the products from wrapping. 640
  // x 480 passes (1920 = 1920), 1280 x 1024 does not (4096 against 3840). A 0 x 0 mode would
  // satisfy the equation, hence the width test.
  return mode.width != 0 && uint64_t(mode.height) * 4 == uint64_t(mode.width) * 3 &&
         mode.depth > 8;
}

// Cuts the text to size - 1 bytes and zeroes the rest, so the field is terminated and keeps
// nothing of an earlier, longer text. The size must be at least 1.
void CopyText(char* to, size_t size, const char* from) {
  size_t length = strnlen(from, size - 1);
  std::memcpy(to, from, length);
  std::memset(to + length, 0, size - length);
}

}  // namespace

void N3D_SetDirectDrawEnumerator(N3D_DirectDrawEnumerator enumerator) { gEnumerator = enumerator; }

void N3D_SetDeviceCommandLine(const char* commandLine) {
  gCommandLine = commandLine ? commandLine : "";
}

// The enumerator and the command line live outside the list and survive this.
void N3D_DEVICELIST::Reset() { *this = N3D_DEVICELIST{}; }

void N3D_DEVICELIST::Scan() {
  ScanLibraries();
  scanned = true;
}

// Only the count is cleared: old entries stay in memory but GetLibrary no longer returns them. The
// current indices are kept too, and may name another library afterwards.
void N3D_DEVICELIST::ScanLibraries() {
  libraryCount = 0;
  const std::string folder = platform::GameFolder() + "/" + kDeviceLibraryFolderName;
  for (const std::string& name : platform::DynLibListFolder(folder)) {
    // A name the choice could not be stored or loaded by is not offered.
    if (!N3D_IsDeviceLibraryFileName(name.c_str())) {
      platform::DebugPrintf("The device library \"%.80s\" is not listed: its file name is no plain name of 1 to %zu "
                            "characters\n",
                            name.c_str(), kDeviceInfoNameSize - 1);
      continue;
    }
    AddLibrary(name.c_str());
  }
}

bool N3D_DEVICELIST::AddLibrary(const char* fileName) {
  const std::string path =
      platform::GameFolder() + "/" + kDeviceLibraryFolderName + "/" + fileName;
  if (!N3D_LoadDeviceLibrary(path.c_str(), false)) return false;

  bool listed = false;
  N3D_DEVICEVERSION version = {};
  // With 20 libraries listed, a further one is still loaded and asked, but not added.
  if ((gDeviceApi.GetVersionInfo(&version) & 0xFF) && libraryCount < kMaxDeviceLibraries) {
    // The text comes from the library: keep it terminated.
    version.versionText[sizeof version.versionText - 1] = '\0';
    // The entry is filled in the first free slot before the library is accepted. Since the count
    // grows only on success, a refused library's data is overwritten by the next candidate.
    N3D_DEVICELIBRARY& entry = libraries[libraryCount];
    entry.version = version;
    CopyText(entry.fileName, sizeof entry.fileName, fileName);
    entry.caps = N3D_DEVICECAPS();
    switch (version.driverKind) {
      case N3D_KIND_VOODOO:
        listed = (gDeviceApi.QueryCaps(&entry.caps) & 0xFF) &&
                 (entry.caps.present[0] & N3D_CAP0_VOODOO) != 0;
        break;
      case N3D_KIND_DIRECT3D:
        // The result holds for all Direct3D libraries: one usable device lists each of them, and
        // their caps stay empty because their modes come from the DirectDraw records.
        if (!directDrawEnumerated) EnumerateDirectDraw();
        listed = found;
        break;
      case N3D_KIND_SOFTWARE:
        listed = (gDeviceApi.QueryCaps(&entry.caps) & 0xFF) != 0;
        break;
      default:
        break;
    }
    if (listed) ++libraryCount;
  }
  N3D_UnloadDeviceLibrary();
  return listed;
}

const N3D_DEVICELIBRARY* N3D_DEVICELIST::GetLibrary(int index) const {
  return (index >= 0 && index < libraryCount) ? &libraries[index] : nullptr;
}

int N3D_DEVICELIST::FindDirectDrawDevice(const uint8_t* driverGuid,
                                         const uint8_t* deviceGuid) const {
  for (int i = 0; i < directDrawCount; ++i)
    if (std::memcmp(directDraw[i].driverGuid, driverGuid, 16) == 0 &&
        std::memcmp(directDraw[i].deviceGuid, deviceGuid, 16) == 0)
      return i;
  return -1;
}

// False only when a new device finds the table of 32 full; a mode already known counts as success.
// The name and primary flag are taken from the first mode added for a GUID pair, and later calls
// do not change them.
bool N3D_DEVICELIST::AddDirectDrawMode(const uint8_t* driverGuid, const uint8_t* deviceGuid,
                                       const char* name, uint32_t width, uint32_t height,
                                       uint32_t depth, bool primary) {
  int index = FindDirectDrawDevice(driverGuid, deviceGuid);
  if (index < 0) {
    if (directDrawCount >= kMaxDirectDrawDevices) return false;
    index = directDrawCount++;
    N3D_DDRAWDEVICE& device = directDraw[index];
    std::memcpy(device.driverGuid, driverGuid, 16);
    std::memcpy(device.deviceGuid, deviceGuid, 16);
    device.valid = 1;
    device.primary = primary ? 1 : 0;
    CopyText(device.name, sizeof device.name, name);
  }
  std::vector<N3D_MODETRIPLE>& modes = directDraw[index].modes;
  for (const N3D_MODETRIPLE& mode : modes)
    if (mode.width == width && mode.height == height && mode.depth == depth) return true;
  modes.push_back(N3D_MODETRIPLE{width, height, depth});
  return true;
}

void N3D_DEVICELIST::EnumerateDirectDraw() {
  // Set before the enumerator is checked, so a run without one counts as done, and an enumerator
  // installed later is not asked until Reset.
  directDrawEnumerated = true;
  if (!gEnumerator) return;  // no DirectDraw on this system
  // The space is part of the match: a command line that starts with "/soft" does not count.
  const bool offerSoftware = gCommandLine.find(" /soft") != std::string::npos;
  static const uint8_t kNoGuid[16] = {};
  for (const N3D_DDRAWENUMDRIVER& driver : gEnumerator()) {
    if (!driver.opened) continue;
    const uint8_t* driverGuid = driver.hasGuid ? driver.guid : kNoGuid;
    for (const N3D_DDRAWENUMDEVICE& device : driver.devices) {
      // An incomplete device ends this driver's list, dropping the devices after it, while a
      // software device below is merely skipped.
      if (!device.complete) break;
      if (!device.hasHardwareFlags && !offerSoftware) continue;
      const std::string name = DisplayName(driver, device);
      for (const N3D_MODETRIPLE& mode : device.modes) {
        if (!IsOfferedMode(mode)) continue;
        if (AddDirectDrawMode(driverGuid, device.guid, name.c_str(), mode.width, mode.height,
                              mode.depth, !driver.hasGuid))
          found = true;
      }
    }
  }
}

uint32_t N3D_DEVICELIST::CurrentKind() const {
  const N3D_DEVICELIBRARY* library = GetLibrary(currentLibrary);
  return library ? library->version.driverKind : N3D_KIND_SOFTWARE;
}

int N3D_DEVICELIST::ModeCount() const {
  const N3D_DEVICELIBRARY* library = GetLibrary(currentLibrary);
  if (!library) return 0;
  if (CurrentKind() == N3D_KIND_DIRECT3D) {
    // GetMode indexes directDraw without a check of its own and relies on this range test giving 0
    // modes.
    if (currentDirectDrawDevice < 0 || currentDirectDrawDevice >= directDrawCount) return 0;
    return int(directDraw[currentDirectDrawDevice].modes.size());
  }
  return int(library->caps.UsableModeCount());
}

const N3D_MODETRIPLE* N3D_DEVICELIST::GetMode(int index) const {
  const N3D_DEVICELIBRARY* library = GetLibrary(currentLibrary);
  if (!library || index < 0 || index >= ModeCount()) return nullptr;
  if (CurrentKind() == N3D_KIND_DIRECT3D) return &directDraw[currentDirectDrawDevice].modes[index];
  return library->caps.GetMode(index);
}

int N3D_DEVICELIST::FindMode(uint32_t width, uint32_t height, uint32_t depth) const {
  for (int i = 0; i < ModeCount(); ++i) {
    const N3D_MODETRIPLE* mode = GetMode(i);
    if (mode->width == width && mode->height == height && mode->depth == depth) return i;
  }
  return -1;
}

void N3D_DEVICELIST::ForEachMode(bool (*fn)(const N3D_MODETRIPLE* mode, void* context),
                                 void* context) const {
  const bool capabilityWalk = CurrentKind() != N3D_KIND_DIRECT3D;
  // fn stands first in the condition so that it is called for both kinds of walk.
  for (int i = 0; i < ModeCount(); ++i)
    if (!fn(GetMode(i), context) && capabilityWalk) return;
}

bool N3D_DEVICELIST::GetDeviceInfo(N3D_DeviceInfo* out) const {
  const N3D_DEVICELIBRARY* library = GetLibrary(currentLibrary);
  const N3D_MODETRIPLE* mode = GetMode(currentMode);
  // A mode exists only if the current DirectDraw device is in range, so the Direct3D branch below
  // can index directDraw directly. On failure, out is left untouched.
  if (!library || !mode) return false;
  *out = N3D_DeviceInfo{};
  CopyText(out->libraryName, sizeof out->libraryName, library->fileName);
  out->width = mode->width;
  out->height = mode->height;
  out->depth = mode->depth;
  if (library->version.driverKind == N3D_KIND_DIRECT3D) {
    const N3D_DDRAWDEVICE& device = directDraw[currentDirectDrawDevice];
    out->guids.usesDirectDraw = 1;
    out->guids.primary = device.primary;
    std::memcpy(out->guids.driverGuid, device.driverGuid, 16);
    std::memcpy(out->guids.deviceGuid, device.deviceGuid, 16);
  }
  return true;
}

// The mode is read before the switch because GetMode looks at the current device. If 800 x 600 x
// 16 was mode 3 and is mode 1 on the new device, currentMode becomes 1; without a match it becomes
// 0. The index is not checked here: one out of range leaves a Direct3D choice with no modes, and
// GetDeviceInfo then fails.
void N3D_DEVICELIST::SetCurrentDirectDrawDevice(int index) {
  const N3D_MODETRIPLE* mode = GetMode(currentMode);
  const N3D_MODETRIPLE kept = mode ? *mode : N3D_MODETRIPLE{0, 0, 0};
  currentDirectDrawDevice = index;
  const int found = mode ? FindMode(kept.width, kept.height, kept.depth) : -1;
  currentMode = found >= 0 ? found : 0;
}
