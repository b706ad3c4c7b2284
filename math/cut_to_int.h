// A float used as an integer: an index, a sample number, a count.
#pragma once

#include <cstdint>

// Cut toward zero; `otherwise` (0 unless given) for a value that is not a
// number or does not fit, so that a damaged value that reached a float
// never becomes an index far outside its table.
inline int32_t CutToInt(float v, int32_t otherwise = 0) {
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return otherwise;
  return static_cast<int32_t>(v);
}
