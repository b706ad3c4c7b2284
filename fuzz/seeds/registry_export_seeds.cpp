// Seeds of the registry-export import: a whole export with every value
// kind, a contest file without its last line end, and a refused file.
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"

namespace {

const char kHeader[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\r\n";

std::vector<std::string> RegistryExportSeeds() {
  const std::string header = kHeader;
  return {
      header + "\"Credits\"=dword:00000003\r\n\"BT_4_0\"=hex:00,a0,0c,47\r\n"
               "\"Name\"=\"Ace\"\r\n\"Empty\"=hex:\r\n\r\n",
      header + "\"BT_4_0\"=hex:00,00,c8,42",
      header + "\"A\"=dword:0000000A\r\n",
  };
}

FuzzSeeds gRegistryExportSeeds("fuzz_registry_export", RegistryExportSeeds);

}  // namespace
