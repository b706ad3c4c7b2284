// The fuzz input as a file on disk, for readers that open files by name.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/debug_output.h"

inline std::string gFuzzInputPath;

// Writes the input to a file of this process and returns its host path. The
// file lies in memory (/dev/shm) where there is such a folder: rewriting a
// disk file thousands of times a second would wait on the disk. It is
// removed when the fuzzer exits.
inline const std::string& FuzzInputFile(const char* extension, const uint8_t* data, size_t size) {
  if (gFuzzInputPath.empty()) {
    platform::DebugOutputSetQuiet(true);
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    gFuzzInputPath = folder + "/tyrovast_fuzz_" + std::to_string(getpid()) + extension;
    std::atexit([] { std::remove(gFuzzInputPath.c_str()); });
  }
  std::remove(gFuzzInputPath.c_str());
  FILE* file = std::fopen(gFuzzInputPath.c_str(), "wb");
  if (!file) __builtin_trap();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return gFuzzInputPath;
}
