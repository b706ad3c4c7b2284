#include "tools/ghost_writer.h"

#include <cmath>

#include "fs/little_endian.h"
#include "race/ghost.h"

namespace tools {

std::string GhostFileBytes(int samples, const GhostInfo& info) {
  constexpr float kRadius = 40.0f;
  std::string bytes;
  for (int i = 0; i < samples; ++i) {
    const float a = float(i) / kRadius;
    PutLeFloat(bytes, kRadius * std::cos(a));
    PutLeFloat(bytes, kRadius * std::sin(a));
    PutLeFloat(bytes, 0.5f);
    // A turn about z by a + 90 degrees: the heading along the circle.
    const float half = 0.5f * (a + 1.5707964f);
    for (float q : {std::cos(half), 0.0f, 0.0f, std::sin(half)}) PutLeFloat(bytes, q);
  }
  std::string file;
  if (!GhostWrite(&file, bytes.data(), int32_t(bytes.size()), info)) return "";
  return file;
}

}  // namespace tools
