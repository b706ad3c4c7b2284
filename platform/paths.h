// Game file names on this disk.
//
// The game names its files the way its own disk held them:
// "data\models\car\x.qz4", "Data\Tyrovast.qzz", "Z:\scores.txt". Here such a
// name is resolved to a host path:
// - '\' and '/' both separate folders; empty and "." parts are dropped;
// - every part is matched without regard to case against the real folder
//   (an exact match wins; listings are cached and re-read when the folder
//   changes), since the game's names and the data on disk differ in case;
// - a relative name lies under the game folder (platform/home.h);
// - "X:\..." lies under the folder mapped to drive X (PathsMapDrive); an
//   unmapped drive holds nothing;
// - a name that starts with '/' is already a host path (tools, tests).
// Safe to call from any thread.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Maps the drive root "X:\" (either case) to a host folder; an empty folder
// removes the mapping.
void PathsMapDrive(char letter, const std::string& folder);

// The host path of the existing file or folder the game calls name, or ""
// when there is none.
std::string PathFind(const std::string& name);

// The host path at which a file of that name is written: the existing entry
// of that name in any case, else the name's last part as written inside the
// existing folder. "" when a folder on the way does not exist.
std::string PathForCreate(const std::string& name);

// fopen through the rules above. A mode starting with 'r' opens an existing
// regular file only (a folder is not a file, as on the cabinet's system);
// other modes create or append at PathForCreate. The file is closed when
// the program runs another. Null on failure.
FILE* PathOpen(const std::string& name, const char* mode);

// The length of the existing regular file the game calls name; -1 when
// there is none.
long PathFileSize(const std::string& name);

// Forgets every cached folder listing.
void PathsFlushCache();

}  // namespace platform
