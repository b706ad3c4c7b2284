#include "fs/pack_archive.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "fs/little_endian.h"
#include "platform/debug_output.h"
#include "platform/paths.h"

namespace {

// One directory record without its name: offset, size, flags, name length.
constexpr size_t kPackRecordSize = 12;
constexpr size_t kPackTrailerSize = 8;
constexpr size_t kPackBlockHeaderSize = 8;
// The most bytes one compressed byte can stand for: a three-byte copy token
// makes at most 264 bytes. A block claiming more is damaged.
constexpr uint64_t kPackMaxExpansion = 88;

bool SameNameNoCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return a[i] == 0 && i == b.size();
}

// Copies length bytes from distance bytes back: units of four bytes first,
// each read whole before it is written, then the rest one by one.
void CopyBack(uint8_t* out, size_t distance, size_t length) {
  uint8_t* from = out - distance;
  for (size_t units = length / 4; units > 0; --units) {
    uint8_t unit[4];
    std::memcpy(unit, from, 4);
    std::memcpy(out, unit, 4);
    out += 4;
    from += 4;
  }
  for (size_t rest = length % 4; rest > 0; --rest) *out++ = *from++;
}

}  // namespace

int PackBlockDecode(const uint8_t* source, size_t sourceLength, uint8_t* destination,
                    size_t destinationLength) {
  if ((!source && sourceLength) || (!destination && destinationLength)) return -1;
  size_t in = 0;
  size_t out = 0;
  bool afterLiteral = false;
  // A copy may start no earlier than the first byte made, and a unit of a
  // copy from fewer than four bytes back reads ahead of the write position,
  // so the whole unit must lie inside the destination too.
  auto copy = [&](size_t distance, size_t length) {
    if (distance > out || length > destinationLength - out) return false;
    CopyBack(destination + out, distance, length);
    out += length;
    return true;
  };
  auto literal = [&](size_t length) {
    if (length > sourceLength - in || length > destinationLength - out) return false;
    std::memcpy(destination + out, source + in, length);
    in += length;
    out += length;
    return true;
  };
  while (in < sourceLength) {
    unsigned t = source[in++];
    if (t < 32 && afterLiteral) {
      // Short token: three bytes from close behind, then one literal byte.
      if (sourceLength - in < 2) return -1;
      size_t distance = ((static_cast<size_t>(source[in]) << 5) | t) + 1;
      ++in;
      if (!copy(distance, 3) || !literal(1)) return -1;
    } else if (t == 0) {
      if (in >= sourceLength) return -1;
      unsigned n = source[in++];
      size_t length = n < 248 ? n + 32 : n == 248 ? 280 : size_t{256} << (n - 248);
      if (!literal(length)) return -1;
      afterLiteral = n < 248;
    } else if (t < 32) {
      if (!literal(t)) return -1;
      afterLiteral = true;
    } else {
      if (in >= sourceLength) return -1;
      size_t distance = ((static_cast<size_t>(source[in++]) << 5) | (t & 31)) + 1;
      size_t length = (t >> 5) + 2;
      if (t >= 224) {
        if (in >= sourceLength) return -1;
        length = static_cast<size_t>(source[in++]) + 9;
      }
      if (!copy(distance, length)) return -1;
      afterLiteral = false;
    }
  }
  return out == destinationLength ? 0 : -1;
}

PackFile::~PackFile() {
  if (file) std::fclose(file);
}

bool PackArchive::Open(const char* path, const char* prefix) {
  auto fail = [&](const char* why) {
    platform::DebugPrintf("Pack archive %s: %s\n", path, why);
    file_.reset();
    entries_.clear();
    return false;
  };
  file_ = std::make_shared<PackFile>();
  file_->path = path;
  file_->file = platform::PathOpen(path, "rb");
  if (!file_->file) return fail("cannot be opened");
  FILE* file = file_->file;
  if (std::fseek(file, 0, SEEK_END) != 0) return fail("cannot be read");
  long end = std::ftell(file);
  if (end < static_cast<long>(kPackTrailerSize)) return fail("too short for its directory");
  file_->size = static_cast<uint64_t>(end);

  uint8_t trailer[kPackTrailerSize];
  if (!ArchiveReadAt(file, file_->size - kPackTrailerSize, trailer, sizeof trailer))
    return fail("cannot be read");
  uint32_t directorySize = GetLe32(trailer);
  uint32_t count = GetLe32(trailer + 4);
  if (directorySize > file_->size - kPackTrailerSize)
    return fail("directory size is larger than the file");
  if (count > directorySize / kPackRecordSize)
    return fail("entry count does not fit the directory");
  uint64_t directoryStart = file_->size - kPackTrailerSize - directorySize;
  ClaimedBytes directory;
  if (!directory.Take(directorySize)) return fail("directory is too large to be held in memory");
  if (directorySize && !ArchiveReadAt(file, directoryStart, directory.data(), directorySize))
    return fail("directory cannot be read");

  entries_.clear();
  try {
    // An entry's record in memory is a few times its bytes in the file.
    entries_.reserve(count);
  } catch (const std::bad_alloc&) {
    return fail("directory is too large to be held in memory");
  }
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (directorySize - at < kPackRecordSize) return fail("directory record runs past its end");
    PackEntry entry;
    const uint8_t* record = directory.data() + at;
    entry.offset = GetLe32(record);
    entry.size = GetLe32(record + 4);
    entry.flags = GetLe16(record + 8);
    uint16_t nameLength = GetLe16(record + 10);
    at += kPackRecordSize;
    if (directorySize - at < nameLength) return fail("entry name runs past the directory");
    // The name is kept as the terminated copy the game compares with.
    entry.name.assign(reinterpret_cast<const char*>(directory.data() + at), nameLength);
    entry.name.resize(std::strlen(entry.name.c_str()));
    at += nameLength;
    // The data must lie before the directory: all of a stored entry, and at
    // least the first block header of a non-empty LZ entry (its blocks are
    // checked as they are read).
    uint64_t need =
        entry.flags & kPackEntryLz ? (entry.size ? kPackBlockHeaderSize : 0) : entry.size;
    if (entry.offset > directoryStart || need > directoryStart - entry.offset)
      return fail("entry data lies outside the file");
    entries_.push_back(std::move(entry));
  }
  prefix_ = prefix ? prefix : "";
  return true;
}

