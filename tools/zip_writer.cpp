/*
 * Collects files and folders as entries already in their archived form, then lays out the whole
 * archive in memory. AddFile checksums and compresses at once; Finish puts headers around the kept
 * bytes, writing the local part first, then a central directory that points back to it, then the
 * end record. Sizes and offsets are 32-bit and the entry count 16-bit, so an archive has to stay
 * within those limits.
 */
#include "tools/zip_writer.h"

#include <zlib.h>

#include <cstdio>

#include "fs/little_endian.h"
#include "fs/zip_archive.h"

namespace tools {
namespace {

// 1 January 1998, midnight, in the DOS form zip keeps.
constexpr uint16_t kDosTime = 0;
// Years since 1980 from bit 9, the month from bit 5, then the day: 0x2421.
constexpr uint16_t kDosDate = ((1998 - 1980) << 9) | (1 << 5) | 1;
constexpr uint16_t kVersion = 20;

}  // namespace

std::string DeflateRaw(const std::string& data, int level) {
  z_stream zs{};
  // Negative window bits make zlib leave out its header and checksum; the zip entry carries its
  // own CRC-32.
  deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the settings above, so it comes after the init. With that much room a
  // single Z_FINISH call completes the stream.
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

bool WriteHostFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The close comes first so that it happens even after a short write; it can also report buffered
  // bytes that failed to reach the disk.
  return std::fclose(file) == 0 && ok;
}

void ZipWriter::AddFile(const std::string& name, const std::string& data, bool deflate,
                        int level) {
  Entry entry;
  entry.name = name;
  entry.method = deflate ? kZipDeflated : kZipStored;
  // Taken over the original bytes, not the deflated ones, as zip requires.
  entry.crc32 = static_cast<uint32_t>(
      crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()));
  entry.uncompressedSize = static_cast<uint32_t>(data.size());
  entry.data = deflate ? DeflateRaw(data, level) : data;
  entries_.push_back(std::move(entry));
}

void ZipWriter::AddFolder(const std::string& name) {
  Entry entry;
  entry.name = name.empty() || name.back() != '/' ? name + "/" : name;
  entry.method = kZipStored;
  entry.crc32 = 0;
  entry.externalAttributes = kZipFolderAttribute;
  entries_.push_back(std::move(entry));
}

// The fields a local header and a central entry share, from the version
// needed to the extra length (no flags: the sizes are in the local header).
void ZipWriter::PutCommonFields(std::string& out, const Entry& entry) {
  PutLe16(out, kVersion);
  PutLe16(out, 0);
  PutLe16(out, entry.method);
  PutLe16(out, kDosTime);
  PutLe16(out, kDosDate);
  PutLe32(out, entry.crc32);
  PutLe32(out, static_cast<uint32_t>(entry.data.size()));
  PutLe32(out, entry.uncompressedSize);
  PutLe16(out, static_cast<uint16_t>(entry.name.size()));
  PutLe16(out, 0);  // extra length
}

std::string ZipWriter::Finish() const {
  std::string out;
  std::vector<uint32_t> offsets;
  for (const Entry& entry : entries_) {
    // Noted before the local header goes out. A stored 5-byte file named "a" takes 30 + 1 + 5
    // bytes, so the next entry starts at 36.
    offsets.push_back(static_cast<uint32_t>(out.size()));
    PutLe32(out, kZipLocalSignature);
    PutCommonFields(out, entry);
    out += entry.name;
    out += entry.data;
  }
  uint32_t centralOffset = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    PutLe32(out, kZipCentralSignature);
    PutLe16(out, kVersion);  // made by: MS-DOS, 2.0
    PutCommonFields(out, entry);
    PutLe16(out, 0);  // comment length
    PutLe16(out, 0);  // disk number start
    PutLe16(out, 0);  // internal attributes
    PutLe32(out, entry.externalAttributes);
    PutLe32(out, offsets[i]);
    out += entry.name;
  }
  // Measured before the end record is appended, which is not part of the directory.
  uint32_t centralSize = static_cast<uint32_t>(out.size()) - centralOffset;
  PutLe32(out, kZipEndSignature);
  PutLe16(out, 0);
  PutLe16(out, 0);
  PutLe16(out, static_cast<uint16_t>(entries_.size()));
  PutLe16(out, static_cast<uint16_t>(entries_.size()));
  PutLe32(out, centralSize);
  PutLe32(out, centralOffset);
  PutLe16(out, 0);  // comment length
  return out;
}

bool ZipWriter::WriteFile(const std::string& path) const { return WriteHostFile(path, Finish()); }

}  // namespace tools
