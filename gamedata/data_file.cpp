#include "gamedata/data_file.h"

#include <string>

#include "fs/file_api.h"
#include "platform/debug_output.h"
#include "platform/durable_file.h"
#include "platform/paths.h"

bool ReadGameDataFile(const char* name, std::vector<uint8_t>* out, size_t maxBytes) {
  out->clear();
  Stream* stream = FileOpen(name);
  if (!stream) return false;
  out->resize(maxBytes);
  size_t got = FileRead(out->data(), 1, maxBytes, stream);
  FileClose(stream);
  out->resize(got);
  return true;
}

bool WriteGameDataFile(const char* name, const void* data, size_t size) {
  std::string path = platform::PathForCreate(name);
  if (path.empty()) {
    platform::DebugPrintf("Cannot write %s: its folder does not exist\n", name);
    return false;
  }
  return platform::WriteFileDurably(path, data, size);
}
