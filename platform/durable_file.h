// Replacing a file so that a crash or power loss leaves either the old file
// or the new one on disk, never a part of either: the bytes go to a
// temporary file beside it, are flushed, renamed over the old file, and the
// folder is flushed so the rename itself survives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Writes size bytes as the file at the host path, with the permission bits
// of mode (0600 for a file only its owner may read). False (the old file
// kept, no temporary file left) when any step fails; the reason goes to the
// debugger output.
bool WriteFileDurably(const std::string& path, const void* data, size_t size,
                      unsigned mode = 0644);

// One file of a group written by WriteFilesDurably.
struct DurableWrite {
  std::string path;
  const void* data = nullptr;
  size_t size = 0;
  unsigned mode = 0644;
};

// Replaces the files of a group together or not at all: every temporary
// file is written and flushed first, and only when each is whole are they
// renamed into place, in order. A full disk or any other refused write
// leaves every old file as it was (and no temporary file). Only a stop in
// the moment between two renames can leave the first file new and the
// next old.
bool WriteFilesDurably(const std::vector<DurableWrite>& files);

// A write of what the game must not lose (the registry, its backup, the
// game database, a recording with its attract copy, a ghost). When the disk
// refuses it (full, read-only, any failure) the bytes are kept in memory
// and written by WriteKeptFiles as soon as the disk takes them; a later
// write of one of its files drops what was kept, so the newest bytes of each
// file reach the disk and an older never follows a newer. Each refusal and
// the write that at last takes the file are named on the debugger output
// (the tries made again are not). True when the bytes are on disk now;
// false when they are kept.
bool WriteFileDurablyOrKeep(const std::string& path, const void* data, size_t size, unsigned mode = 0644);
// The same for a group written together or not at all (WriteFilesDurably).
bool WriteFilesDurablyOrKeep(const std::vector<DurableWrite>& files);
// Makes the kept writes again, in the order they were refused; what the
// disk takes is no longer kept. Returns how many are still kept. Safe from
// any thread (the coin thread calls it while the window thread writes).
size_t WriteKeptFiles();
// How many writes are kept.
size_t KeptFileWrites();
// For the end of the game: makes the kept writes again until the disk has
// taken them all or waitMs have passed, and names each one still refused on
// the debugger output. True when none is left.
bool WriteKeptFilesBeforeExit(uint32_t waitMs);

// Takes the read and write permissions of group and others off an existing
// file (one an older copy of the game left readable by all).
void RestrictToOwner(const std::string& path);

// Ends the writes of groups (WriteFilesDurably) that a stop cut between two
// renames, before RemoveInterruptedWrites takes their temporary files: each
// group is its files' host paths in the order they are written. Every
// temporary file of a group is whole on disk before its first rename, so
// when the first file's temporary file is gone and a later file's is there,
// that one is renamed into place and the group is new throughout, never
// half new and half old. A group whose first file's temporary file is still
// there was stopped before any rename: its old files stand. Run at the
// start as RemoveInterruptedWrites is. Returns how many files were renamed,
// each named on the debugger output.
int FinishInterruptedGroups(const std::vector<std::vector<std::string>>& groups);

// Removes the temporary files that writes of the given files (host paths)
// left when the game was stopped between the temporary file and its rename:
// beside each file, "NAME.XXXXXX" with NAME the file's own name exactly and
// six letters or digits, regular files only; nothing else in those folders,
// however alike its name. Run while nothing else writes there (at the
// start, under the lock of the folder's game). Returns how many were
// removed, each named on the debugger output.
int RemoveInterruptedWrites(const std::vector<std::string>& files);

}  // namespace platform
