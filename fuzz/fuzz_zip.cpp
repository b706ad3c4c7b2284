// The zip reader on any bytes: mounting, then every entry read whole, in
// pieces after seeks, and line by line.
#include <cstdint>

#include "fs/file_api.h"
#include "fs/zip_archive.h"
#include "fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FuzzInputFile(".zip", data, size);
  Archive* mounted = ArchiveMount(path.c_str(), "");
  if (!mounted) return 0;
  auto* archive = static_cast<ZipArchive*>(mounted);
  for (const ZipCentralEntry& entry : archive->reader()->directory().files) {
    ZipEntryStream stream;
    if (!stream.OpenEntry(*archive, entry)) __builtin_trap();
    FuzzReadStream(stream);
  }
  // A name looked up through the file API as the game would.
  if (!archive->reader()->directory().files.empty()) {
    Stream* stream = FileOpen(archive->reader()->directory().files[0].name.c_str());
    FileClose(stream);
  }
  ArchiveUnmount(mounted);
  return 0;
}
