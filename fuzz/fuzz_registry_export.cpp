// Registry-export texts from outside: whatever a file holds, the values the
// import stores from its sound lines export and import again to the same
// text.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "frontend/arcade/registry_files.h"
#include "platform/debug_output.h"
#include "platform/registry.h"

namespace {

// Made once and never destroyed: the exit handler still needs it.
const std::string& Folder() {
  static const std::string* folder = [] {
    platform::DebugOutputSetQuiet(true);
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    pattern += "/tyrovast_fuzz_export_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return new std::string(pattern);
  }();
  return *folder;
}

// An empty registry in the fuzz folder.
void FreshRegistry() {
  std::filesystem::remove_all(Folder() + "/hives");
  if (!platform::RegistryOpenStore(Folder() + "/hives")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kExportFileBytes) return 0;
  FreshRegistry();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ImportRegistryText(text, "", "fuzz.reg")) return 0;
  const std::string exported = BuildRegistryExport();
  FreshRegistry();
  if (!ImportRegistryText(exported, "", "export.reg")) std::abort();
  if (BuildRegistryExport() != exported) std::abort();
  return 0;
}
