// The LZRW1 unpacker on any bytes, into buffers of several sizes; and any
// bytes packed and unpacked again must come back unchanged.
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/lib/lzrw1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  uint32_t length = static_cast<uint32_t>(size);
  static std::vector<uint8_t> out(46056);
  for (uint32_t capacity : {0u, 7u, 706u, 46056u}) {
    // A buffer of exactly the capacity, so that ASan sees a write past it.
    std::vector<uint8_t> exact(capacity);
    uint8_t* target = capacity == 46056u ? out.data() : exact.data();
    uint32_t produced = capacity;
    LzrwDecompress(data, length, target, &produced);
    if (produced > capacity) __builtin_trap();
  }
  std::vector<uint8_t> packed(LzrwPackedBound(length));
  uint32_t packedLength = 0;
  LzrwCompress(data, length, packed.data(), &packedLength);
  if (packedLength > packed.size()) __builtin_trap();
  std::vector<uint8_t> back(size);
  uint32_t backLength = length;
  if (!LzrwDecompress(packed.data(), packedLength, back.data(), &backLength)) __builtin_trap();
  if (backLength != length || (size && std::memcmp(back.data(), data, size) != 0)) __builtin_trap();
  return 0;
}
