// Replacing a file so that a crash or power loss leaves either the old file
// or the new one on disk, never a part of either: the bytes go to a
// temporary file beside it, are flushed, renamed over the old file, and the
// folder is flushed so the rename itself survives.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Writes size bytes as the file at the host path, with the permission bits
// of mode (0600 for a file only its owner may read). False (the old file
// kept, no temporary file left) when any step fails; the reason goes to the
// debugger output.
bool WriteFileDurably(const std::string& path, const void* data, size_t size,
                      unsigned mode = 0644);

}  // namespace platform
