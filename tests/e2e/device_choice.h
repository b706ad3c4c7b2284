// The operator's earlier choice of a device library, as the registry keeps
// it: a game started on a home folder holding it starts on that library
// without its selection.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/device/device_info.h"

// library: the name without ".so" ("Spindle Software"); the display mode is
// 640 x 480 x 16.
inline void StoreDeviceChoice(const std::filesystem::path& home, const std::string& library) {
  N3D_DeviceInfo info{};
  std::snprintf(info.libraryName, sizeof info.libraryName, "%s.so", library.c_str());
  info.width = 640;
  info.height = 480;
  info.depth = 16;
  uint8_t bytes[kDeviceInfoBytes];
  N3D_DeviceInfoToBytes(info, bytes);
  std::string hex;
  for (uint8_t b : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, "%s%02x", hex.empty() ? "" : ",", b);
    hex += two;
  }
  std::ofstream(home / "HKEY_LOCAL_MACHINE.reg") << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" << kDeviceInfoRegistryKey
                                                  << "]\n\"" << kDeviceInfoRegistryValue << "\"=hex:" << hex
                                                  << "\n";
}
