// Memory for bytes whose count a file claims. A reader first holds the claim
// to what the file's own bytes can make; the memory may still not be had (a
// damaged archive naming gigabytes, a machine short of memory), and then the
// read fails through its own error path: the bytes are taken without
// throwing, so no claim ends the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

class ClaimedBytes {
 public:
  // n zeroed bytes in place of the ones held; false, holding none, when they
  // cannot be had.
  bool Take(size_t n);
  void Clear();
  uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> bytes_;
  size_t size_ = 0;
};
