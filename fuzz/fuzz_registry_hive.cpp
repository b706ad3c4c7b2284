// Hive files from the home folder: whatever a file holds, the store loads
// without fault, and what it then writes reads back as the same values.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/debug_output.h"
#include "platform/registry.h"

namespace {

const std::string& Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/tyrovast_fuzz_hive_XXXXXX";
    platform::DebugOutputSetQuiet(true);
    return std::string(mkdtemp(pattern) ? pattern : "/tmp");
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = Folder() + "/HKEY_CURRENT_USER.reg";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  platform::RegistryStore store;
  if (!store.Open(Folder())) return 0;
  uint32_t one = 1;
  if (!store.SetValue(platform::kRegistryCurrentUser, "Fuzz", "Marker", platform::kRegDword, &one,
                      4))
    return 0;
  platform::RegistryStore again;
  if (!again.Open(Folder())) std::abort();
  // Every value of every key the first store read is in the second one.
  platform::RegistryValue a, b;
  for (const char* key : {"", "Fuzz", "Software", "a", "A\\B"}) {
    for (size_t i = 0; store.EnumValue(platform::kRegistryCurrentUser, key, i, &a); ++i) {
      if (!again.EnumValue(platform::kRegistryCurrentUser, key, i, &b)) std::abort();
      if (a.name != b.name || a.type != b.type || a.data != b.data) std::abort();
    }
  }
  std::filesystem::remove(file);
  return 0;
}
