/*
 * Builds a linked-data file from two buffers that grow side by side: the image bytes and the words
 * of the relocation table. Pointer, MappedPointer and TypeTag store a word in the image and append
 * the matching entry, so the order of calls becomes the order of the table. Build only reads both
 * buffers and wraps them as chunks.
 */
#include "tools/linked_image_writer.h"

#include <cstdio>

#include "fs/little_endian.h"
#include "kernel/linked_image.h"

namespace tools {
namespace {

// Writing past the end grows the image with zeros: a word at 8 in an empty image makes it 12 bytes
// long.
void PutWordAt(std::string& out, uint32_t at, uint32_t value) {
  if (out.size() < size_t{at} + 4) out.resize(size_t{at} + 4, '\0');
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string LinkedChunk(const char (&tag)[5], const std::string& body) {
  std::string out(tag, 4);
  uint32_t length = static_cast<uint32_t>(body.size());
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xFF);
  return out + body;
}

uint32_t LinkedImageWriter::AddWord(uint32_t value) {
  uint32_t at = Size();
  PutLe32(image_, value);
  return at;
}

uint32_t LinkedImageWriter::AddBytes(const std::string& bytes) {
  uint32_t at = Size();
  image_ += bytes;
  return at;
}

void LinkedImageWriter::Align() {
  while (image_.size() % 4 != 0) image_ += '\0';
}

void LinkedImageWriter::SetWord(uint32_t at, uint32_t value) { PutWordAt(image_, at, value); }

void LinkedImageWriter::Entry(uint32_t kind, uint32_t at) {
  // Kind and offset share one word, so bits of at outside the mask are dropped.
  table_.push_back(kind | (at & kRelocOffsetMask));
}

void LinkedImageWriter::Name(const std::string& name) {
  std::string padded = name;
  // At least one zero always ends the name: "abc" takes 4 bytes, "abcd" takes 8.
  padded.resize((name.size() / 4 + 1) * 4, '\0');
  for (size_t i = 0; i < padded.size(); i += 4)
    table_.push_back(GetLe32(reinterpret_cast<const uint8_t*>(padded.data() + i)));
}

void LinkedImageWriter::Pointer(uint32_t at, uint32_t to) {
  SetWord(at, to);
  Entry(kRelocImage, at);
}

void LinkedImageWriter::PointerRun(uint32_t at, uint32_t n) {
  Entry(kRelocRun, at);
  table_.push_back(n);
}

void LinkedImageWriter::Nested(uint32_t at, const std::string& name) {
  Entry(kRelocNested, at);
  Name(name);
}

void LinkedImageWriter::TypeTag(uint32_t at, uint32_t tag) {
  SetWord(at, tag);
  Entry(kRelocType, at);
}

void LinkedImageWriter::MapFile(const std::string& name) {
  Entry(kRelocMapFile, 0);
  Name(name);
}

void LinkedImageWriter::MappedPointer(uint32_t at, uint32_t to) {
  SetWord(at, to);
  Entry(kRelocMapped, at);
}

void LinkedImageWriter::RawEntry(const std::vector<uint32_t>& words) {
  table_.insert(table_.end(), words.begin(), words.end());
}

uint32_t LinkedImageWriter::AddDirectory(
    const std::vector<std::pair<std::string, uint32_t>>& entries) {
  if (image_.empty()) AddWord(0);
  Align();
  uint32_t directory = Size();
  for (const auto& [name, data] : entries) {
    std::string key = name;
    key.resize(4, '\0');
    AddBytes(key);
    // The slot is added empty to learn its offset; Pointer then fills it and appends its entry.
    Pointer(AddWord(0), data);
  }
  // The closing entry gets no relocation, so its pointer stays null.
  AddWord(0);
  AddWord(0);
  // Overwrites the first word, so an image that already holds data must have kept offset 0 free
  // for it.
  Pointer(0, directory);
  return directory;
}

std::string LinkedImageWriter::Table() const {
  std::string out;
  PutLe32(out, static_cast<uint32_t>(table_.size()));
  for (uint32_t word : table_) PutLe32(out, word);
  return out;
}

std::string LinkedImageWriter::Build() const {
  return LinkedChunk("IMAG", image_) + LinkedChunk("RELO", Table());
}

bool LinkedImageWriter::WriteFile(const std::string& path) const {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::string bytes = Build();
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; buffered bytes may
  // also fail only here.
  return std::fclose(file) == 0 && ok;
}

}  // namespace tools
