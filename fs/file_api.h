// The file API every reader of game data uses.
//
// FileOpen finds a name, the first source that knows it winning: a loose
// file on disk (platform/paths: "data\models\x.qz4" under the game folder,
// any case), then the mounted pack archives, then the mounted zip archives,
// each kind newest mount first. So a file placed in the data folders
// replaces the archived copy. Writing goes only to disk files (FileCreate).
// Window thread only.
#pragma once

#include <string>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fs/stream.h"

class Archive;

// A stream opened for reading, or null when no source knows the name.
Stream* FileOpen(const char* name);
// Size in bytes from the same sources in the same order (disk: the file's
// length; pack: the entry's size; zip: the uncompressed size); -1 when not
// found.
long FileSize(const char* name);
// The whole file from the sources FileOpen searches, into bytes. False when
// no source knows the name; also false, with a line on the debugger output,
// when it is longer than maxBytes or cannot be read to its end.
bool FileReadWhole(const char* name, std::vector<uint8_t>* bytes, long maxBytes);
// Why a FileReadWhole failed, for its caller's line: "the file cannot be
// read", with the system's reason when it refused an open for want of its
// own resources (too many open files) since refusalsBefore
// (DiskOpenRefusalsSoFar's count, taken before the read).
std::string FileReadFailure(unsigned refusalsBefore);
// A disk stream opened with "wb" (truncating), or null.
Stream* FileCreate(const char* name);
// Close, then delete. Returns 0.
int FileClose(Stream* stream);

// These forward to the stream.
size_t FileRead(void* buffer, size_t itemSize, size_t count, Stream* stream);
size_t FileWrite(const void* buffer, size_t itemSize, size_t count, Stream* stream);
// whence 0 start, 1 current, 2 end; 0 done, -1 outside (position kept).
int FileSeek(Stream* stream, long offset, int whence);
long FileTell(Stream* stream);
bool FileEof(Stream* stream);

// One line into buffer (max bytes, terminator included), or null at the
// end. A line is returned as its characters followed by a single "\n":
// "x y z" CR LF gives "x y z\n", and so do a line ended by LF alone and a
// last line without an end. The stream is left at the start of the next
// line. A line that does not fit comes in pieces of max - 2 characters,
// each followed by "\n", nothing lost. Null also when max is below 2.
char* FileGets(char* buffer, int max, Stream* stream);

// Mounts an archive: a zip archive when the path ends in "zip" or "qzz" (any
// case), else a pack archive. Names inside it are found only when they begin
// with prefix (any case); the rest of the name is looked up. The archive goes
// to the front of its mount list. Null, with a line on the debugger output,
// when it cannot be opened or is damaged: the game then goes on with the
// other sources.
Archive* ArchiveMount(const char* path, const char* prefix);
// Unmounts and deletes the archive; null is ignored. Streams still open on
// it keep reading what they had opened.
void ArchiveUnmount(Archive* archive);
