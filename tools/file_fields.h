// The numeric fields of a file the data builder writes, as its writer puts
// them down: where each lies, how wide it is, whether it holds a float, and
// the part of the file it belongs to. A writer given a FileFields notes
// every number it writes, so that a test can visit each field of each
// record of the file without a table of offsets of its own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fs/little_endian.h"

namespace tools {

struct FileField {
  size_t offset;
  size_t size;    // bytes: 1, 2 or 4; a number in a text file: its characters
  bool floating;  // holds a float (a text number: one a float field reads)
  bool text;      // a number written as text
  std::string_view part;  // a writer's part name (a literal)
};

struct FileFields {
  std::vector<FileField> list;
  std::string_view part;  // the part the next fields are noted in
  size_t base = 0;        // where the piece being written stands in the file

  void Note(size_t offset, size_t size, bool floating, bool text = false) {
    list.push_back({base + offset, size, floating, text, part});
  }
};

// What write (given fields, or null) returns, a piece of the file written
// apart that will stand at offset at: its fields are noted where they will
// lie in the file.
template <class Write>
auto WriteNotedAt(FileFields* fields, size_t at, Write write) {
  if (!fields) return write(nullptr);
  const size_t outer = fields->base;
  fields->base = outer + at;
  auto piece = write(fields);
  fields->base = outer;
  return piece;
}

// The little-endian writes of fs/little_endian.h that note their field in
// fields when it is given.
inline void PutField16(std::string& out, uint16_t value, FileFields* fields) {
  if (fields) fields->Note(out.size(), 2, false);
  PutLe16(out, value);
}
inline void PutField32(std::string& out, uint32_t value, FileFields* fields) {
  if (fields) fields->Note(out.size(), 4, false);
  PutLe32(out, value);
}
inline void PutFieldFloat(std::string& out, float value, FileFields* fields) {
  if (fields) fields->Note(out.size(), 4, true);
  PutLe32(out, std::bit_cast<uint32_t>(value));
}
inline void SetFieldPart(FileFields* fields, const char* part) {
  if (fields) fields->part = part;
}

}  // namespace tools
