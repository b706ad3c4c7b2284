// Linked-data files: the image chunk, then the relocation chunk. A chunk is
// a 4-byte tag (its first character first), the body length most significant
// byte first, then the body. Inside both bodies every word is little-endian;
// a type tag stored in the image is a word whose most significant byte holds
// the tag's first character. See kernel/linked_image.h for the entry kinds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

class LinkedImageWriter {
 public:
  // Image bytes. Each returns the offset where its data starts.
  uint32_t AddWord(uint32_t value);
  uint32_t AddBytes(const std::string& bytes);
  // Zero bytes up to a multiple of 4.
  void Align();
  void SetWord(uint32_t at, uint32_t value);
  uint32_t Size() const { return static_cast<uint32_t>(image_.size()); }

  // Relocation entries, in the order the loader applies them.
  // A word at `at` pointing to image offset `to` (kind 0).
  void Pointer(uint32_t at, uint32_t to);
  // n + 1 words from `at`, each already holding an image offset (kind 2).
  void PointerRun(uint32_t at, uint32_t n);
  // The word at `at` points at the second word of the nested linked file
  // called name (kind 3).
  void Nested(uint32_t at, const std::string& name);
  // The word at `at` holds the type tag and becomes its handler (kind 4).
  void TypeTag(uint32_t at, uint32_t tag);
  // Maps the file called name (kind 7); later MappedPointer entries point
  // into it.
  void MapFile(const std::string& name);
  // A word at `at` pointing to offset `to` of the latest mapped file (kind 6).
  void MappedPointer(uint32_t at, uint32_t to);
  // Any entry word and its further words, for tables the loader refuses.
  void RawEntry(const std::vector<uint32_t>& words);

  // A world directory: the image's first word (made at offset 0 when the
  // image is still empty) points to 8-byte entries {name, data pointer}
  // ended by an entry with a null pointer. Returns the directory's offset.
  uint32_t AddDirectory(const std::vector<std::pair<std::string, uint32_t>>& entries);

  // The relocation table body: the word count, then the words.
  std::string Table() const;
  std::string Image() const { return image_; }
  // The whole file: the image chunk and the relocation chunk.
  std::string Build() const;
  bool WriteFile(const std::string& path) const;

 private:
  void Entry(uint32_t kind, uint32_t at);
  void Name(const std::string& name);

  std::string image_;
  std::vector<uint32_t> table_;
};

// One chunk: tag, big-endian body length, body.
std::string LinkedChunk(const char (&tag)[5], const std::string& body);

}  // namespace tools
