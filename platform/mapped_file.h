// Files mapped into memory for reading.
//
// The game's linked-data images map whole files (pictures, sample data) and
// address them in place. A mapping is read-only and private to the game; the
// file is found by the rules of platform/paths.h. An empty file cannot be
// mapped, as on the cabinet's system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct MappedView {
  const uint8_t* base = nullptr;  // first byte of the file in memory
  size_t size = 0;                // the file's length
  int descriptor = -1;            // the open file behind the mapping
};

// Maps the whole existing regular file the game calls name. False (view left
// empty, nothing open) when the file is missing, empty or cannot be mapped.
bool MapFileForReading(const std::string& name, MappedView* view);
// Unmaps the view and closes its file; an empty view is ignored.
void UnmapFile(MappedView* view);

}  // namespace platform
