// The fuzz input as a file on disk, for readers that open files by name.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <vector>

#include "fs/file_api.h"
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

// Reads a stream as the game's readers do: whole, in pieces after seeks from
// each end, and line by line. Entries claiming more than 16 MiB are only
// sized.
inline void FuzzReadStream(Stream& stream) {
  long length = stream.Size();
  if (length < 0) __builtin_trap();
  if (length > (1 << 24)) return;
  std::vector<uint8_t> whole(static_cast<size_t>(length) + 1);
  stream.Read(whole.data(), 1, whole.size());
  stream.Seek(length / 3, 0);
  uint8_t piece[100];
  stream.Read(piece, 1, sizeof piece);
  stream.Seek(-7, 2);
  stream.Read(piece, 3, 10);
  stream.Seek(1, 0);
  stream.Read(piece, 7, 5);
  stream.Seek(0, 0);
  char line[64];
  for (int i = 0; i < 50 && FileGets(line, sizeof line, &stream); ++i) {
  }
}
