// Deterministic contents for file tests.
#pragma once

#include <cstdint>
#include <string>

#include "fs/file_api.h"

// Bytes that do not compress.
inline std::string NoiseBytes(size_t size, uint32_t seed = 1) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

// CR LF text lines that compress well.
inline std::string TextLines(size_t size) {
  std::string out;
  for (int line = 0; out.size() < size; ++line)
    out += "Line " + std::to_string(line) + " of the track description\r\n";
  out.resize(size);
  return out;
}

// A whole file through the file API in one read: its bytes, "<not found>"
// or "<failed>".
inline std::string ReadAll(const char* name) {
  Stream* stream = FileOpen(name);
  if (!stream) return "<not found>";
  std::string bytes(static_cast<size_t>(stream->Size()), '\0');
  size_t got = bytes.empty() ? 1 : FileRead(bytes.data(), bytes.size(), 1, stream);
  FileClose(stream);
  return got == 1 ? bytes : "<failed>";
}
