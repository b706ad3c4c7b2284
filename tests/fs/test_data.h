// Deterministic contents for file tests.
#pragma once

#include <cstdint>
#include <string>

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
