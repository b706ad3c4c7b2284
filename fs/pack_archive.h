// Pack archives: the file layer's own archive format, whose entries are
// stored or compressed with the LZ block coder.
//
// File layout (little-endian): entry data from the start of the file; the
// directory of N records; then u32 directory size D and u32 entry count N
// as the last 8 bytes. A record: u32 data offset, u32 size (uncompressed),
// u16 flags (bit 0: LZ), u16 name length L, L bytes of name. An LZ entry is
// a run of blocks, each u32 uncompressed size U, u32 compressed size K and K
// bytes of LZ data, until the U add up to the entry's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fs/archive.h"
#include "fs/claimed_bytes.h"
#include "fs/stream.h"

// Flag bit of a pack entry whose data is LZ blocks.
constexpr uint16_t kPackEntryLz = 0x0001;

// Decodes one LZ block. 0 when exactly the whole source was used and exactly
// destinationLength bytes were made; -1 otherwise, and -1 for any copy that
// would reach before the start or past the end of the destination or any
// literal run past either end.
int PackBlockDecode(const uint8_t* source, size_t sourceLength, uint8_t* destination,
                    size_t destinationLength);

// The open archive file, shared by the archive and the streams on it, so a
// stream left open across an unmount still reads safely.
struct PackFile {
  ~PackFile();
  std::string path;
  FILE* file = nullptr;
  uint64_t size = 0;
};

struct PackEntry {
  uint32_t offset = 0;
  uint32_t size = 0;
  uint16_t flags = 0;
  std::string name;
};

class PackArchive : public Archive {
 public:
  // Opens the archive and reads its directory; every count, size and offset
  // is checked against the file, and any fault fails the open with a line on
  // the debugger output.
  bool Open(const char* path, const char* prefix);
  // The entry the name refers to: the name must begin with the prefix (any
  // case); the rest is compared without case with the entry names in table
  // order. '\' and '/' are different characters here.
  const PackEntry* Find(const char* name) const;

  const std::shared_ptr<PackFile>& file() const { return file_; }
  const std::vector<PackEntry>& entries() const { return entries_; }

 private:
  std::shared_ptr<PackFile> file_;
  std::vector<PackEntry> entries_;
  std::string prefix_;
};

class PackEntryStream : public Stream {
 public:
  // Finds the name in the mounted pack archives, newest first.
  bool OpenEntry(const char* name);
  // Opens one entry of one archive.
  bool OpenEntry(const PackArchive& archive, const PackEntry& entry);
  void Close() override;
  long Size() override { return open_ ? static_cast<long>(entry_.size) : 0; }
  size_t Read(void* buffer, size_t itemSize, size_t count) override;
  int Seek(long offset, int whence) override;
  long Tell() override { return position_; }
  bool Eof() override { return !open_ || position_ >= static_cast<long>(entry_.size); }

 private:
  bool NextBlock();

  std::shared_ptr<PackFile> file_;
  PackEntry entry_;
  bool open_ = false;
  long position_ = 0;
  // LZ entries: the decoded block that holds bytes blockStart_.. of the
  // entry, and where the next block's header lies in the file.
  ClaimedBytes block_;
  long blockStart_ = 0;
  uint64_t nextBlockOffset_ = 0;
};
