// The zip reader on any bytes: mounting, then every entry read whole, in
// pieces after seeks, and line by line.
#include <cstdint>
#include <vector>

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
    long length = stream.Size();
    if (length < 0) __builtin_trap();
    if (length > (1 << 24)) continue;
    std::vector<uint8_t> whole(static_cast<size_t>(length) + 1);
    stream.Read(whole.data(), 1, whole.size());
    stream.Seek(length / 3, 0);
    uint8_t piece[100];
    stream.Read(piece, 1, sizeof piece);
    stream.Seek(-7, 2);
    stream.Read(piece, 3, 10);
    stream.Seek(0, 0);
    char line[64];
    for (int i = 0; i < 50 && FileGets(line, sizeof line, &stream); ++i) {
    }
  }
  // A name looked up through the file API as the game would.
  if (!archive->reader()->directory().files.empty()) {
    Stream* stream = FileOpen(archive->reader()->directory().files[0].name.c_str());
    FileClose(stream);
  }
  ArchiveUnmount(mounted);
  return 0;
}
