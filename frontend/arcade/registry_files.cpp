#include "frontend/arcade/registry_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "frontend/arcade/registry_store.h"
#include "platform/debug_output.h"
#include "platform/durable_file.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace {

// Set when the start-up found the backup but could not take its values.
std::atomic<bool> gBackupNotTaken{false};

constexpr char kVersionLine[] = "Windows Registry Editor Version 5.00";
constexpr char kRootName[] = "HKEY_CURRENT_USER";
constexpr char kLineEnd[] = "\r\n";
constexpr size_t kMaxName = 511;
// With the four characters of a contest prefix a name stays within 255.
constexpr size_t kMaxPrefixedName = 251;
constexpr size_t kMaxData = 1024;

struct ContestFile {
  const char* name;
  const char* prefix;
};
constexpr ContestFile kContestFiles[] = {
    {"world.reg", "ICW_"}, {"NATIONAL.reg", "ICN_"}, {"REGIONAL.reg", "ICR_"}};

bool IsContestCopy(const std::string& name) {
  for (const ContestFile& contest : kContestFiles)
    if (name.starts_with(contest.prefix)) return true;
  return false;
}

// The digit's value, or -1 for a character that is no hexadecimal digit.
// The game writes lower case; a file edited by hand may hold upper case,
// which reads as the same value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHexDigit(char c) { return HexValue(c) >= 0; }

void AppendHexByte(std::string& out, uint8_t byte) {
  out += HexDigit(byte >> 4);
  out += HexDigit(byte & 0xf);
}

// The value's line, or false when the format cannot carry it.
bool ValueLine(const platform::RegistryValue& value, std::string* line, const char** why) {
  if (value.name.size() > kMaxName) return *why = "its name is too long", false;
  if (value.data.size() > kMaxData) return *why = "its data is too long", false;
  if (value.name.find("\"=") != std::string::npos ||
      value.name.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    return *why = "its name cannot be written", false;
  *line = "\"" + value.name + "\"=";
  if (value.type == platform::kRegDword) {
    if (value.data.size() != 4) return *why = "a DWORD is 4 bytes", false;
    *line += "dword:";
    for (int i = 3; i >= 0; --i) AppendHexByte(*line, value.data[i]);  // most significant first
  } else if (value.type == platform::kRegBinary) {
    *line += "hex:";
    for (size_t i = 0; i < value.data.size(); ++i) {
      if (i > 0) *line += ',';
      AppendHexByte(*line, value.data[i]);
    }
  } else {
    size_t n = value.data.size();
    if (n > 0 && value.data[n - 1] == 0) --n;  // the stored terminator
    std::string_view text(reinterpret_cast<const char*>(value.data.data()), n);
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
      return *why = "its text holds a line break", false;
    *line += '"';
    *line += text;
    *line += '"';
  }
  *line += kLineEnd;
  return true;
}

// One value line, checked: the name, the type and the value's bytes.
bool ParseValueLine(std::string_view line, size_t maxName, platform::RegistryValue* out,
                    const char** why) {
  // The line begins with the opening quote of the name.
  size_t end = line.find("\"=", 1);
  if (end == std::string_view::npos) return *why = "no \"= after the name", false;
  if (end - 1 > maxName) return *why = "the name is too long", false;
  out->name.assign(line.substr(1, end - 1));
  // The registry holds no name with a control character: the line is left
  // out alone rather than failing the import of every other value.
  if (!platform::RegistryValidValueName(out->name)) return *why = "the name holds a control character", false;
  std::string_view rest = line.substr(end + 2);
  out->data.clear();
  if (!rest.empty() && rest[0] == '"') {
    if (rest.size() < 2 || rest.back() != '"') return *why = "the text has no closing quote", false;
    std::string_view text = rest.substr(1, rest.size() - 2);
    if (text.size() + 1 > kMaxData) return *why = "the text is too long", false;
    out->type = platform::kRegString;
    out->data.assign(text.begin(), text.end());
    out->data.push_back(0);
    return true;
  }
  if (rest.starts_with("dword:")) {
    std::string_view digits = rest.substr(6);
    if (digits.size() != 8) return *why = "a DWORD needs 8 digits", false;
    out->type = platform::kRegDword;
    out->data.resize(4);
    for (int i = 0; i < 4; ++i) {
      char high = digits[2 * i], low = digits[2 * i + 1];
      if (!IsHexDigit(high) || !IsHexDigit(low))
        return *why = "a DWORD digit is no hexadecimal digit", false;
      out->data[3 - i] = HexPair(high, low);
    }
    return true;
  }
  if (rest.starts_with("hex:")) {
    std::string_view bytes = rest.substr(4);
    out->type = platform::kRegBinary;
    for (size_t i = 0; i < bytes.size(); i += 3) {
      if (bytes.size() - i < 2 || !IsHexDigit(bytes[i]) || !IsHexDigit(bytes[i + 1]) ||
          (i + 2 < bytes.size() && (bytes[i + 2] != ',' || i + 3 == bytes.size())))
        return *why = "the bytes are not hexadecimal pairs separated by commas", false;
      if (out->data.size() == kMaxData) return *why = "the data is too long", false;
      out->data.push_back(HexPair(bytes[i], bytes[i + 1]));
    }
    return true;
  }
  return *why = "the value has no known type", false;
}

// The file's text, at most limit bytes; false when unreadable. Of a longer
// file the whole lines within the limit are kept: the line the limit cuts
// would store only part of its value.
bool ReadImportFile(FILE* file, const char* name, size_t limit, std::string* text) {
  text->resize(limit + 1);
  size_t got = std::fread(text->data(), 1, limit + 1, file);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    platform::DebugPrintf("%s cannot be read; it is not imported\n", name);
    return false;
  }
  if (got > limit) {
    size_t lastEnd = text->rfind('\n', limit - 1);
    got = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    platform::DebugPrintf("%s is longer than %zu bytes; the lines past them are not imported\n",
                          name, limit);
  }
  text->resize(got);
  return true;
}

}  // namespace

