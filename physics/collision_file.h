// The track collision files (".walls", ".deres", ".edges") read whole through
// the file layer, and a cursor over their little-endian fields. Each loader
// checks the sizes its header claims against the bytes read before it takes
// anything, so a truncated file is refused rather than read short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fs/little_endian.h"

// Reads the file named (through the file layer: loose files, then archives)
// into out. False when no source knows the name or when it is larger than
// any track's collision data can be (64 MiB).
bool ReadCollisionFile(const char* name, std::vector<uint8_t>* out);

// Whether the file holds the bytes its header's counts need; a line on the
// debugger output when it does not.
bool CollisionFileHolds(const std::vector<uint8_t>& bytes, uint64_t need, const char* name);
// The checks of a grid's numbers, each with a line on the debugger output
// when it fails: every cell start names a place inside the index array
// (count entries), every number of the index is at most maxNumber, and the
// last run of the index is ended by 0, so that every run ends inside it.
bool CollisionCellStartsValid(const uint16_t* starts, size_t count, const std::vector<uint16_t>& index,
                              const char* name);
bool CollisionRunsValid(const std::vector<uint16_t>& index, uint32_t maxNumber, const char* what, const char* name);

// Sequential little-endian reads; the caller has checked that the bytes are
// there.
class CollisionFileCursor {
 public:
  explicit CollisionFileCursor(const std::vector<uint8_t>& bytes) : at_(bytes.data()) {}
  uint16_t U16() {
    uint16_t v = GetLe16(at_);
    at_ += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t v = GetLe32(at_);
    at_ += 4;
    return v;
  }
  float F32() {
    uint32_t u = U32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  void Skip(size_t n) { at_ += n; }
  bool Magic(const char* magic) {
    bool same = std::memcmp(at_, magic, 4) == 0;
    return same;
  }

 private:
  const uint8_t* at_;
};

// The cell of a grid coordinate c (already scaled to cells): truncated toward
// zero, or -1 (below) and cells (above) for a value outside 0..cells and for
// a value that is not a number, so that no out-of-range float ever reaches
// an integer conversion.
inline int CollisionCell(float c, int cells) {
  if (!(c > -1.0f)) return -1;
  if (c >= static_cast<float>(cells)) return cells;
  return static_cast<int>(c);
}
