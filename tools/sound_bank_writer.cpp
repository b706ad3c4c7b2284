/*
 * Builds little-endian WAVE images from chunks and packs finished images into a bank. The chunk
 * helpers return byte strings that RiffWave joins, so sizes are known before they are written.
 * Build lays the images down first and notes their offsets, then writes the pointer list from them
 * and enters it in the directory.
 */
#include "tools/sound_bank_writer.h"

#include "tools/linked_image_writer.h"
#include "tools/zip_writer.h"

namespace tools {

namespace {

void Le16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
void Le32(std::string& out, uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

}  // namespace

std::string WaveChunk(const char (&id)[5], const std::string& body) {
  std::string out(id, 4);
  Le32(out, static_cast<uint32_t>(body.size()));
  out += body;
  // The size already written leaves out the pad: a 3-byte body records 3 but makes a 12-byte
  // chunk.
  if (body.size() & 1) out += '\0';
  return out;
}

std::string RiffWave(const std::vector<std::string>& chunks) {
  std::string body = "WAVE";
  for (const std::string& c : chunks) body += c;
  std::string out = "RIFF";
  Le32(out, static_cast<uint32_t>(body.size()));
  return out + body;
}

std::string WaveFormatChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  const uint32_t align = channels * bits / 8;
  std::string body;
  Le16(body, tag);
  Le16(body, channels);
  Le32(body, rate);
  Le32(body, rate * align);
  Le16(body, align);
  Le16(body, bits);
  return WaveChunk("fmt ", body);
}

std::string PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples) {
  const uint32_t align = channels * bits / 8;
  std::string fact;
  // Counts frames over all channels: 400 bytes of 16-bit stereo give 100.
  Le32(fact, align ? static_cast<uint32_t>(samples.size() / align) : 0);
  return RiffWave({WaveFormatChunk(1, channels, rate, bits), WaveChunk("fact", fact), WaveChunk("data", samples)});
}

std::string Samples16(const std::vector<int16_t>& samples) {
  std::string out;
  for (int16_t s : samples) Le16(out, static_cast<uint16_t>(s));
  return out;
}

std::string SoundBankWriter::Build() const {
  LinkedImageWriter w;
  w.AddWord(0);  // the directory pointer
  std::vector<uint32_t> offsets;
  for (const Entry& e : entries_) {
    w.Align();
    offsets.push_back(e.sound ? w.AddBytes(e.image) : 0);
  }
  w.Align();
  const uint32_t list = w.Size();
  // An empty sound goes through Pointer too, with offset 0; the closing null after the loop is a
  // plain word.
  for (uint32_t offset : offsets) w.Pointer(w.AddWord(0), offset);
  w.AddWord(0);
  w.AddDirectory({{"SOUN", list}});
  return w.Build();
}

bool SoundBankWriter::WriteFile(const std::string& path) const { return WriteHostFile(path, Build()); }

}  // namespace tools