char HexDigit(int nibble) {
  if (nibble < 0 || nibble > 15) return '0';
  return static_cast<char>(nibble < 10 ? '0' + nibble : 'a' + nibble - 10);
}

uint8_t HexPair(char high, char low) {
  return static_cast<uint8_t>(std::max(HexValue(high), 0) << 4 | std::max(HexValue(low), 0));
}

std::string BuildRegistryExport() {
  std::string text = kVersionLine;
  text += kLineEnd;
  text += kLineEnd;
  text += "[";
  text += kRootName;
  text += "\\";
  text += kArcadeRegistryKey;
  text += "]";
  text += kLineEnd;
  // One look at the key: a coin counted meanwhile is in the next export,
  // never half in this one.
  std::vector<platform::RegistryValue> values;
  platform::RegistryGetValues(platform::kRegistryCurrentUser, kArcadeRegistryKey, &values);
  std::string line;
  for (const platform::RegistryValue& value : values) {
    // The contest copies come back from their own files at every start-up;
    // the cabinet's backup leaves them out.
    if (IsContestCopy(value.name)) continue;
    const char* why = "";
    if (!ValueLine(value, &line, &why)) {
      platform::DebugPrintf("%s: registry value %.64s is left out: %s\n", kRegistryExportFile,
                            value.name.c_str(), why);
      continue;
    }
    // The start-up reads back at most kExportFileBytes: the backup never
    // holds more than that, so it is never refused.
    if (text.size() + line.size() + 2 > kExportFileBytes) {
      platform::DebugPrintf("%s: registry value %.64s is left out: the file is full\n", kRegistryExportFile,
                            value.name.c_str());
      continue;
    }
    text += line;
  }
  text += kLineEnd;
  return text;
}

