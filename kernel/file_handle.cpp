/*
 * Hands out file handles from one fixed array in which an entry in use sits on the open list and
 * the others on the free list. An open takes an entry from the free list, gives it a stdio file or
 * a mapping, sets its mode and links it; closing goes the same way back. Reads and seeks branch on
 * the mode, to stdio calls or to pointer arithmetic inside the view, and ReadChunk is built on
 * them. The pool must be started first, since the opens find an empty free list until then.
 */
#include "kernel/file_handle.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/debug_output.h"
#include "platform/paths.h"

namespace {

FileHandle* gHandles = nullptr;  // the pool's block
FileHandle* gFree = nullptr;     // free list through next
FileHandle* gOpen = nullptr;     // open list, newest first
int gOpenCount = 0;

constexpr uint32_t kChunkHeaderBytes = 8;

FileHandle* TakeHandle() {
  FileHandle* handle = gFree;
  if (!handle) return nullptr;
  gFree = handle->next;
  *handle = FileHandle{};
  return handle;
}

// Resetting the whole entry puts mode back to 0, so IsOpenHandle refuses the pointer until the
// entry is handed out again.
void GiveBack(FileHandle* handle) {
  *handle = FileHandle{};
  handle->next = gFree;
  gFree = handle;
}

void LinkOpen(FileHandle* handle) {
  handle->prev = nullptr;
  handle->next = gOpen;
  if (gOpen) gOpen->prev = handle;
  gOpen = handle;
  ++gOpenCount;
}

void UnlinkOpen(FileHandle* handle) {
  if (handle->prev) handle->prev->next = handle->next;
  else gOpen = handle->next;
  if (handle->next) handle->next->prev = handle->prev;
  --gOpenCount;
}

// The range test comes first, so null or a pointer from elsewhere is refused before mode is read
// through it.
bool IsOpenHandle(const FileHandle* handle) {
  return gHandles && handle >= gHandles && handle < gHandles + kFileHandleCount &&
         handle->mode != 0;
}

// Bytes left between the handle's position and the end of its file.
int64_t Remaining(FileHandle* handle) {
  if (handle->mode == kFileHandleMapped) return handle->viewEnd - handle->cursor;
  // A plain file's end is found by seeking there and back, so the caller's position is the same
  // afterwards.
  long at = std::ftell(handle->file);
  if (at < 0 || std::fseek(handle->file, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(handle->file);
  if (std::fseek(handle->file, at, SEEK_SET) != 0 || end < at) return -1;
  return end - at;
}

}  // namespace

bool FileHandlePoolStart() {
  FileHandlePoolFree();
  gHandles = new (std::nothrow) FileHandle[kFileHandleCount]{};
  if (!gHandles) return false;
  // Pushed last to first, so the first open gets entry 0.
  for (int i = kFileHandleCount - 1; i >= 0; --i) GiveBack(&gHandles[i]);
  return true;
}

// Closing needs the entries and takes the head off gOpen each time, so the loop ends with an empty
// list before the array is deleted.
void FileHandlePoolFree() {
  while (gOpen) CloseFileHandle(gOpen);
  delete[] gHandles;
  gHandles = nullptr;
  gFree = nullptr;
  gOpenCount = 0;
}

FileHandle* FileOpenPlain(const char* name) {
  if (!name) return nullptr;
  FileHandle* handle = TakeHandle();
  if (!handle) return nullptr;
  handle->file = platform::PathOpen(name, "rb");
  if (!handle->file) {
    GiveBack(handle);
    return nullptr;
  }
  handle->mode = kFileHandlePlain;
  LinkOpen(handle);
  return handle;
}

FileHandle* FileOpenMapped(const char* name, const uint8_t** viewBase) {
  if (viewBase) *viewBase = nullptr;
  if (!name) return nullptr;
  FileHandle* handle = TakeHandle();
  if (!handle) return nullptr;
  // A view above 2,147,483,647 bytes is refused because FileHandleSeek reports mapped positions as
  // int32_t.
  if (!platform::MapFileForReading(name, &handle->mapping) ||
      handle->mapping.size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    platform::UnmapFile(&handle->mapping);
    GiveBack(handle);
    return nullptr;
  }
  handle->mode = kFileHandleMapped;
  handle->viewBase = handle->mapping.base;
  handle->cursor = handle->viewBase;
  handle->viewEnd = handle->viewBase + handle->mapping.size;
  LinkOpen(handle);
  if (viewBase) *viewBase = handle->viewBase;
  return handle;
}

size_t FileHandleRead(FileHandle* handle, void* buffer, size_t size) {
  if (!IsOpenHandle(handle) || !buffer || size == 0) return 0;
  if (handle->mode == kFileHandlePlain) return std::fread(buffer, 1, size, handle->file);
  size_t left = static_cast<size_t>(handle->viewEnd - handle->cursor);
  size_t count = size < left ? size : left;
  std::memcpy(buffer, handle->cursor, count);
  handle->cursor += count;
  return count;
}

int32_t FileHandleSeek(FileHandle* handle, int32_t offset, int whence) {
  if (!IsOpenHandle(handle) || whence < 0 || whence > 2) return -1;
  if (handle->mode == kFileHandlePlain) {
    static constexpr int kOrigin[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (std::fseek(handle->file, offset, kOrigin[whence]) != 0) return -1;
    long at = std::ftell(handle->file);
    return at < 0 || at > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(at);
  }
  int64_t size = handle->viewEnd - handle->viewBase;
  int64_t from = whence == 0 ? 0 : whence == 1 ? handle->cursor - handle->viewBase : size;
  // The sum is made in 64 bits and then clamped: in a 100-byte view with the cursor at 40, offset
  // -60 from the position gives -20 and ends at 0, and offset 10 from the end gives 110 and ends
  // at 100.
  int64_t at = from + offset;
  if (at < 0) at = 0;
  if (at > size) at = size;
  handle->cursor = handle->viewBase + at;
  return static_cast<int32_t>(at);
}

uint8_t* ReadChunk(FileHandle* handle, uint32_t* length) {
  if (length) *length = 0;
  if (!IsOpenHandle(handle)) return nullptr;
  uint8_t header[kChunkHeaderBytes];
  if (FileHandleRead(handle, header, sizeof header) != sizeof header) {
    platform::DebugOutput("ReadChunk: short chunk header\n");
    return nullptr;
  }
  // Bytes 0 to 3 hold the tag and are passed over; length bytes 00 00 01 02 give 258.
  uint32_t size = (uint32_t{header[4]} << 24) | (uint32_t{header[5]} << 16) |
                  (uint32_t{header[6]} << 8) | header[7];
  int64_t left = Remaining(handle);
  if (left < 0 || size > left) {
    platform::DebugPrintf("ReadChunk: chunk of %u bytes runs past the end of the file\n", size);
    return nullptr;
  }
  // One byte more than needed, so that an empty body is still a block.
  uint8_t* body = static_cast<uint8_t*>(std::malloc(size_t{size} + 1));
  if (!body) {
    platform::DebugPrintf("ReadChunk: no memory for a chunk of %u bytes\n", size);
    return nullptr;
  }
  // An empty body passes too: the read returns 0, which equals size.
  if (FileHandleRead(handle, body, size) != size) {
    std::free(body);
    platform::DebugOutput("ReadChunk: short chunk body\n");
    return nullptr;
  }
  if (length) *length = size;
  return body;
}

void CloseFileHandle(FileHandle* handle) {
  if (!IsOpenHandle(handle)) return;
  if (handle->mode == kFileHandleMapped) platform::UnmapFile(&handle->mapping);
  else std::fclose(handle->file);
  UnlinkOpen(handle);
  GiveBack(handle);
}

int FileHandlesOpen() { return gOpenCount; }
