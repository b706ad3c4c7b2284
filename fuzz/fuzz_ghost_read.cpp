// Ghost files: whatever a file holds, the reader refuses it or hands back a
// whole number of samples that its payload holds, and copies them only into
// a buffer that has room.
//
// Input: byte 0 odd, the rest is the file as it stands; even, the rest is a
// payload body (information, sample byte count, samples) that the target
// seals with its digest, so that what lies behind the digest check is
// reached too.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_input_file.h"
#include "race/ghost.h"

namespace {

// Larger inputs only take longer: a ghost is read whole before any check of
// its digest.
constexpr size_t kLargestInput = 2 * kGhostBufferBytes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kLargestInput) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!(data[0] & 1)) bytes = GhostSeal(bytes);
  size = bytes.size();
  const std::string& path = FuzzInputFile(".ghost", reinterpret_cast<const uint8_t*>(bytes.data()), size);
  static std::vector<uint8_t> buffer(kGhostBufferBytes);
  for (int32_t room : {kGhostBufferBytes, kGhostSampleBytes * 10}) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) __builtin_trap();
    GhostInfo info;
    const int32_t got = GhostRead(file, buffer.data(), room, &info);
    std::fclose(file);
    if (got < 0 || got % kGhostSampleBytes != 0) __builtin_trap();
    if (got > 0 && (size_t(got) + kGhostHeaderBytes + kGhostPayloadExtraBytes > size || info.extra != uint32_t(got)))
      __builtin_trap();
  }
  return 0;
}
