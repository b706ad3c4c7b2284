#include "fs/claimed_bytes.h"

bool ClaimedBytes::Take(size_t n) {
  Clear();
  // Zeroed pages of a large claim are the system's own, touched only as
  // they are written.
  bytes_.reset(static_cast<uint8_t*>(std::calloc(n ? n : 1, 1)));
  if (!bytes_) return false;
  size_ = n;
  return true;
}

void ClaimedBytes::Clear() {
  bytes_.reset();
  size_ = 0;
}
