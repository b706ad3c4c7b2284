// The device record: the 3D device the game chose at first start, kept in
// the registry as the 308-byte binary value "N3D_DeviceInfo" and handed
// back on every later start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/device/n3d_device.h"

// Where the record lives: HKEY_LOCAL_MACHINE, this key, this value.
inline constexpr const char* kDeviceInfoRegistryKey = "SOFTWARE\\Grayfield Forge\\TyroVast\\Device";
inline constexpr const char* kDeviceInfoRegistryValue = "N3D_DeviceInfo";

inline constexpr size_t kDeviceInfoNameSize = 260;
inline constexpr size_t kDeviceInfoBytes = 308;

struct N3D_DeviceInfo {
  char libraryName[kDeviceInfoNameSize];  // NUL-terminated file name, no folder
  uint32_t width;
  uint32_t height;
  uint32_t depth;                         // bits per pixel
  N3D_DEVICEGUIDS guids;                  // bytes 272-307: zero but for Direct3D kind
};
static_assert(sizeof(N3D_DeviceInfo) == kDeviceInfoBytes, "the device record is 308 bytes");

// The record of the device the game runs on, as the start-up's device
// selection left it.
extern N3D_DeviceInfo gDeviceInfo;

// Writes the record field by field, little-endian, into 308 bytes.
void N3D_DeviceInfoToBytes(const N3D_DeviceInfo& info, uint8_t out[kDeviceInfoBytes]);
// Reads a stored record. False (with a line on the debugger output, out
// zeroed) when size is not 308 or the name is not terminated inside its
// 260 bytes.
bool N3D_DeviceInfoFromBytes(const uint8_t* bytes, size_t size, N3D_DeviceInfo* out);
