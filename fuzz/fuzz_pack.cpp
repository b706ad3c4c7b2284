// The pack reader on any bytes: the LZ block decoder alone, then mounting and
// reading every entry whole, in pieces after seeks, and line by line.
#include <cstdint>
#include <vector>

#include "fs/file_api.h"
#include "fs/pack_archive.h"
#include "fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first two bytes give a destination length for the block decoder.
  if (size >= 2) {
    std::vector<uint8_t> out(static_cast<size_t>(data[0] | (data[1] << 8)), 0);
    PackBlockDecode(data + 2, size - 2, out.data(), out.size());
  }
  const std::string& path = FuzzInputFile(".pak", data, size);
  Archive* mounted = ArchiveMount(path.c_str(), "");
  if (!mounted) return 0;
  auto* archive = static_cast<PackArchive*>(mounted);
  for (const PackEntry& entry : archive->entries()) {
    PackEntryStream stream;
    if (!stream.OpenEntry(*archive, entry)) __builtin_trap();
    FuzzReadStream(stream);
  }
  ArchiveUnmount(mounted);
  return 0;
}
