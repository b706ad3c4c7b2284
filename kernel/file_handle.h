// The kernel's file handles: plain or memory-mapped files, pool of 100.
//
// The linked-data loader reads its files through these handles. They open
// files on disk by the rules of platform/paths.h and never look into the
// game's archives. The pool is made at every system start and freed at
// system shutdown; a full pool makes every open return 0. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/mapped_file.h"

constexpr int kFileHandleCount = 100;

constexpr int32_t kFileHandlePlain = 1;
constexpr int32_t kFileHandleMapped = 2;

struct FileHandle {
  int32_t mode;                 // kFileHandlePlain or kFileHandleMapped; 0 while free
  FILE* file;                   // a plain handle's open file
  platform::MappedView mapping;  // a mapped handle's mapping
  const uint8_t* viewBase;      // a mapped handle's view: base, cursor, end
  const uint8_t* cursor;
  const uint8_t* viewEnd;
  FileHandle* next;  // the open list (newest first) or the free list
  FileHandle* prev;
};

// Makes the pool of 100 free handles (an earlier pool is freed first).
// False when out of memory.
bool FileHandlePoolStart();
// Closes every open handle, then frees the pool.
void FileHandlePoolFree();

// Opens an existing file for reading; 0 when it is missing or the pool is
// empty or not started.
FileHandle* FileOpenPlain(const char* name);
// Maps a whole existing file for reading and hands back its view base; 0
// (and a null base) when it is missing, empty, cannot be mapped or the pool
// is empty. Nothing stays open after a failure.
FileHandle* FileOpenMapped(const char* name, const uint8_t** viewBase);

// Reads up to size bytes at the handle's position; the bytes read (0 on
// failure).
size_t FileHandleRead(FileHandle* handle, void* buffer, size_t size);
// Moves the position to offset from the start (whence 0), the position (1)
// or the end (2). The new position, or -1 on failure. A mapped handle's
// position stays inside its view: before the start it is 0, past the end it
// is the end.
int32_t FileHandleSeek(FileHandle* handle, int32_t offset, int whence);

// Reads one chunk: a 4-byte tag (not checked), the body length stored
// most significant byte first, then the body. The body in newly allocated
// memory (free with std::free) and its length, or null when the header or
// the body is short: a length beyond the end of the file is refused before
// anything is allocated.
uint8_t* ReadChunk(FileHandle* handle, uint32_t* length);

// Closes the file (a mapped handle unmaps its view first) and returns the
// handle to the pool; null is ignored.
void CloseFileHandle(FileHandle* handle);

// How many handles are open now.
int FileHandlesOpen();
