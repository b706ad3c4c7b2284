// Zip archives: the game archive "Data\Tyrovast.qzz" is a standard zip file.
//
// The directory is read from the start of the file, in order: the local
// headers with their data, the central directory, then the end record. So
// an archive is readable when its local headers carry the sizes and follow
// each other from the first byte, with the central directory and the end
// record right behind them (what `zip` and the data builder write).
// Stored (0) and deflated (8) entries are read; every entry's CRC-32 and a
// deflated entry's inflate result are checked, and a failed check is a
// failed read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fs/archive.h"
#include "fs/stream.h"

constexpr uint32_t kZipLocalSignature = 0x04034B50;
constexpr uint32_t kZipCentralSignature = 0x02014B50;
constexpr uint32_t kZipEndSignature = 0x06054B50;
constexpr uint16_t kZipStored = 0;
constexpr uint16_t kZipDeflated = 8;
// External attribute bit of a folder entry.
constexpr uint32_t kZipFolderAttribute = 0x10;

struct ZipLocalHeader {
  int64_t offset = -1;
  uint32_t signature = 0;
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  // Where the entry's data begins: offset + 30 + name and extra lengths.
  uint64_t dataStart = 0;
};

struct ZipCentralEntry {
  uint32_t signature = 0;
  uint16_t versionMadeBy = 0;
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  uint16_t commentLength = 0;
  uint16_t diskNumberStart = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;
  std::string name;
  std::string extra;
  std::string comment;
  ZipLocalHeader local;
  // Whether a stored entry's bytes were found to match its CRC-32 (checked
  // once per mount, on the first read that needs it).
  enum class Check { kNotYet, kGood, kBad };
  mutable Check stored = Check::kNotYet;
};

struct ZipDirectory {
  bool loaded = false;
  uint32_t fileCount = 0;
  uint32_t folderCount = 0;
  uint32_t endSignature = 0;
  uint16_t diskNumber = 0;
  uint16_t centralDisk = 0;
  uint16_t entriesOnDisk = 0;
  uint16_t totalEntries = 0;
  uint32_t centralSize = 0;
  uint32_t centralOffset = 0;
  uint16_t commentLength = 0;
  std::string comment;
  std::vector<ZipCentralEntry> files;
  std::vector<ZipCentralEntry> folders;
};

// An open zip file and its directory, shared by the archive and the streams
// on its entries (a stream left open across an unmount still reads safely).
class ZipReader {
 public:
  ~ZipReader();
  // Opens the file and reads its directory; every count, size and offset is
  // checked against the file, and any fault fails with a line on the
  // debugger output.
  bool Open(const char* path);
  // The file entry named name (already stripped of the archive prefix; '\'
  // counts as '/', case does not count); folder entries are never found.
  const ZipCentralEntry* Find(const char* name) const;

  // Reads size bytes of an entry's stored data from offset within it.
  bool ReadStored(const ZipCentralEntry& entry, uint64_t offset, void* buffer, size_t size);
  // Inflates the whole entry into buffer (its uncompressed size) and checks
  // the inflate result, the size and the CRC-32.
  bool Inflate(const ZipCentralEntry& entry, uint8_t* buffer);
  // The same into a copy that grows with the bytes the inflate makes, up to
  // the uncompressed size: an entry that claims more than its data makes
  // never takes its claim in memory. False, with the copy empty, when a check
  // fails or the memory for the copy cannot be had.
  bool InflateKept(const ZipCentralEntry& entry, std::vector<uint8_t>* kept);
  // Checks a stored entry's CRC-32, reading it through once per mount.
  bool CheckStored(const ZipCentralEntry& entry);

  const std::string& path() const { return path_; }
  const ZipDirectory& directory() const { return directory_; }

 private:
  bool ReadDirectory();
  bool InflateInto(const ZipCentralEntry& entry, uint8_t* buffer, std::vector<uint8_t>* grown);

  std::string path_;
  FILE* file_ = nullptr;
  uint64_t fileSize_ = 0;
  ZipDirectory directory_;
  // Lower-case names with '/' of the file entries, to their first index.
  std::unordered_map<std::string, size_t> byName_;
};

class ZipArchive : public Archive {
 public:
  bool Open(const char* path, const char* prefix);
  // The entry the name refers to: the name must begin with the prefix (any
  // case), and the rest is looked up in the reader.
  const ZipCentralEntry* Find(const char* name) const;
  const std::shared_ptr<ZipReader>& reader() const { return reader_; }

 private:
  std::string prefix_;
  std::shared_ptr<ZipReader> reader_;
};

// A stream on one zip entry. Each stream keeps its own read state: its
// position and, for a deflated entry read in pieces, its own inflated copy,
// made at most once per opening.
class ZipEntryStream : public Stream {
 public:
  // Finds the name in the mounted zip archives, newest first.
  bool OpenEntry(const char* name);
  bool OpenEntry(const ZipArchive& archive, const ZipCentralEntry& entry);
  void Close() override;
  long Size() override { return entry_ ? static_cast<long>(entry_->uncompressedSize) : 0; }
  size_t Read(void* buffer, size_t itemSize, size_t count) override;
  int Seek(long offset, int whence) override;
  long Tell() override { return position_; }
  bool Eof() override { return !entry_ || position_ >= Size(); }

 private:
  size_t Failed(const char* why);

  std::shared_ptr<ZipReader> reader_;
  const ZipCentralEntry* entry_ = nullptr;
  long position_ = 0;
  // A deflated entry's bytes once a piece of it was read; empty until then.
  std::vector<uint8_t> kept_;
};
