// Input scripts (--input FILE): whatever a file holds, the load refuses it
// with a reason and changes nothing, or the script's events apply frame by
// frame to the keyboard and the scripted joysticks it declares.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "platform/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool hooked = (platform::InputScriptSetHook([](const std::string& name, int64_t) {
                          if (name.empty()) __builtin_trap();
                        }),
                        true);
  (void)hooked;
  const std::string& path = FuzzInputFile(".txt", data, size);
  std::string error;
  if (!platform::InputScriptLoad(path, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  // The first frames of the run, without a window: keys go to the key
  // state, readings to the scripted joysticks.
  for (int frame = 0; frame < 64; ++frame) platform::InputBeginFrame(nullptr);
  platform::InputScriptClear();
  return 0;
}
