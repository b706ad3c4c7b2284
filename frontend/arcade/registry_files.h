// The registry-export files: "Blazecore.reg", a copy of the whole arcade key
// in the registry editor's export format, rewritten whenever a credit is
// used, after a race's bookkeeping and when the technical menu is left, and
// read back into the key at every start-up before the configuration loads,
// so that settings, counters and records survive a lost registry. Three
// contest record files of the same format, "world.reg", "NATIONAL.reg" and
// "REGIONAL.reg", are imported at start-up under the prefixes "ICW_",
// "ICN_" and "ICR_".
//
// "Blazecore.reg" lives in the home folder beside the registry hives; the
// contest files are read from the game folder. The files are outside input:
// every line is checked before its value is stored, and a bad line is
// skipped (one debugger line names the file, the line and the fault) while
// the file's other lines are imported, so a damaged backup still brings
// back every credit, record and setting it holds whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The backup's file in the home folder.
constexpr char kRegistryExportFile[] = "Blazecore.reg";
// The most of "Blazecore.reg" and of each contest file that is read; of a
// longer file the whole lines within the limit are imported.
constexpr size_t kExportFileBytes = 49152;
constexpr size_t kContestFileBytes = 24576;

// The lower-case digit of a nibble 0..15 ("0" for any other value).
char HexDigit(int nibble);
// The byte of two digits, read in either case; a character that is no
// hexadecimal digit counts as 0.
uint8_t HexPair(char high, char low);

// The export text of the arcade key: the header, one line per value, an
// empty line. A value the format cannot carry faithfully (a name over 511
// characters or holding "\"=", data over 1024 bytes, a text with a line
// break) is left out with a debugger line. The contest copies ("ICW_",
// "ICN_", "ICR_" values) are left out, since they come back from their own
// files, and the text never passes kExportFileBytes, the most the start-up
// reads back (a value that would pass it is left out with a debugger line).
std::string BuildRegistryExport();
// Rewrites "Blazecore.reg" from the key; the old file is replaced only once
// the new one is whole on disk. False when it is not on disk now: held (the
// registry could not be read, or the backup has not been read into it, or
// could not be), or refused by the disk, which is then kept and made as
// soon as the disk takes it (platform/durable_file.h).
bool ExportRegistryFile();

// Stores the values of the export text's sound lines into the arcade key,
// each name preceded by prefix, and skips the others. file names the text on
// the debugger line of a skipped line. False when the text has no key line
// or a value could not be written.
bool ImportRegistryText(std::string_view text, const char* prefix, const char* file);
// Imports "Blazecore.reg" then the contest files, each when present.
// Returns the number of files imported. Lines end in CR LF or LF alone. A
// backup that is there but whose values could not be taken (it could not
// be read, it has no key line the game reads, as with lines ending in CR
// alone or UTF-16 text, or the registry refused them) is never exported
// over in this run, as one over an unreadable registry is not: the next
// start reads it again. An empty backup holds nothing and is written anew.
int ImportRegistryFiles();
