// The operator's time tables, the lamp table ("Textures.txt") and any table
// file read the same way: whatever a file holds, the reader keeps at most
// its first kTableFileBytes and the pair parser fills only the lines it was
// given room for. The pairs read then give a human car its time allowances, at the
// start and at each lap of every track and car class, as race control gives
// them.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "gamedata/game_config.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "race/car.h"
#include "race/race_control.h"

namespace {

void GiveAllowances(const char* text) {
  static CarRecord* record = new CarRecord{};
  static CarBase* car = new CarBase;
  car->record = record;
  car->flags() = kCarOtherHuman;
  for (int c = 0; c < kTimeTableClasses; ++c)
    ParseTabbedPairs(text, gRaceSelection.timeTables[c], kTimeTablePairs);
  for (uint32_t model : {17u, 22u, 23u, 57u}) {
    record->bodyModel = model;
    for (int32_t track = 0; track < 12; ++track) {
      gTrackNumber = track;
      for (int32_t laps = 0; laps < 3; ++laps) {
        car->lapsCompleted = laps;
        car->carriedSeconds = laps == 0 ? INT32_MAX : -7;
        GiveTimeAllowance(car, laps == 0);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzUseGameFolder();
  FuzzWriteFile("TimesP.txt", data, size);
  static std::string file;
  if (!ReadTableFile("TimesP.txt", &file)) __builtin_trap();
  if (file.size() > kTableFileBytes) __builtin_trap();
  const char* text = file.c_str();
  // The pairs sit between guard pairs that must not change.
  constexpr int kGuard = 2;
  for (int lines : {12, 2}) {
    int32_t pairs[12 + 2 * kGuard][2];
    std::memset(pairs, 0x5A, sizeof pairs);
    if (ParseTabbedPairs(text, pairs + kGuard, lines) > lines) __builtin_trap();
    for (int i = 0; i < 12 + 2 * kGuard; ++i) {
      if (i >= kGuard && i < kGuard + lines) continue;
      for (int32_t v : pairs[i])
        if (v != 0x5A5A5A5A) __builtin_trap();
    }
  }
  GiveAllowances(text);
  return 0;
}
