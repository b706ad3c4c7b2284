// Floats as the 32-bit words render values and clear colours carry them in.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

inline float FloatOf(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}
