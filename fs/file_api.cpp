/*
 * Puts one set of calls over disk files, pack entries and zip entries. Opening tries the three
 * stream kinds in turn and hands out the first that opens as a plain Stream, which the later calls
 * reach through that base type. The caller owns the stream and ends it with FileClose. Mounting
 * opens an archive completely before linking it into one of the two lists that opens and size
 * queries search.
 */
#include "fs/file_api.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "fs/pack_archive.h"
#include "fs/zip_archive.h"
#include "platform/debug_output.h"
#include "platform/paths.h"

Stream* FileOpen(const char* name) {
  if (!name) return nullptr;
  auto disk = std::make_unique<DiskStream>();
  if (disk->Open(name, "rb")) return disk.release();
  auto pack = std::make_unique<PackEntryStream>();
  if (pack->OpenEntry(name)) return pack.release();
  auto zip = std::make_unique<ZipEntryStream>();
  if (zip->OpenEntry(name)) return zip.release();
  return nullptr;
}

long FileSize(const char* name) {
  if (!name) return -1;
  long disk = platform::PathFileSize(name);
  if (disk >= 0) return disk;
  if (auto found = FindMounted<PackArchive>(PackMountList(), name); found.second)
    return static_cast<long>(found.second->size);
  if (auto found = FindMounted<ZipArchive>(ZipMountList(), name); found.second)
    return static_cast<long>(found.second->uncompressedSize);
  return -1;
}

bool FileReadWhole(const char* name, std::vector<uint8_t>* bytes, long maxBytes) {
  Stream* stream = FileOpen(name);
  if (!stream) return false;
  long size = stream->Size();
  // Checked before the resize, so a claimed size never asks for more than maxBytes, and a negative
  // one never reaches the cast to size_t.
  bool ok = size >= 0 && size <= maxBytes;
  if (ok) {
    // The size a file claims (an archive entry's) may be more memory than
    // can be had: the read fails.
    try {
      bytes->resize(size_t(size));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (ok) ok = size == 0 || FileRead(bytes->data(), 1, size_t(size), stream) == size_t(size);
  FileClose(stream);
  if (!ok) platform::DebugPrintf("File \"%s\" not read: it could not be read whole.\n", name);
  return ok;
}

std::string FileReadFailure(unsigned refusalsBefore) {
  const DiskOpenRefusals refusals = DiskOpenRefusalsSoFar();
  // An unchanged count means no open was refused since, so the stored error would belong to an
  // earlier read: 3 before and 3 now gives the plain text, 4 now adds the reason.
  if (refusals.count == refusalsBefore) return "the file cannot be read";
  return std::string("the file cannot be read (") + std::strerror(refusals.error) + ")";
}

Stream* FileCreate(const char* name) {
  if (!name) return nullptr;
  auto disk = std::make_unique<DiskStream>();
  return disk->Open(name, "wb") ? disk.release() : nullptr;
}

int FileClose(Stream* stream) {
  if (stream) {
    stream->Close();
    delete stream;
  }
  return 0;
}

size_t FileRead(void* buffer, size_t itemSize, size_t count, Stream* stream) {
  return stream ? stream->Read(buffer, itemSize, count) : 0;
}

size_t FileWrite(const void* buffer, size_t itemSize, size_t count, Stream* stream) {
  return stream ? stream->Write(buffer, itemSize, count) : 0;
}

int FileSeek(Stream* stream, long offset, int whence) {
  return stream ? stream->Seek(offset, whence) : -1;
}

long FileTell(Stream* stream) { return stream ? stream->Tell() : 0; }

bool FileEof(Stream* stream) { return stream ? stream->Eof() : true; }

char* FileGets(char* buffer, int max, Stream* stream) {
  if (!buffer || !stream || max < 2) return nullptr;
  long start = stream->Tell();
  size_t limit = static_cast<size_t>(max);
  // Reads up to max bytes although at most max - 2 characters are returned: with max 8, six
  // characters and CR LF fill all 8, so the line end is still seen.
  size_t got = stream->Read(buffer, 1, limit);
  if (got == 0) return nullptr;
  auto* feed = static_cast<char*>(std::memchr(buffer, '\n', got));
  size_t keep;      // characters of the line returned
  size_t consumed;  // bytes of the stream they stand for
  if (feed && feed > buffer && feed[-1] == '\r') {
    // For "x y z" CR LF the feed is at index 6, so keep is 5 and consumed is 7.
    keep = static_cast<size_t>(feed - buffer) - 1;
    consumed = keep + 2;
  } else if (feed && static_cast<size_t>(feed - buffer) + 2 <= limit) {
    keep = static_cast<size_t>(feed - buffer);
    consumed = keep + 1;
  } else if (!feed && got < limit && got + 2 <= limit) {
    // The last line, without an end.
    keep = consumed = got;
  } else {
    // Longer than the buffer: this piece now, the rest on the next call.
    keep = limit - 2;
    consumed = keep > 0 ? keep : 1;
  }
  buffer[keep] = '\n';
  buffer[keep + 1] = 0;
  // Bytes read past this line are given back by seeking to start + consumed, so the next call
  // begins at the following line or piece.
  if (consumed != got) stream->Seek(start + static_cast<long>(consumed), 0);
  return buffer;
}

namespace {

template <typename ArchiveT>
Archive* MountOn(Archive* list, const char* path, const char* prefix) {
  auto archive = std::make_unique<ArchiveT>();
  if (!archive->Open(path, prefix)) {
    platform::DebugPrintf("Archive %s is not mounted\n", path);
    return nullptr;
  }
  // Linked only once open, so a lookup never meets an archive that failed to open; a failed one is
  // freed on return.
  archive->LinkAfter(list);
  return archive.release();
}

}  // namespace

Archive* ArchiveMount(const char* path, const char* prefix) {
  if (!path) return nullptr;
  if (!prefix) prefix = "";
  if (ArchivePathIsZip(path)) return MountOn<ZipArchive>(ZipMountList(), path, prefix);
  return MountOn<PackArchive>(PackMountList(), path, prefix);
}

// The virtual destructor takes the archive out of its mount list before its memory goes.
void ArchiveUnmount(Archive* archive) { delete archive; }
