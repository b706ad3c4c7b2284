// Reads back the 16-bit stereo WAV files the game's sound output writes,
// field by field, for tests that listen to a run.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct StereoWav {
  uint32_t rate = 0;
  std::vector<int16_t> samples;  // interleaved left, right

  size_t Frames() const { return samples.size() / 2; }
};

// False when the file is not a 44-byte-header 16-bit stereo PCM WAV whose
// sizes agree with its length.
inline bool ReadStereoWav(const std::string& path, StereoWav* out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt " || std::string(b.begin() + 36, b.begin() + 40) != "data")
    return false;
  const uint32_t data = u32(40);
  if (u32(4) != data + 36 || u32(16) != 16 || u16(20) != 1 || u16(22) != 2 || u16(32) != 4 || u16(34) != 16 ||
      u32(28) != u32(24) * 4 || b.size() != 44 + size_t{data} || data % 4 != 0)
    return false;
  out->rate = u32(24);
  out->samples.resize(data / 2);
  for (size_t i = 0; i < out->samples.size(); ++i) out->samples[i] = static_cast<int16_t>(u16(44 + 2 * i));
  return true;
}
