// Linked-data files: whatever a file holds, the loader either refuses it
// with the pools as they were, or gives an image whose every link points
// inside what it names, and which unloads to nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/file_handle.h"
#include "kernel/linked_image.h"
#include "kernel/type_registry.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace {

// A game folder with a nested file and a mapped file that fuzzed tables may
// name ("data\n.lnk", "data\m.bin").
const std::string& Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/tyrovast_fuzz_image_XXXXXX";
    platform::DebugOutputSetQuiet(true);
    std::string path = mkdtemp(pattern) ? pattern : "/tmp";
    std::filesystem::create_directories(path + "/Data");
    platform::SetGameFolder(path);
    // Image: a word pointing at the image's end, then a plain word; table:
    // one kind-0 entry for word 0.
    static const char kNested[] =
        "IMAG\0\0\0\x08" "\x08\0\0\0" "\x04\0\0\0"
        "RELO\0\0\0\x08" "\x01\0\0\0" "\0\0\0\0";
    if (FILE* f = std::fopen((path + "/Data/n.lnk").c_str(), "wb")) {
      std::fwrite(kNested, 1, sizeof kNested - 1, f);
      std::fclose(f);
    }
    if (FILE* f = std::fopen((path + "/Data/m.bin").c_str(), "wb")) {
      std::fputs("mapped file bytes", f);
      std::fclose(f);
    }
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = Folder() + "/Data/f.lnk";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  ClearImageOwners();
  if (!TypePoolStart() || !FileHandlePoolStart()) return 0;
  LinkedImage* image = LoadLinkedFile("data\\f.lnk");
  if (!image) {
    if (FileHandlesOpen() != 0 || NestedImagesRecorded() != 0 || MappedFilesRecorded() != 0 ||
        LinkedImagesLive() != 0)
      std::abort();
  } else {
    for (const LinkedImage::Link& link : image->links) {
      if (link.at + uint64_t{4} > image->size) std::abort();
      if (!link.to.type && !link.to.Bytes(0, 0)) std::abort();
    }
    SetWorldImage(image);
    ImageRef entry = FindImageEntry("SOUN");
    if (!entry.IsNull() && !entry.type && !entry.Bytes(0, 0)) std::abort();
    UnloadLinkedFile(image);
    if (FileHandlesOpen() != 0 || NestedImagesRecorded() != 0 || MappedFilesRecorded() != 0 ||
        LinkedImagesLive() != 0 || GetWorldImage() != nullptr)
      std::abort();
  }
  FileHandlePoolFree();
  TypePoolFree();
  return 0;
}
