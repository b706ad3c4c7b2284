/*
 * Implements the loose-file stream over a C FILE handle, a shared tally of opens refused for lack
 * of system resources, and the seek arithmetic for streams that track their own position. Open
 * records the size and rewinds; reads, writes and seeks then keep position_ beside the handle
 * until Close resets everything.
 */
#include "fs/stream.h"

#include <atomic>
#include <cerrno>

#include "platform/paths.h"

namespace {

std::atomic<unsigned> gRefusals{0};
std::atomic<int> gLastRefusal{0};

}  // namespace

DiskOpenRefusals DiskOpenRefusalsSoFar() { return DiskOpenRefusals{gRefusals.load(), gLastRefusal.load()}; }

DiskStream::~DiskStream() { Close(); }

bool DiskStream::Open(const char* name, const char* mode) {
  Close();
  if (!name || !mode) return false;
  // Cleared first so that an error number left by an earlier call is not counted as a refusal of
  // this open.
  errno = 0;
  file_ = platform::PathOpen(name, mode);
  if (!file_) {
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) {
      gLastRefusal = errno;
      gRefusals += 1;
    }
    return false;
  }
  if (std::fseek(file_, 0, SEEK_END) == 0) size_ = std::ftell(file_);
  // A failed ftell gives -1, which would otherwise stand as the size; it becomes 0.
  if (size_ < 0) size_ = 0;
  std::fseek(file_, 0, SEEK_SET);
  position_ = 0;
  return true;
}

void DiskStream::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  size_ = 0;
  position_ = 0;
}

size_t DiskStream::Read(void* buffer, size_t itemSize, size_t count) {
  if (!file_ || !buffer || itemSize == 0) return 0;
  size_t items = std::fread(buffer, itemSize, count, file_);
  position_ += static_cast<long>(items * itemSize);
  return items;
}

size_t DiskStream::Write(const void* buffer, size_t itemSize, size_t count) {
  if (!file_ || !buffer || itemSize == 0) return 0;
  size_t items = std::fwrite(buffer, itemSize, count, file_);
  position_ += static_cast<long>(items * itemSize);
  return items;
}

int DiskStream::Seek(long offset, int whence) {
  if (!file_) return -1;
  int origin = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
  if (origin < 0) return -1;
  int result = std::fseek(file_, offset, origin);
  long now = std::ftell(file_);
  if (now >= 0) position_ = now;
  return result == 0 ? 0 : -1;
}

long StreamSeekTarget(long offset, int whence, long position, long size) {
  long base = whence == 0 ? 0 : whence == 1 ? position : whence == 2 ? size : -1;
  // Comparing before adding keeps the sum from overflowing. With position 40 and size 100, whence
  // 1 accepts offsets -40 to 60; 61 gives -1.
  if (base < 0 || offset < -base || offset > size - base) return -1;
  return base + offset;
}
