// The operator's time tables, the lamp table ("Textures.txt") and any table
// file read the same way: whatever a file holds, the reader keeps the first
// 4,095 bytes and the pair parser fills only the lines it was given room
// for.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input_file.h"
#include "gamedata/game_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzUseGameFolder();
  FuzzWriteFile("TimesP.txt", data, size);
  static char text[kTableFileBytes + 1];
  if (!ReadTableFile("TimesP.txt", text)) __builtin_trap();
  if (std::memchr(text, 0, sizeof text) == nullptr) __builtin_trap();
  // The pairs sit between guard pairs that must not change.
  constexpr int kGuard = 2;
  for (int lines : {12, 2}) {
    int32_t pairs[12 + 2 * kGuard][2];
    std::memset(pairs, 0x5A, sizeof pairs);
    ParseTabbedPairs(text, pairs + kGuard, lines);
    for (int i = 0; i < 12 + 2 * kGuard; ++i) {
      if (i >= kGuard && i < kGuard + lines) continue;
      for (int32_t v : pairs[i])
        if (v != 0x5A5A5A5A) __builtin_trap();
    }
  }
  return 0;
}
