// Registry-export texts from outside, the backup and the three contest
// files: whatever a file holds, the values the backup's import stores from
// its sound lines export and import again to the same text; a contest
// file's import stores only names under its prefix, which the backup
// leaves out. What the backup restored is then read as the game reads the
// key: the settings at start-up, the computer cars' level, each track's
// records for the loading page and the record check, every float as a race
// time.
//
// Input: byte 0 chooses the prefix ("" for the backup, "ICW_", "ICN_" or
// "ICR_") by its two low bits and the track whose records are read by the
// rest; the rest of the input is the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "frontend/arcade/names.h"
#include "frontend/arcade/registry_files.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/game/loading_pages.h"
#include "fuzz/fuzz_input_file.h"
#include "gamedata/game_config.h"
#include "platform/registry.h"

namespace {

// An empty registry in the fuzz folder.
void FreshRegistry() {
  std::filesystem::remove_all(FuzzFolder() + "/hives");
  if (!platform::RegistryOpenStore(FuzzFolder() + "/hives")) std::abort();
}

// Every default the readers write back is a durable registry write, so one
// track's records are read per input, the track chosen by the input.
void ReadAsTheGameDoes(int32_t track) {
  SetConfigRegistry(ConfigRegistry{RegGetInt, RegGetString});
  LoadGameConfig();
  ReadTrackRecords(track, true);
  int32_t level = 0, difficulty = 0;
  ChooseRaceLevel(track, &level, &difficulty);
  UpdateRecordTables(61.5f, track, 0, false);
  UpdateRecordTables(183.25f, track, 1, true);
  UpdateRecordTables(0.0f, 120, 2, false);
  platform::RegistryValue value;
  char text[32];
  for (size_t i = 0; platform::RegistryEnumValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, i, &value); ++i) {
    if (value.type != platform::kRegBinary || value.data.size() != 4) continue;
    float seconds;
    std::memcpy(&seconds, value.data.data(), sizeof seconds);
    FormatRaceTime(text, sizeof text, seconds);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kExportFileBytes + 1) return 0;
  FuzzUseGameFolder();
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
  ReadAsTheGameDoes(int32_t(data[0] >> 2) % 12);
  return 0;
}
