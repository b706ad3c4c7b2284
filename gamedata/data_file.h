// The game data's own file access, by the game's file names
// ("data\qz.db"): reading through the file layer (loose files, then
// archives), writing to the disk file only; and the numbers of its text
// files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads up to maxBytes of the file into out. False when no file has the name.
bool ReadGameDataFile(const char* name, std::vector<uint8_t>* out, size_t maxBytes);
// The decimal integer at the start of text (blanks before it skipped), as
// far as its digits go, held to the 32-bit range; 0 when there is none.
int32_t ParseDecimal(const char* text);

// Replaces the file by the bytes, whole or not at all. False (with a line on
// the debugger output) when they are not on disk now: the file's folder does
// not exist, or the disk refused the write (full, read-only), which is then
// kept in memory and made as soon as the disk takes it
// (platform/durable_file.h).
bool WriteGameDataFile(const char* name, const void* data, size_t size);
