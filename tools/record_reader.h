// Reading back the files the data builder writes, number by number: each
// take fails once the bytes run out. The sweep's tests read the game
// folder's files back into the writers' records, so that the writers note
// every number of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fs/little_endian.h"

namespace tools {

class RecordReader {
 public:
  explicit RecordReader(const std::string& bytes) : bytes_(bytes) {}
  bool Has(uint64_t n) const { return n <= bytes_.size() - at_; }
  size_t At() const { return at_; }
  // The word at the reader, 0 at the end.
  uint32_t Peek32() const { return Has(4) ? GetLe32(Data()) : 0; }
  bool Skip(uint64_t n) {
    if (!Has(n)) return false;
    at_ += size_t(n);
    return true;
  }
  // Moves on to offset from start (not back).
  bool To(size_t start, size_t offset) { return start + offset >= at_ && Skip(start + offset - at_); }
  bool U8(uint8_t* v) { return Take(1, [&](const uint8_t* p) { *v = *p; }); }
  bool U16(uint16_t* v) { return Take(2, [&](const uint8_t* p) { *v = GetLe16(p); }); }
  bool I16(int16_t* v) { return Take(2, [&](const uint8_t* p) { *v = int16_t(GetLe16(p)); }); }
  bool U32(uint32_t* v) { return Take(4, [&](const uint8_t* p) { *v = GetLe32(p); }); }
  bool F32(float* v) { return Take(4, [&](const uint8_t* p) { *v = GetLeFloat(p); }); }
  // n bytes as they stand.
  bool Raw(size_t n, std::string* v) {
    return Take(n, [&](const uint8_t* p) { v->assign(reinterpret_cast<const char*>(p), n); });
  }
  // A fixed text field of width bytes, up to its first zero.
  bool Text(size_t width, std::string* v) {
    return Take(width, [&](const uint8_t* p) {
      const char* c = reinterpret_cast<const char*>(p);
      v->assign(c, strnlen(c, width));
    });
  }

 private:
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(bytes_.data()) + at_; }
  template <class Read>
  bool Take(size_t n, Read read) {
    if (!Has(n)) return false;
    read(Data());
    at_ += n;
    return true;
  }
  const std::string& bytes_;
  size_t at_ = 0;
};

}  // namespace tools
