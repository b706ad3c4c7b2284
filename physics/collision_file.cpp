#include "physics/collision_file.h"

#include "fs/file_api.h"
#include "platform/debug_output.h"

namespace {

constexpr long kMaxCollisionFileBytes = 64L << 20;

}  // namespace

bool ReadCollisionFile(const char* name, std::vector<uint8_t>* out) {
  out->clear();
  Stream* stream = FileOpen(name);
  if (!stream) return false;
  long size = stream->Size();
  if (size > kMaxCollisionFileBytes) {
    platform::DebugPrintf("%s is %ld bytes: too large for collision data\n", name, size);
    FileClose(stream);
    return false;
  }
  // A stream of unknown size is read in pieces up to the same limit.
  size_t want = size >= 0 ? static_cast<size_t>(size) : 0;
  out->resize(want);
  size_t got = want ? FileRead(out->data(), 1, want, stream) : 0;
  out->resize(got);
  if (size < 0) {
    uint8_t piece[4096];
    size_t n;
    while ((n = FileRead(piece, 1, sizeof piece, stream)) > 0) {
      if (out->size() + n > static_cast<size_t>(kMaxCollisionFileBytes)) {
        platform::DebugPrintf("%s is too large for collision data\n", name);
        FileClose(stream);
        out->clear();
        return false;
      }
      out->insert(out->end(), piece, piece + n);
    }
  }
  FileClose(stream);
  return true;
}
