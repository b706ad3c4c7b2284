// Seeds of the registry-export import: a whole export with every value
// kind, a file without its last line end, and a refused file as backups;
// and a contest file of each kind.
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"

namespace {

const char kHeader[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\r\n";

// Byte 0 chooses the prefix: 0 the backup, 1 the world contest file, 2 the
// national one, 3 the regional one.
std::vector<std::string> RegistryExportSeeds() {
  const std::string header = kHeader;
  const std::string backup(1, '\0');
  return {
      backup + header + "\"Credits\"=dword:00000003\r\n\"BT_4_0\"=hex:00,a0,0c,47\r\n"
                        "\"Name\"=\"Ace\"\r\n\"Empty\"=hex:\r\n\r\n",
      backup + header + "\"BT_4_0\"=hex:00,00,c8,42",
      backup + header + "\"A\"=dword:0000000A\r\n",
      "\x01" + header + "\"BT_4_0\"=hex:00,00,c8,42\r\n\"BTN_4_0\"=\"Ace\"\r\n\"BTCO_4_0\"=\"France\"\r\n",
      "\x02" + header + "\"BTCI_4_0\"=\"Lyon\"\r\n\"BT_4_1\"=hex:00,00,c8,43\r\n",
      "\x03" + header + "\"BTLN_4_0\"=\"Hall\"\r\n",
  };
}

FuzzSeeds gRegistryExportSeeds("fuzz_registry_export", RegistryExportSeeds);

}  // namespace
