// Sound banks (".slv"): linked-data files whose directory entry "SOUN"
// points to a list of RIFF WAVE images, ended by a null pointer; sound i of
// the list is the bank's sound i. Also the WAVE images themselves: "RIFF",
// the size of what follows, "WAVE", then chunks {id, size, data, one pad
// byte when the size is odd}, all little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// One chunk of a WAVE image, padded to an even length.
std::string WaveChunk(const char (&id)[5], const std::string& body);
// "RIFF", size, "WAVE" and the chunks as given.
std::string RiffWave(const std::vector<std::string>& chunks);
// A 16-byte "fmt " chunk: format tag (1 PCM), channels, rate, bits.
std::string WaveFormatChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);
// A PCM WAVE image of the sample bytes ("fmt ", "fact", "data").
std::string PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples);
// 16-bit mono samples as bytes.
std::string Samples16(const std::vector<int16_t>& samples);

class SoundBankWriter {
 public:
  // The next sound: a WAVE image.
  void Add(const std::string& waveImage) { entries_.push_back({true, waveImage}); }
  // The next sound id holds no sound (its entry points at the bank image).
  void AddEmpty() { entries_.push_back({false, {}}); }
  size_t Count() const { return entries_.size(); }

  // The whole linked-data file.
  std::string Build() const;
  bool WriteFile(const std::string& path) const;

 private:
  struct Entry {
    bool sound;
    std::string image;
  };
  std::vector<Entry> entries_;
};

}  // namespace tools
