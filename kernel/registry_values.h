// Reading and writing single registry values under any of the four roots.
//
// Roots by number: 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER,
// 2 HKEY_LOCAL_MACHINE, 3 HKEY_USERS; any other number fails. The readers
// look for a value of exactly the name given (case counts) and of their own
// type, passing over values of other types. A reader that returns false has
// not touched its output: a missing key or value, a value of another type,
// or data that does not fit the output all leave it as it was.
#pragma once

#include <cstddef>
#include <cstdint>

// A text value (REG_SZ) of at most 259 characters, copied with its
// terminating zero into out, which holds outSize bytes.
bool RegReadString(const char* keyPath, const char* valueName, char* out, size_t outSize,
                   int root);
template <size_t N>
bool RegReadString(const char* keyPath, const char* valueName, char (&out)[N], int root) {
  return RegReadString(keyPath, valueName, out, N, root);
}
// A 32-bit value (REG_DWORD, 4 bytes).
bool RegReadDword(const char* keyPath, const char* valueName, uint32_t* out, int root);
// A binary value (REG_BINARY) of at most size bytes; its bytes go to the
// start of buffer and their count to *length (when given). Larger data
// reports false.
bool RegReadBinary(const char* keyPath, const char* valueName, void* buffer, size_t size,
                   int root, size_t* length = nullptr);
// Writes a binary value, making the key when missing; true once it is on disk.
bool RegWriteBinary(const char* keyPath, const char* valueName, const void* data, size_t size,
                    int root);
