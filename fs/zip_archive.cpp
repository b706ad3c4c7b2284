/*
 * Reads zip files in one forward pass and serves their entries as streams. Opening an archive
 * walks the local headers, the central directory and the end record, and cross-checks them before
 * a name can be looked up. Lookups yield pointers into the reader's directory, so a stream holds a
 * shared pointer to the reader beside its entry pointer. Reads then go through the reader, which
 * fetches stored bytes or inflates the whole entry and compares the CRC-32. The verdict on a
 * stored entry is kept in the entry itself and so is shared by the streams on it.
 */
#include "fs/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <new>

#include "fs/little_endian.h"
#include "platform/debug_output.h"
#include "platform/paths.h"

namespace {

constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
// The CRC-32 and two sizes take 12 bytes, and the signature before them 4; the walk counts all 16
// when the flag is set.
constexpr size_t kDataDescriptorSize = 16;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
// DEFLATE makes at most 258 bytes from two bits: an entry claiming more per
// compressed byte is damaged.
constexpr uint64_t kDeflateMaxExpansion = 1032;
constexpr size_t kChunk = 64 * 1024;

// Builds the key for both filling and searching byName_, so the two sides fold names alike:
// "Maps\Town.DAT" and "maps/town.dat" give the same key.
std::string LookupKey(const char* name) {
  std::string key;
  for (const char* c = name; *c; ++c)
    key += *c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return key;
}

// The fields a local header and a central entry share, in the same order:
// version needed, flags, method, time, date, CRC-32, compressed and
// uncompressed sizes, name and extra lengths.
template <typename Record>
void ReadCommonFields(Record& out, const uint8_t* p) {
  out.versionNeeded = GetLe16(p);
  out.flags = GetLe16(p + 2);
  out.method = GetLe16(p + 4);
  out.time = GetLe16(p + 6);
  out.date = GetLe16(p + 8);
  out.crc32 = GetLe32(p + 10);
  out.compressedSize = GetLe32(p + 14);
  out.uncompressedSize = GetLe32(p + 18);
  out.nameLength = GetLe16(p + 22);
  out.extraLength = GetLe16(p + 24);
}

// The mount fails with a line saying why.
bool Fail(const std::string& path, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Returns false in every case, so a check can report and leave in one return statement. Text
// beyond 511 characters is cut off.
bool Fail(const std::string& path, const char* format, ...) {
  char why[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(why, sizeof why, format, args);
  va_end(args);
  platform::DebugPrintf("Zip archive %s: %s\n", path.c_str(), why);
  return false;
}

}  // namespace

ZipReader::~ZipReader() {
  if (file_) std::fclose(file_);
}

bool ZipReader::Open(const char* path) {
  path_ = path;
  file_ = platform::PathOpen(path, "rb");
  if (!file_) {
    platform::DebugPrintf("Zip archive %s: cannot be opened\n", path);
    return false;
  }
  directory_.loaded = ReadDirectory();
  if (!directory_.loaded) {
    // A fault may come after some entries were already stored. Dropping the directory and the name
    // index together leaves no index pointing into an emptied list.
    directory_ = ZipDirectory();
    byName_.clear();
  }
  return directory_.loaded;
}

// Walks the file with one offset, at, which moves only after the record it steps over was found to
// fit. So at never exceeds fileSize_, and the differences fileSize_ - at below cannot wrap. Faults
// return at once; Open clears what was gathered by then.
bool ZipReader::ReadDirectory() {
  if (std::fseek(file_, 0, SEEK_END) != 0) return Fail(path_, "cannot be read");
  long end = std::ftell(file_);
  if (end < 0) return Fail(path_, "cannot be read");
  fileSize_ = static_cast<uint64_t>(end);

  uint64_t at = 0;
  // Sized for the longest of the three fixed records (46 bytes against 30 and 22), so it serves
  // them all.
  uint8_t record[kCentralHeaderSize];
  auto signatureAt = [&](uint32_t& signature) {
    if (fileSize_ - at < 4 || !ArchiveReadAt(file_, at, record, 4)) return false;
    signature = GetLe32(record);
    return true;
  };

  // 1. Local headers with their data, from the first byte on.
  std::unordered_map<uint64_t, ZipLocalHeader> locals;
  uint32_t signature = 0;
  while (true) {
    if (!signatureAt(signature)) return Fail(path_, "ends before its end record");
    // The signature that ends this loop is kept, as it decides whether the central loop runs at
    // all. An archive without entries goes straight on to the end record.
    if (signature != kZipLocalSignature) break;
    if (fileSize_ - at < kLocalHeaderSize || !ArchiveReadAt(file_, at, record, kLocalHeaderSize))
      return Fail(path_, "local header at %llu runs past the end of the file",
                  static_cast<unsigned long long>(at));
    ZipLocalHeader local;
    local.offset = static_cast<int64_t>(at);
    local.signature = signature;
    ReadCommonFields(local, record + 4);
    local.dataStart = at + kLocalHeaderSize + local.nameLength + local.extraLength;
    // The distance to the next header, summed in 64 bits since the compressed size alone can fill
    // 32. A name of 8 bytes, no extra field and 100 bytes of data give 30 + 8 + 100 = 138, or 154
    // with a data descriptor.
    uint64_t skip = kLocalHeaderSize + uint64_t{local.nameLength} + local.extraLength +
                    local.compressedSize +
                    (local.flags & kFlagDataDescriptor ? kDataDescriptorSize : 0);
    if (skip > fileSize_ - at)
      return Fail(path_, "entry data at %llu runs past the end of the file",
                  static_cast<unsigned long long>(at));
    // Keyed by file offset, which is how a central entry refers to its local header.
    locals.emplace(at, local);
    at += skip;
  }

  // 2. The central directory right behind them.
  uint64_t centralStart = at;
  while (signature == kZipCentralSignature) {
    if (fileSize_ - at < kCentralHeaderSize ||
        !ArchiveReadAt(file_, at, record, kCentralHeaderSize))
      return Fail(path_, "central entry at %llu runs past the end of the file",
                  static_cast<unsigned long long>(at));
    ZipCentralEntry entry;
    entry.signature = signature;
    entry.versionMadeBy = GetLe16(record + 4);
    ReadCommonFields(entry, record + 6);
    entry.commentLength = GetLe16(record + 32);
    entry.diskNumberStart = GetLe16(record + 34);
    entry.internalAttributes = GetLe16(record + 36);
    entry.externalAttributes = GetLe32(record + 38);
    entry.localHeaderOffset = GetLe32(record + 42);
    // The three variable parts lie back to back behind the fixed record, so they are checked and
    // read as one piece and then split.
    uint64_t tail = uint64_t{entry.nameLength} + entry.extraLength + entry.commentLength;
    if (tail > fileSize_ - at - kCentralHeaderSize)
      return Fail(path_, "central entry at %llu runs past the end of the file",
                  static_cast<unsigned long long>(at));
    std::string bytes(tail, '\0');
    if (tail && !ArchiveReadAt(file_, at + kCentralHeaderSize, bytes.data(), tail))
      return Fail(path_, "central entry at %llu cannot be read",
                  static_cast<unsigned long long>(at));
    entry.name = bytes.substr(0, entry.nameLength);
    // Cuts the name at its first zero byte, so the stored name equals what the C-string lookups
    // and messages see. The split below goes by nameLength and is not affected.
    entry.name.resize(std::strlen(entry.name.c_str()));
    entry.extra = bytes.substr(entry.nameLength, entry.extraLength);
    entry.comment = bytes.substr(entry.nameLength + entry.extraLength);
    const char* name = entry.name.c_str();

    // Only an offset the first pass stopped at is accepted, so a central entry cannot point into
    // the middle of other data.
    auto local = locals.find(entry.localHeaderOffset);
    if (local == locals.end()) return Fail(path_, "entry %s has no local header", name);
    entry.local = local->second;
    // The walk checked the local header's compressed size, while reads use the central entry's,
    // which may differ. With the directory at 1000 and data from 940, at most 60 bytes are
    // accepted. The difference cannot wrap, because each local header's data start was found to
    // lie at or before the directory.
    if (entry.compressedSize > centralStart - entry.local.dataStart)
      return Fail(path_, "entry %s: data runs into the central directory", name);
    if (entry.method == kZipStored && entry.compressedSize != entry.uncompressedSize)
      return Fail(path_, "entry %s: stored sizes differ", name);
    // The product is taken in 64 bits. An entry of 10 compressed bytes may claim at most 10320; a
    // larger claim fails the mount before a reader sizes a buffer by it.
    if (entry.method == kZipDeflated &&
        entry.uncompressedSize > entry.compressedSize * kDeflateMaxExpansion)
      return Fail(path_, "entry %s: uncompressed size is impossible", name);

    if (entry.externalAttributes & kZipFolderAttribute) {
      directory_.folders.push_back(std::move(entry));
    } else {
      // Must come before the move below, because name points into entry.name. The index is the
      // place the entry is about to take, and emplace leaves an existing key alone, so of two
      // files with the same key the first is found.
      byName_.emplace(LookupKey(name), directory_.files.size());
      directory_.files.push_back(std::move(entry));
    }
    at += kCentralHeaderSize + tail;
    // Reads the signature behind this entry for the loop condition; a different one ends the
    // directory.
    if (!signatureAt(signature)) return Fail(path_, "ends before its end record");
  }

  // 3. The end record must follow, whole.
  if (signature != kZipEndSignature)
    return Fail(path_, "no end record after the central directory");
  if (fileSize_ - at < kEndRecordSize || !ArchiveReadAt(file_, at, record, kEndRecordSize))
    return Fail(path_, "end record is short");
  directory_.endSignature = signature;
  directory_.diskNumber = GetLe16(record + 4);
  directory_.centralDisk = GetLe16(record + 6);
  directory_.entriesOnDisk = GetLe16(record + 8);
  directory_.totalEntries = GetLe16(record + 10);
  directory_.centralSize = GetLe32(record + 12);
  directory_.centralOffset = GetLe32(record + 16);
  directory_.commentLength = GetLe16(record + 20);
  if (directory_.commentLength > fileSize_ - at - kEndRecordSize)
    return Fail(path_, "end record is short");
  directory_.comment.assign(directory_.commentLength, '\0');
  if (directory_.commentLength &&
      !ArchiveReadAt(file_, at + kEndRecordSize, directory_.comment.data(),
                     directory_.commentLength))
    return Fail(path_, "end record is short");

  directory_.fileCount = static_cast<uint32_t>(directory_.files.size());
  directory_.folderCount = static_cast<uint32_t>(directory_.folders.size());
  uint64_t entries = uint64_t{directory_.fileCount} + directory_.folderCount;
  if (directory_.diskNumber != 0 || directory_.centralDisk != 0)
    return Fail(path_, "spans several disks");
  // Files and folders both count here. The record's counters have 16 bits, so a directory of more
  // than 65535 entries cannot match and fails.
  if (directory_.entriesOnDisk != entries || directory_.totalEntries != entries)
    return Fail(path_, "end record counts %u entries, the directory holds %llu",
                directory_.totalEntries, static_cast<unsigned long long>(entries));
  // The recorded place and length must equal what the walk itself found. Data put in front of the
  // archive without adjusting the offsets therefore fails the mount.
  if (directory_.centralOffset != centralStart || directory_.centralSize != at - centralStart)
    return Fail(path_, "end record does not match the central directory");
  return true;
}

const ZipCentralEntry* ZipReader::Find(const char* name) const {
  if (!name) return nullptr;
  auto found = byName_.find(LookupKey(name));
  // The pointer goes into directory_.files, which does not change once the directory is read, and
  // stays valid as long as the reader lives.
  return found == byName_.end() ? nullptr : &directory_.files[found->second];
}

bool ZipReader::ReadStored(const ZipCentralEntry& entry, uint64_t offset, void* buffer,
                           size_t size) {
  return ArchiveReadAt(file_, entry.local.dataStart + offset, buffer, size);
}

// Reads in chunks of 64 KiB, so the memory needed does not grow with the entry. The verdict is
// final for this reader: a read error also counts as bad, and later calls return false without
// touching the file.
bool ZipReader::CheckStored(const ZipCentralEntry& entry) {
  if (entry.stored == ZipCentralEntry::Check::kNotYet) {
    std::vector<uint8_t> chunk(kChunk);
    uLong crc = crc32(0L, Z_NULL, 0);
    bool ok = true;
    for (uint64_t done = 0; ok && done < entry.uncompressedSize;) {
      size_t take = static_cast<size_t>(std::min<uint64_t>(kChunk, entry.uncompressedSize - done));
      ok = ReadStored(entry, done, chunk.data(), take);
      crc = crc32_z(crc, chunk.data(), take);
      done += take;
    }
    entry.stored =
        ok && crc == entry.crc32 ? ZipCentralEntry::Check::kGood : ZipCentralEntry::Check::kBad;
    if (entry.stored == ZipCentralEntry::Check::kBad)
      platform::DebugPrintf("Zip archive %s: entry %s fails its CRC-32 check\n", path_.c_str(),
                            entry.name.c_str());
  }
  return entry.stored == ZipCentralEntry::Check::kGood;
}

bool ZipReader::Inflate(const ZipCentralEntry& entry, uint8_t* buffer) { return InflateInto(entry, buffer, nullptr); }

// Clears first because InflateInto takes the vector's size as the number of bytes made so far. On
// failure the memory is given back too, and the empty vector tells the stream that it holds no
// copy.
bool ZipReader::InflateKept(const ZipCentralEntry& entry, std::vector<uint8_t>* kept) {
  kept->clear();
  if (InflateInto(entry, nullptr, kept)) return true;
  kept->clear();
  kept->shrink_to_fit();
  return false;
}

// Does the work for both forms. Exactly one of buffer and grown is set: buffer must hold the whole
// uncompressed size, while grown starts empty and is enlarged on the way.
bool ZipReader::InflateInto(const ZipCentralEntry& entry, uint8_t* buffer, std::vector<uint8_t>* grown) {
  z_stream zs{};
  // Negative window bits select raw DEFLATE, as zip entries carry no zlib header or checksum. That
  // is why the CRC-32 is compared separately below.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
  std::vector<uint8_t> chunk(kChunk);
  uint64_t left = entry.compressedSize;
  uint64_t fed = 0;
  const uint64_t size = entry.uncompressedSize;
  zs.next_out = buffer;
  // Limits the output to the claimed size, so data that would make more cannot run past the
  // buffer. The growing form starts with no room, which makes the first pass of the loop allocate.
  zs.avail_out = buffer ? entry.uncompressedSize : 0;
  int result = Z_OK;
  bool readFailed = false, outOfMemory = false;
  while (result == Z_OK) {
    // A growing copy takes room as the output needs it, twice what it holds
    // each time, never more than the entry's size.
    if (grown && zs.avail_out == 0 && grown->size() < size) {
      const uint64_t made = grown->size();
      try {
        // An entry of 200000 bytes grows to 65536, then 131072, then 200000, each step only after
        // the room before it was filled.
        grown->resize(static_cast<size_t>(std::min<uint64_t>(size, std::max<uint64_t>(kChunk, 2 * made))));
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
        break;
      }
      // The resize may have moved the bytes, so the output pointer is set anew, just behind what
      // is already made.
      zs.next_out = grown->data() + made;
      zs.avail_out = static_cast<uInt>(grown->size() - made);
    }
    if (zs.avail_in == 0 && left > 0) {
      size_t take = static_cast<size_t>(std::min<uint64_t>(kChunk, left));
      if (!ArchiveReadAt(file_, entry.local.dataStart + fed, chunk.data(), take)) {
        readFailed = true;
        break;
      }
      fed += take;
      left -= take;
      zs.next_in = chunk.data();
      zs.avail_in = static_cast<uInt>(take);
    }
    // Input and room were topped up above, so a call that can do nothing means that the data ran
    // out or the full size is reached. zlib then returns Z_BUF_ERROR, which ends the loop instead
    // of spinning.
    result = inflate(&zs, Z_NO_FLUSH);
  }
  uLong made = zs.total_out;
  inflateEnd(&zs);
  const uint8_t* out = buffer ? buffer : grown->data();
  const char* why = nullptr;
  // The order matters: a failed read or allocation also leaves the stream unfinished and would
  // otherwise be reported as a wrong size. The CRC-32 comes last, when made is known to equal the
  // entry's size.
  if (readFailed) {
    why = "cannot be read";
  } else if (outOfMemory) {
    why = "is too large to be held in memory";
  } else if (result != Z_STREAM_END || made != entry.uncompressedSize) {
    why = "does not inflate to its size";
  } else if (crc32_z(crc32(0L, Z_NULL, 0), out, made) != entry.crc32) {
    why = "fails its CRC-32 check";
  }
  if (why) {
    platform::DebugPrintf("Zip archive %s: entry %s %s\n", path_.c_str(), entry.name.c_str(), why);
    return false;
  }
  return true;
}

bool ZipArchive::Open(const char* path, const char* prefix) {
  // Each open makes a new reader, so streams on an earlier one keep theirs. After a failure
  // reader_ is empty and Find returns null.
  reader_ = std::make_shared<ZipReader>();
  if (!reader_->Open(path)) {
    reader_.reset();
    return false;
  }
  prefix_ = prefix ? prefix : "";
  return true;
}

const ZipCentralEntry* ZipArchive::Find(const char* name) const {
  if (!reader_ || !name || !ArchivePrefixMatches(name, prefix_.c_str())) return nullptr;
  return reader_->Find(name + prefix_.size());
}

bool ZipEntryStream::OpenEntry(const char* name) {
  auto [archive, entry] = FindMounted<ZipArchive>(ZipMountList(), name);
  // Tests entry first, so neither pointer is followed when no mounted archive has the name.
  return entry && OpenEntry(*archive, *entry);
}

bool ZipEntryStream::OpenEntry(const ZipArchive& archive, const ZipCentralEntry& entry) {
  Close();
  if (!archive.reader()) return false;
  // Sharing the reader keeps the directory that entry_ points into alive, so the entry must come
  // from this same archive.
  reader_ = archive.reader();
  entry_ = &entry;
  return true;
}

void ZipEntryStream::Close() {
  kept_.clear();
  kept_.shrink_to_fit();
  entry_ = nullptr;
  reader_.reset();
  position_ = 0;
}

// Needs reader_ and entry_ set, since it names both in the message. The 0 it returns is the
// caller's count of items read.
size_t ZipEntryStream::Failed(const char* why) {
  platform::DebugPrintf("Zip archive %s: entry %s %s\n", reader_->path().c_str(),
                        entry_->name.c_str(), why);
  return 0;
}

// Works out the byte count, fetches the bytes by the entry's method, and moves the position only
// once they are delivered; a failed read leaves it where it was.
size_t ZipEntryStream::Read(void* buffer, size_t itemSize, size_t count) {
  if (!entry_ || !buffer || itemSize == 0) return 0;
  const uint64_t size = entry_->uncompressedSize;
  if (static_cast<uint64_t>(position_) >= size) return 0;
  uint64_t left = size - static_cast<uint64_t>(position_);
  // Dividing instead of multiplying avoids overflow with a huge count. With 10 bytes left, items
  // of 4 and a count of 3, 3 > 2 makes n 10: all ten bytes are copied and the position reaches the
  // end, but 2 whole items are returned.
  size_t n = static_cast<size_t>(count > left / itemSize ? left : itemSize * count);
  if (n == 0) return 0;
  bool whole = position_ == 0 && n == size;
  auto* out = static_cast<uint8_t*>(buffer);

  if (entry_->method == kZipStored) {
    if (whole && entry_->stored == ZipCentralEntry::Check::kNotYet) {
      // The whole entry in one read: its CRC-32 is checked on the caller's copy.
      if (!reader_->ReadStored(*entry_, 0, out, n)) return Failed("cannot be read");
      bool good = crc32_z(crc32(0L, Z_NULL, 0), out, n) == entry_->crc32;
      entry_->stored = good ? ZipCentralEntry::Check::kGood : ZipCentralEntry::Check::kBad;
      if (!good) return Failed("fails its CRC-32 check");
    } else {
      // A partial read cannot prove the CRC-32 by itself, so the whole entry is checked first.
      // Once a verdict exists, whole reads come this way too and skip the second pass.
      if (!reader_->CheckStored(*entry_)) return 0;
      if (!reader_->ReadStored(*entry_, static_cast<uint64_t>(position_), out, n))
        return Failed("cannot be read");
    }
  } else if (entry_->method == kZipDeflated) {
    if (kept_.empty() && whole) {
      // The whole entry in one read inflates straight into the caller's buffer.
      if (!reader_->Inflate(*entry_, out)) return 0;
    } else {
      // The first partial read inflates the entry from its start; later reads, also after a seek
      // backwards, copy from kept_ without inflating again.
      if (kept_.empty() && !reader_->InflateKept(*entry_, &kept_)) return 0;
      std::memcpy(out, kept_.data() + position_, n);
    }
  } else {
    return Failed("uses a compression method that is not read");
  }
  position_ += static_cast<long>(n);
  return n / itemSize;
}

int ZipEntryStream::Seek(long offset, int whence) {
  if (!entry_) return -1;
  // Allows a target from 0 to the size, the end included, where the next read returns 0.
  long target = StreamSeekTarget(offset, whence, position_, Size());
  if (target < 0) return -1;
  // The data is read (and a deflated entry inflated) by the next read.
  position_ = target;
  return 0;
}