const PackEntry* PackArchive::Find(const char* name) const {
  if (!name || !ArchivePrefixMatches(name, prefix_.c_str())) return nullptr;
  const char* rest = name + prefix_.size();
  for (const PackEntry& entry : entries_)
    if (SameNameNoCase(rest, entry.name)) return &entry;
  return nullptr;
}

bool PackEntryStream::OpenEntry(const char* name) {
  auto [archive, entry] = FindMounted<PackArchive>(PackMountList(), name);
  return entry && OpenEntry(*archive, *entry);
}

bool PackEntryStream::OpenEntry(const PackArchive& archive, const PackEntry& entry) {
  Close();
  if (!archive.file()) return false;
  file_ = archive.file();
  entry_ = entry;
  open_ = true;
  nextBlockOffset_ = entry.offset;
  return true;
}

void PackEntryStream::Close() {
  file_.reset();
  entry_ = PackEntry();
  open_ = false;
  position_ = 0;
  block_.Clear();
  blockStart_ = 0;
  nextBlockOffset_ = 0;
}

bool PackEntryStream::NextBlock() {
  auto fail = [&](const char* why) {
    platform::DebugPrintf("Pack archive %s: entry %s: %s\n", file_->path.c_str(),
                          entry_.name.c_str(), why);
    return false;
  };
  uint64_t made = static_cast<uint64_t>(blockStart_) + block_.size();
  uint8_t header[kPackBlockHeaderSize];
  if (nextBlockOffset_ > file_->size || file_->size - nextBlockOffset_ < sizeof header ||
      !ArchiveReadAt(file_->file, nextBlockOffset_, header, sizeof header))
    return fail("block header lies outside the file");
  uint32_t size = GetLe32(header);
  uint32_t packed = GetLe32(header + 4);
  uint64_t dataOffset = nextBlockOffset_ + sizeof header;
  if (packed > file_->size - dataOffset) return fail("block data lies outside the file");
  if (size == 0 || size > entry_.size - made || size > packed * kPackMaxExpansion)
    return fail("block size is wrong");
  // A block may claim up to 88 times its packed bytes: memory for it, or for
  // the packed bytes of a large file, may not be had.
  ClaimedBytes source;
  if (!source.Take(packed)) return fail("block is too large to be held in memory");
  if (packed && !ArchiveReadAt(file_->file, dataOffset, source.data(), packed))
    return fail("block cannot be read");
  // A zeroed block: copy units from close behind read ahead of what is made.
  ClaimedBytes decoded;
  if (!decoded.Take(size)) return fail("block is too large to be held in memory");
  if (PackBlockDecode(source.data(), packed, decoded.data(), size) != 0)
    return fail("block does not decode");
  blockStart_ = static_cast<long>(made);
  block_ = std::move(decoded);
  nextBlockOffset_ = dataOffset + packed;
  return true;
}

size_t PackEntryStream::Read(void* buffer, size_t itemSize, size_t count) {
  if (!open_ || !buffer || itemSize == 0 || position_ >= static_cast<long>(entry_.size)) return 0;
  uint64_t left = entry_.size - static_cast<uint64_t>(position_);
  uint64_t want = count > left / itemSize ? left : itemSize * count;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  if (!(entry_.flags & kPackEntryLz)) {
    if (std::fseek(file_->file, static_cast<long>(entry_.offset) + position_, SEEK_SET) == 0)
      done = std::fread(out, 1, want, file_->file);
  } else {
    while (done < want) {
      long blockEnd = blockStart_ + static_cast<long>(block_.size());
      if (position_ + static_cast<long>(done) < blockStart_) {
        // Behind the kept block: decode again from the first block.
        block_.Clear();
        blockStart_ = 0;
        nextBlockOffset_ = entry_.offset;
        continue;
      }
      if (position_ + static_cast<long>(done) >= blockEnd) {
        if (!NextBlock()) break;
        continue;
      }
      size_t from = static_cast<size_t>(position_ + static_cast<long>(done) - blockStart_);
      size_t take = static_cast<size_t>(std::min<uint64_t>(want - done, block_.size() - from));
      std::memcpy(out + done, block_.data() + from, take);
      done += take;
    }
  }
  position_ += static_cast<long>(done);
  return static_cast<size_t>(done / itemSize);
}

int PackEntryStream::Seek(long offset, int whence) {
  if (!open_) return -1;
  long target = StreamSeekTarget(offset, whence, position_, static_cast<long>(entry_.size));
  if (target < 0) return -1;
  // The next read decodes from the block that holds the target.
  position_ = target;
  return 0;
}
