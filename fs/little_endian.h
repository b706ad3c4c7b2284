// Little-endian fields of the byte layouts in game files, read and written
// one byte at a time whatever the host order.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

inline uint16_t GetLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A 32-bit IEEE float stored as a little-endian word.
inline float GetLeFloat(const uint8_t* p) { return std::bit_cast<float>(GetLe32(p)); }

inline void PutLe16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

inline void PutLe32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

inline void PutLeFloat(std::string& out, float value) {
  PutLe32(out, std::bit_cast<uint32_t>(value));
}
