// The archive tool's commands, as library code so that tests run them:
//   list ARCHIVE               one line per entry: size, stored size, method, name
//   extract ARCHIVE FOLDER     every file entry written below FOLDER
//   build ARCHIVE FOLDER [--store]
//                              every file below FOLDER; a zip archive (.zip,
//                              .qzz) gets '/' names and folder entries, a pack
//                              archive '\' names as the game looks them up;
//                              deflated or LZ unless --store
// Archive kinds go by the extension as ArchiveMount picks them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tools {

// Runs one command; output to out, errors to err. 0 on success.
int ArchiveToolRun(const std::vector<std::string>& args, FILE* out, FILE* err);

// True when an entry name is safe to write below a folder: relative, no
// empty, "." or ".." parts, no drive.
bool SafeEntryName(const std::string& name);

}  // namespace tools