bool ExportRegistryFile() {
  // The coin thread exports too: one export at a time, so the file last
  // written is the newest look at the key.
  static std::mutex exporting;
  std::lock_guard<std::mutex> hold(exporting);
  // A registry the game could not read shows an empty key: written out, it
  // would put nothing in the place of every credit and record the backup
  // holds.
  if (!platform::RegistryHiveReadable(platform::kRegistryCurrentUser)) {
    platform::DebugPrintf("%s is kept as it is: the registry could not be read at the start\n", kRegistryExportFile);
    return false;
  }
  if (gBackupNotTaken) {
    platform::DebugPrintf("%s is kept as it is: it could not be read into the registry at the start\n",
                          kRegistryExportFile);
    return false;
  }
  // Before the import the key may lack values only the backup holds.
  if (RegDefaultsWaitForImport()) {
    platform::DebugPrintf("%s is kept as it is: it has not been read into the registry yet\n", kRegistryExportFile);
    return false;
  }
  const std::string text = BuildRegistryExport();
  // It holds the internet password, as the hives do: for their owner only.
  // A write the disk refuses is made again as soon as the disk takes it.
  return platform::WriteFileDurablyOrKeep(platform::HomePath(kRegistryExportFile), text.data(), text.size(), 0600);
}

namespace {

enum class Import { kDone, kNoKeyLine, kRefused };

// The line at pos, and pos moved past it. A line ends at LF, with the CR
// before it (the game's own CR LF, or LF alone of a copy made in text
// mode), as the registry's hives are read.
std::string_view NextLine(std::string_view text, size_t* pos) {
  size_t end = text.find('\n', *pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(*pos, end - *pos);
  *pos = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Why a text without a key line cannot be read, for the log.
const char* NoKeyLineWhy(std::string_view text) {
  if (text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff") ||
      text.substr(0, 64).find('\0') != std::string_view::npos)
    return "it is UTF-16 text, which the game does not read";
  if (text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos)
    return "its lines end in CR alone, which the game does not read";
  return "it has no key line";
}

Import ImportText(std::string_view text, const char* prefix, const char* file) {
  // The key line is the first that ends in "]"; the values follow it.
  size_t pos = 0;
  int lineNumber = 0;
  bool keyLine = false;
  while (!keyLine && pos < text.size()) {
    ++lineNumber;
    const std::string_view line = NextLine(text, &pos);
    keyLine = !line.empty() && line.back() == ']';
  }
  if (!keyLine) {
    platform::DebugPrintf("%s: %s; it is not imported\n", file, NoKeyLineWhy(text));
    return Import::kNoKeyLine;
  }
  const std::string_view prefixText = prefix ? prefix : "";
  const size_t maxName = prefixText.empty() ? kMaxName : kMaxPrefixedName;
  std::vector<platform::RegistryValue> values;
  platform::RegistryValue value;
  while (pos < text.size()) {
    ++lineNumber;
    const std::string_view line = NextLine(text, &pos);
    const char* why = nullptr;
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
      why = "a stray line break or zero byte";
    } else if (line.empty() || (line.front() == '[' && line.back() == ']')) {
      continue;  // empty lines and further key lines carry no value
    } else if (line.front() != '"') {
      why = "neither a value nor a key line";
    } else {
      ParseValueLine(line, maxName, &value, &why);
    }
    // A bad line costs only its own value: the backup is there for the day
    // the registry is lost, and every other line still holds a credit, a
    // record or a setting.
    if (why) {
      platform::DebugPrintf("%s line %d: %s; the line is skipped\n", file, lineNumber, why);
      continue;
    }
    value.name.insert(0, prefixText);
    values.push_back(value);
  }
  // The contest files are prepared elsewhere and always replace their
  // copies. The cabinet's own backup replaces what the registry holds only
  // when it is the newer of the two (a registry lost, or put back from an
  // older copy): every change reaches the registry before the backup, so a
  // stop between the two leaves the registry ahead. A value the registry
  // lacks, or holds only as the default this start wrote for it, comes from
  // the backup either way.
  const bool backup = prefixText.empty();
  uint32_t backupSequence = 0;
  for (const platform::RegistryValue& v : values)
    if (v.name == kWriteSequenceValue && v.type == platform::kRegDword && v.data.size() == 4)
      backupSequence = uint32_t(v.data[0]) | uint32_t(v.data[1]) << 8 | uint32_t(v.data[2]) << 16 |
                       uint32_t(v.data[3]) << 24;
  const uint32_t registrySequence = RegWriteSequence();
  const bool backupNewer = !backup || backupSequence > registrySequence;
  std::vector<platform::RegistryValue> writes;
  int kept = 0;
  platform::RegistryValue old;
  for (platform::RegistryValue& v : values) {
    const bool held = platform::RegistryGetValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, v.name, &old);
    // A value the key already holds is not written again: a normal start-up
    // reads back what the key holds.
    if (held && old.type == v.type && old.data == v.data) continue;
    if (held && !backupNewer && !RegHoldsOnlyItsDefault(v.name)) {
      ++kept;
      continue;
    }
    writes.push_back(std::move(v));
  }
  if (kept > 0)
    platform::DebugPrintf("%s was written at change %u of the registry, which is at change %u: the registry's "
                          "newer %d values are kept\n",
                          file, backupSequence, registrySequence, kept);
  // All at once: a stop during the import leaves the registry as it was,
  // and the next start imports again.
  if (!writes.empty() && !platform::RegistrySetValues(platform::kRegistryCurrentUser, kArcadeRegistryKey, writes)) {
    platform::DebugPrintf("%s: its %zu values could not be written into the registry\n", file, writes.size());
    return Import::kRefused;
  }
  return Import::kDone;
}

// Reads the backup into the registry. Without a backup there is nothing to
// read; false when it is there but its values could not be taken (the file
// could not be read, or the registry refused them).
bool ImportBackup(int* imported) {
  // The backup holds the internet password: one an older game left readable
  // by all is closed to others before it is read.
  const std::string backup = platform::HomePath(kRegistryExportFile);
  platform::RestrictToOwner(backup);
  FILE* file = std::fopen(backup.c_str(), "rbe");
  if (!file) {
    if (errno == ENOENT) return true;
    platform::DebugPrintf("%s cannot be opened (%s); it is not imported\n", kRegistryExportFile,
                          std::strerror(errno));
    return false;
  }
  std::string text;
  if (!ReadImportFile(file, kRegistryExportFile, kExportFileBytes, &text)) return false;
  // An empty backup holds nothing to keep.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return true;
  const Import result = ImportText(text, "", kRegistryExportFile);
  if (result == Import::kDone) ++*imported;
  // A backup the game could not read may still hold every credit and record
  // the registry lost (a copy made by another program): it is kept as it is
  // for the operator.
  return result == Import::kDone;
}

}  // namespace

bool ImportRegistryText(std::string_view text, const char* prefix, const char* file) {
  return ImportText(text, prefix, file) == Import::kDone;
}

int ImportRegistryFiles() {
  int imported = 0;
  const bool backupTaken = ImportBackup(&imported);
  std::string text;
  for (const ContestFile& contest : kContestFiles) {
    FILE* file = platform::PathOpen(contest.name, "rb");
    if (!file) continue;
    if (ReadImportFile(file, contest.name, kContestFileBytes, &text) &&
        ImportRegistryText(text, contest.prefix, contest.name))
      ++imported;
  }
  // A backup whose values were not taken is never written over in this run:
  // the key exported would lack them.
  gBackupNotTaken = !backupTaken;
  // Compared with the backup: the getters' defaults may be written now.
  RegHoldDefaultsUntilImport(false);
  return imported;
}
