/*
 * Loads a whole file into one byte vector under a size cap, then checks counts and index numbers
 * taken from such bytes. A loader reads first and runs the checks on the result before it follows
 * any number. Each check stops at the first failure and changes no data.
 */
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
  // Sized for the claimed length, then cut to what arrived: a short read still returns true and
  // shows up as too few bytes in CollisionFileHolds.
  out->resize(want);
  size_t got = want ? FileRead(out->data(), 1, want, stream) : 0;
  out->resize(got);
  if (size < 0) {
    uint8_t piece[4096];
    size_t n;
    while ((n = FileRead(piece, 1, sizeof piece, stream)) > 0) {
      // Tested before the piece is added, so out does not grow past the cap.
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

bool CollisionFileHolds(const std::vector<uint8_t>& bytes, uint64_t need, const char* name) {
  if (bytes.size() >= need) return true;
  platform::DebugPrintf("%s: %zu bytes where its counts need %llu\n", name, bytes.size(),
                        static_cast<unsigned long long>(need));
  return false;
}

bool CollisionCellStartsValid(const uint16_t* starts, size_t count, const std::vector<uint16_t>& index,
                              const char* name) {
  for (size_t i = 0; i < count; ++i)
    if (starts[i] >= index.size()) {
      platform::DebugPrintf("%s: cell names index entry %u of %zu\n", name, starts[i], index.size());
      return false;
    }
  return true;
}

bool CollisionRunsValid(const std::vector<uint16_t>& index, uint32_t maxNumber, const char* what, const char* name) {
  for (uint16_t k : index)
    if (k > maxNumber) {
      platform::DebugPrintf("%s: index names %s %u of %u\n", name, what, k, maxNumber);
      return false;
    }
  // With this 0 a scan from any valid start stops inside the array: in {0, 5, 7, 0} start 1 reads
  // 5 and 7 and ends at entry 3. An empty index passes.
  if (!index.empty() && index.back() != 0) {
    platform::DebugPrintf("%s: last run of the index is not ended\n", name);
    return false;
  }
  return true;
}
