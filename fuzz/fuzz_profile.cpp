// win.ini as the locale load reads it: whatever the file holds, every
// [intl] text comes back terminated within its buffer and every number is
// read, for the keys the game asks and for keys in other cases.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input_file.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzUseGameFolder();
  FuzzWriteFile("win.ini", data, size);
  char text[260];
  for (const char* key : {"sLanguage", "sCountry", "SCOUNTRY", "missing"}) {
    std::memset(text, 'x', sizeof text);
    const size_t n = platform::ProfileGetString("intl", key, "none", text, sizeof text);
    if (n >= sizeof text || text[n] != '\0') __builtin_trap();
  }
  // A one-byte buffer holds the terminator alone.
  if (platform::ProfileGetString("Intl", "sLanguage", "ena", text, 1) != 0 || text[0]) __builtin_trap();
  for (const char* key : {"iCountry", "iMeasure", "IMEASURE"}) platform::ProfileGetInt("intl", key, 61);
  return 0;
}
