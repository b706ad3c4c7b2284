// The fuzz input as a file on disk, for readers that open files by name.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/file_api.h"
#include "platform/debug_output.h"
#include "platform/home.h"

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

// A folder of this process, in memory where there is /dev/shm, removed when
// the fuzzer exits. Made once and never destroyed: the exit handler still
// needs it.
inline const std::string& FuzzFolder() {
  static const std::string* folder = [] {
    platform::DebugOutputSetQuiet(true);
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    pattern += "/tyrovast_fuzz_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(FuzzFolder()); });
    return new std::string(pattern);
  }();
  return *folder;
}

// The fuzz folder as the game folder (and the home folder), so that the
// game's own file names reach the files the target writes.
inline void FuzzUseGameFolder() {
  static const bool done = [] {
    if (!platform::SetGameFolder(FuzzFolder()) || !platform::SetHomeFolder(FuzzFolder())) std::abort();
    return true;
  }();
  (void)done;
}

// Writes bytes to a file under the fuzz folder ('/' between folders, which
// are made as needed) and returns its host path.
inline std::string FuzzWriteFile(const std::string& relative, const void* data, size_t size) {
  const std::filesystem::path path = std::filesystem::path(FuzzFolder()) / relative;
  std::filesystem::create_directories(path.parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) __builtin_trap();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return path.string();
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
