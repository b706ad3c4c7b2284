// Reads back the 16-bit stereo WAV files the game's sound output writes,
// field by field, for tests that listen to a run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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

// The loudest sample of either channel in frames [from, to).
inline int Peak(const StereoWav& wav, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = 2 * from; i < 2 * std::min(to, wav.Frames()); ++i) peak = std::max(peak, std::abs(int(wav.samples[i])));
  return peak;
}

// The longest stretch of heard tenths of a second (each with a sample of at
// least 1000) among tenths [from, to), as [first tenth, one past the last).
inline std::pair<size_t, size_t> LongestHeard(const StereoWav& wav, size_t from, size_t to) {
  const size_t tenth = wav.rate / 10;
  std::pair<size_t, size_t> best{0, 0};
  size_t start = from;
  for (size_t t = from; t < to; ++t) {
    if (Peak(wav, t * tenth, (t + 1) * tenth) < 1000) {
      start = t + 1;
    } else if (t + 1 - start > best.second - best.first) {
      best = {start, t + 1};
    }
  }
  return best;
}

// The longest run of samples in one channel at 32000 or beyond: a clipped
// mix holds its samples there.
inline size_t LongestRunAtTheLimit(const StereoWav& wav) {
  size_t longest = 0;
  for (int channel = 0; channel < 2; ++channel) {
    size_t run = 0;
    for (size_t i = 0; i < wav.Frames(); ++i) {
      run = std::abs(int(wav.samples[2 * i + channel])) >= 32000 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}
