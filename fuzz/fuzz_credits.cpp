// The credits text ("data\credits.txt"): whatever it holds, the roll keeps
// at most kCreditsMaxLines lines, each one inside the text read and without its CR LF.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input_file.h"
#include "race/credits_roll.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzUseGameFolder();
  FuzzWriteFile("data/credits.txt", data, size);
  CreditsLoad();
  const int32_t lines = CreditsLineCount();
  if (lines < 0 || lines > kCreditsMaxLines) __builtin_trap();
  size_t total = 0;
  for (int32_t k = 0; k < lines; ++k) {
    bool heading = false;
    const char* line = CreditsLine(k, &heading);
    if (!line) __builtin_trap();
    const size_t length = std::strlen(line);
    if (std::strstr(line, "\r\n")) __builtin_trap();
    total += length + 2;
  }
  if (total > size) __builtin_trap();
  if (CreditsLine(lines, nullptr) || CreditsLine(-1, nullptr)) __builtin_trap();
  return 0;
}
