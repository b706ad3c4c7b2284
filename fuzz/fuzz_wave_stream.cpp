// Streamed WAVE files (the music): whatever a file holds, the chunk walk
// refuses it or finds PCM sound whose data starts after its "fmt " chunk
// and runs at most to the end of the file.
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_input_file.h"
#include "sound/chorus_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FuzzInputFile(".wav", data, size);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) __builtin_trap();
  CHORUS_WAVECHUNKS chunks;
  const bool found = CHORUSI_FindWaveChunks(file, &chunks);
  std::fclose(file);
  if (!found) return 0;
  if (chunks.format.formatTag != 1) __builtin_trap();
  // RIFF header, a "fmt " chunk of at least 14 bytes and the data header.
  if (chunks.dataStart < 12 + 8 + 14 + 8) __builtin_trap();
  if (uint64_t{chunks.dataStart} + chunks.dataSize > size) __builtin_trap();
  return 0;
}
