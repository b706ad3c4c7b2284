// Registry-export texts from outside, the backup and the three contest
// files: whatever a file holds, the values the backup's import stores from
// its sound lines export and import again to the same text; a contest
// file's import stores only names under its prefix, which the backup
// leaves out.
//
// Input: byte 0 chooses the prefix ("" for the backup, "ICW_", "ICN_" or
// "ICR_"); the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "frontend/arcade/registry_files.h"
#include "frontend/arcade/registry_store.h"
#include "fuzz/fuzz_input_file.h"
#include "platform/registry.h"

namespace {

// An empty registry in the fuzz folder.
void FreshRegistry() {
  std::filesystem::remove_all(FuzzFolder() + "/hives");
  if (!platform::RegistryOpenStore(FuzzFolder() + "/hives")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kExportFileBytes + 1) return 0;
  static const char* const kPrefixes[] = {"", "ICW_", "ICN_", "ICR_"};
  const char* prefix = kPrefixes[data[0] % 4];
  FreshRegistry();
  const std::string empty = BuildRegistryExport();
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!ImportRegistryText(text, prefix, "fuzz.reg")) return 0;
  const std::string exported = BuildRegistryExport();
  if (*prefix) {
    platform::RegistryValue value;
    for (size_t i = 0; platform::RegistryEnumValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, i, &value); ++i)
      if (value.name.compare(0, std::strlen(prefix), prefix) != 0) std::abort();
    if (exported != empty) std::abort();
    return 0;
  }
  FreshRegistry();
  if (!ImportRegistryText(exported, "", "export.reg")) std::abort();
  if (BuildRegistryExport() != exported) std::abort();
  return 0;
}
