// Streams: what FileOpen hands out (fs/file_api.h). One interface over a
// disk file, a pack entry and a zip entry, so every reader of game data reads
// a loose file and an archived one alike.
#pragma once

#include <cstddef>
#include <cstdio>

// The operations every stream has. The base behaviour is that of a stream
// that holds nothing.
class Stream {
 public:
  virtual ~Stream() = default;
  // The concrete streams open through their own functions; false here.
  virtual bool Open(const char* name, const char* mode) { return false; }
  virtual void Close() {}
  // Bytes in the stream; -1 when unknown.
  virtual long Size() { return -1; }
  // Items of itemSize bytes read or written; a short count at the end.
  virtual size_t Read(void* buffer, size_t itemSize, size_t count) { return 0; }
  virtual size_t Write(const void* buffer, size_t itemSize, size_t count) { return 0; }
  // whence 0 from the start, 1 from the position, 2 from the end. 0 when
  // done, -1 (position unchanged) when the target lies outside.
  virtual int Seek(long offset, int whence) { return 0; }
  virtual long Tell() { return 0; }
  virtual bool Eof() { return true; }
};

// Where a seek of an entry of size bytes lands: offset from the start
// (whence 0), the position (1) or the end (2); -1 when outside 0..size.
long StreamSeekTarget(long offset, int whence, long position, long size);

// Opens of loose files that the system refused for want of its own
// resources (the open-file limit reached, no memory), not for anything the
// file is: how many since the start, and the last one's error number.
struct DiskOpenRefusals {
  unsigned count = 0;
  int error = 0;
};
DiskOpenRefusals DiskOpenRefusalsSoFar();

// A loose file on disk, opened through platform/paths.
class DiskStream : public Stream {
 public:
  ~DiskStream() override;
  // fopen with the mode; the size is taken once, when opened.
  bool Open(const char* name, const char* mode) override;
  void Close() override;
  long Size() override { return size_; }
  size_t Read(void* buffer, size_t itemSize, size_t count) override;
  size_t Write(const void* buffer, size_t itemSize, size_t count) override;
  int Seek(long offset, int whence) override;
  long Tell() override { return position_; }
  bool Eof() override { return position_ >= size_; }

 private:
  FILE* file_ = nullptr;
  long size_ = 0;
  long position_ = 0;
};
