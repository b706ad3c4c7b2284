/*
 * Turns the device record into a fixed 308-byte little-endian image and back, and holds the one
 * global record. Both directions use the same offset constants, so changing one also changes what
 * records already stored mean. Reading checks the size and then the name's terminator before it
 * copies a field, so a refused record leaves the output zeroed.
 */
#include "engine/device/device_info.h"

N3D_DeviceInfo gDeviceInfo{};

#include <cstring>

#include "platform/debug_output.h"

namespace {

void PutU32(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
  at[2] = uint8_t(value >> 16);
  at[3] = uint8_t(value >> 24);
}

// Each byte is widened before its shift, since a byte of 0x80 or more shifted left by 24 would not
// fit a signed int. The bytes 0x80, 0x02, 0, 0 give 0x280, which is 640.
uint32_t GetU32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Byte offsets of the stored record.
constexpr size_t kWidthAt = 260, kHeightAt = 264, kDepthAt = 268;
constexpr size_t kDirectDrawAt = 272, kPrimaryAt = 273, kReservedAt = 274;
constexpr size_t kDriverGuidAt = 276, kDeviceGuidAt = 292;

}  // namespace

// The name is cut at 259 bytes, so byte 259 stays zero and the result passes the terminator check
// of N3D_DeviceInfoFromBytes.
void N3D_DeviceInfoToBytes(const N3D_DeviceInfo& info, uint8_t out[kDeviceInfoBytes]) {
  std::memset(out, 0, kDeviceInfoBytes);
  // The name up to its terminator; the rest of the field stays zero.
  size_t length = strnlen(info.libraryName, kDeviceInfoNameSize - 1);
  std::memcpy(out, info.libraryName, length);
  PutU32(out + kWidthAt, info.width);
  PutU32(out + kHeightAt, info.height);
  PutU32(out + kDepthAt, info.depth);
  out[kDirectDrawAt] = info.guids.usesDirectDraw;
  out[kPrimaryAt] = info.guids.primary;
  out[kReservedAt] = info.guids.reserved[0];
  out[kReservedAt + 1] = info.guids.reserved[1];
  std::memcpy(out + kDriverGuidAt, info.guids.driverGuid, 16);
  std::memcpy(out + kDeviceGuidAt, info.guids.deviceGuid, 16);
}

bool N3D_DeviceInfoFromBytes(const uint8_t* bytes, size_t size, N3D_DeviceInfo* out) {
  *out = N3D_DeviceInfo{};
  if (!bytes || size != kDeviceInfoBytes) {
    platform::DebugPrintf("The stored 3D device record has %zu bytes, not %zu.\n", bytes ? size : 0,
                          kDeviceInfoBytes);
    return false;
  }
  if (!std::memchr(bytes, 0, kDeviceInfoNameSize)) {
    platform::DebugOutput("The stored 3D device record's library name is not terminated.\n");
    return false;
  }
  std::memcpy(out->libraryName, bytes, kDeviceInfoNameSize);
  out->width = GetU32(bytes + kWidthAt);
  out->height = GetU32(bytes + kHeightAt);
  out->depth = GetU32(bytes + kDepthAt);
  out->guids.usesDirectDraw = bytes[kDirectDrawAt];
  out->guids.primary = bytes[kPrimaryAt];
  out->guids.reserved[0] = bytes[kReservedAt];
  out->guids.reserved[1] = bytes[kReservedAt + 1];
  std::memcpy(out->guids.driverGuid, bytes + kDriverGuidAt, 16);
  std::memcpy(out->guids.deviceGuid, bytes + kDeviceGuidAt, 16);
  return true;
}
