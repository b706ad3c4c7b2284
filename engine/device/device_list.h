// The list of 3D devices the game can choose from: the device libraries in
// "Device Libraries" that report a usable version and capabilities, and for
// libraries that drive Direct3D the DirectDraw drivers with their Direct3D
// devices and 4:3 display modes.
//
// Linux has no DirectDraw: the enumeration finds no drivers unless a test
// installs an enumerator, so a Direct3D-kind library is never listed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/device/device_info.h"
#include "engine/device/n3d_device.h"

inline constexpr int kMaxDeviceLibraries = 20;
inline constexpr int kMaxDirectDrawDevices = 32;
inline constexpr size_t kDirectDrawNameSize = 120;

struct N3D_DEVICELIBRARY {
  char fileName[kDeviceInfoNameSize];
  N3D_DEVICEVERSION version;
  N3D_DEVICECAPS caps;
};

struct N3D_DDRAWDEVICE {
  uint8_t driverGuid[16];
  uint8_t deviceGuid[16];
  char name[kDirectDrawNameSize];
  std::vector<N3D_MODETRIPLE> modes;  // in the order found, each once
  uint8_t valid;
  uint8_t primary;
};

// What a DirectDraw enumeration reports, driver by driver.
struct N3D_DDRAWENUMDEVICE {
  bool complete = true;        // GUID and both descriptions present
  uint8_t guid[16] = {};
  bool isHardwareDevice = false;  // the hardware (HAL) device
  bool hasHardwareFlags = true;   // false: a software rasteriser
  std::string name;
  std::vector<N3D_MODETRIPLE> modes;
};
struct N3D_DDRAWENUMDRIVER {
  bool hasGuid = false;        // none: the primary display driver
  uint8_t guid[16] = {};
  std::string description;
  bool opened = true;          // creation and interface queries worked
  std::vector<N3D_DDRAWENUMDEVICE> devices;
};
using N3D_DirectDrawEnumerator = std::vector<N3D_DDRAWENUMDRIVER> (*)();
// Installs the enumeration (null: the system's, which finds nothing here).
void N3D_SetDirectDrawEnumerator(N3D_DirectDrawEnumerator enumerator);
// The program's command line: software Direct3D devices are offered only
// when it contains " /soft".
void N3D_SetDeviceCommandLine(const char* commandLine);

struct N3D_DEVICELIST {
  bool scanned = false;
  int currentLibrary = 0;
  int currentDirectDrawDevice = 0;
  int currentMode = 0;
  int libraryCount = 0;
  N3D_DEVICELIBRARY libraries[kMaxDeviceLibraries] = {};
  int directDrawCount = 0;
  N3D_DDRAWDEVICE directDraw[kMaxDirectDrawDevices] = {};
  bool found = false;               // a Direct3D device with a usable mode
  bool directDrawEnumerated = false;  // once per run

  // Scans the folder and sets the scanned flag.
  void Scan();
  // Lists every library of the folder again (the DirectDraw records stay).
  void ScanLibraries();
  // Loads, asks and unloads one library; true when it was listed.
  bool AddLibrary(const char* fileName);
  int GetCount() const { return libraryCount; }
  const N3D_DEVICELIBRARY* GetLibrary(int index) const;
  int FindDirectDrawDevice(const uint8_t* driverGuid, const uint8_t* deviceGuid) const;
  bool AddDirectDrawMode(const uint8_t* driverGuid, const uint8_t* deviceGuid, const char* name,
                         uint32_t width, uint32_t height, uint32_t depth, bool primary);
  // The modes of the current choice: from the library's capabilities for
  // kinds 0 and 2, from the current DirectDraw device for kind 1.
  const N3D_MODETRIPLE* GetMode(int index) const;
  int FindMode(uint32_t width, uint32_t height, uint32_t depth) const;
  int ModeCount() const;
  // Calls fn for each mode: the capability walk stops when fn returns
  // false, the DirectDraw walk does not.
  void ForEachMode(bool (*fn)(const N3D_MODETRIPLE* mode, void* context), void* context) const;
  // The current choice as a device record; false when the current library or
  // mode does not exist.
  bool GetDeviceInfo(N3D_DeviceInfo* out) const;
  void MarkUnscanned() { scanned = false; }
  // Makes a DirectDraw device current, keeping the mode when it has it.
  void SetCurrentDirectDrawDevice(int index);
  // Forgets everything (tests; the game keeps one list for the run).
  void Reset();

 private:
  uint32_t CurrentKind() const;
  void EnumerateDirectDraw();
};

extern N3D_DEVICELIST gDeviceList;
