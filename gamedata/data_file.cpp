/*
 * Reads game files through the file layer, writes them to disk, and turns decimal text into 32-bit
 * integers.
 */
#include "gamedata/data_file.h"

#include <climits>
#include <cstdlib>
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
  // Shrinks the buffer to the bytes read; a file longer than maxBytes is cut there and still
  // returns true.
  out->resize(got);
  return true;
}

bool WriteGameDataFile(const char* name, const void* data, size_t size) {
  std::string path = platform::PathForCreate(name);
  if (path.empty()) {
    platform::DebugPrintf("Cannot write %s: its folder does not exist\n", name);
    return false;
  }
  return platform::WriteFileDurablyOrKeep(path, data, size);
}

int32_t ParseDecimal(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  // Needed where long has 64 bits: 3000000000 becomes 2147483647 instead of wrapping negative in
  // the cast.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}
