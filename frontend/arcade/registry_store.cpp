#include "frontend/arcade/registry_store.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "frontend/attract/credit_start.h"
#include "gamedata/race_selection.h"
#include "platform/debug_output.h"
#include "platform/kill_point.h"
#include "platform/registry.h"

const char kArcadeRegistryKey[] = "Software\\QUARIM\\Tyrovast";
const char kWriteSequenceValue[] = "WriteSequence";

namespace {

constexpr size_t kTextSize = 256;

void EncodeDword(int32_t value, uint8_t out[4]) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// One change of the key at a time, so that each takes its own number of the
// write sequence; also guards the names of the values held at a default.
std::mutex gWriteMutex;
// Values this run wrote only as their defaults (they were missing or
// unreadable) and has not set since.
std::set<std::string, std::less<>> gDefaultsOnly;
// Set from the start of a run until the backup's import: a getter's default
// is not written meanwhile, only noted. A run stopped before its import then
// leaves nothing on disk that the next run's import would take for a value
// of the cabinet's (same write sequence, no longer noted as a default).
bool gDefaultsWaitForImport = false;

// Values of the cabinet's own: written with the next number of the write
// sequence in one step on disk.
bool WriteValues(std::vector<platform::RegistryValue> values) {
  for (const platform::RegistryValue& value : values) platform::KillPointBeforeValueWrite(value.name);
  std::lock_guard<std::mutex> hold(gWriteMutex);
  const uint32_t next = RegWriteSequence();
  // Held at its largest value rather than starting again below the backup's.
  values.push_back(RegSetting(kWriteSequenceValue, static_cast<int32_t>(next == UINT32_MAX ? next : next + 1)).value);
  if (!platform::RegistrySetValues(platform::kRegistryCurrentUser, kArcadeRegistryKey, values))
    return false;
  values.pop_back();
  for (const platform::RegistryValue& value : values) {
    if (auto it = gDefaultsOnly.find(value.name); it != gDefaultsOnly.end()) gDefaultsOnly.erase(it);
    platform::KillPointAfterValueWrite(value.name);
  }
  return true;
}

// The value with size bytes of data, copied from data when it is given.
platform::RegistryValue Value(std::string_view name, uint32_t type, const void* data, size_t size) {
  platform::RegistryValue value;
  value.name = name;
  value.type = type;
  value.data.resize(size);
  if (data) std::memcpy(value.data.data(), data, size);
  return value;
}

// A getter's default for a missing value: no news of the cabinet, so the
// write sequence stays, and a backup's value of that name still wins at the
// start-up.
bool WriteDefault(const RegSetting& setting) {
  const platform::RegistryValue& value = setting.value;
  std::lock_guard<std::mutex> hold(gWriteMutex);
  if (!gDefaultsWaitForImport &&
      !platform::RegistrySetValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, value.name, value.type,
                                  value.data.data(), value.data.size()))
    return false;
  gDefaultsOnly.emplace(value.name);
  return true;
}

// Reads the value when it is stored with the type the caller reads and a
// size it takes (DWORD and float: exactly 4 bytes; text: at most 255
// characters and its terminator). A value that is missing, or stored with
// another type or size, counts as missing: the caller writes its default over
// it. False with *missing false when the key cannot be opened.
bool ReadValue(const char* name, uint32_t type, platform::RegistryValue* out, bool* missing) {
  *missing = false;
  bool created = false;
  if (!platform::RegistryCreateKey(platform::kRegistryCurrentUser, kArcadeRegistryKey, &created))
    return false;
  *missing = true;
  if (created ||
      !platform::RegistryGetValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, name, out))
    return false;
  const size_t n = out->data.size();
  const size_t length = n > 0 && out->data[n - 1] == 0 ? n - 1 : n;
  if (out->type == type && (type == platform::kRegString ? length < kTextSize : n == 4)) {
    *missing = false;
    return true;
  }
  platform::DebugPrintf("registry value %s is stored with another type or size; its default is "
                        "written over it\n", name);
  return false;
}

uint32_t DecodeDword(const platform::RegistryValue& value) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(value.data[i]) << (8 * i);
  return v;
}

}  // namespace

uint32_t RegWriteSequence() {
  platform::RegistryValue value;
  if (!platform::RegistryGetValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, kWriteSequenceValue,
                                  &value) ||
      value.type != platform::kRegDword || value.data.size() != 4)
    return 0;
  return DecodeDword(value);
}

void RegHoldDefaultsUntilImport(bool wait) {
  std::lock_guard<std::mutex> hold(gWriteMutex);
  gDefaultsWaitForImport = wait;
}

bool RegDefaultsWaitForImport() {
  std::lock_guard<std::mutex> hold(gWriteMutex);
  return gDefaultsWaitForImport;
}

bool RegHoldsOnlyItsDefault(std::string_view name) {
  std::lock_guard<std::mutex> hold(gWriteMutex);
  return gDefaultsOnly.find(name) != gDefaultsOnly.end();
}

int32_t RegGetInt(const char* name, int32_t defaultValue) {
  if (!name) return defaultValue;
  platform::RegistryValue value;
  bool missing = false;
  if (ReadValue(name, platform::kRegDword, &value, &missing))
    return static_cast<int32_t>(DecodeDword(value));
  if (missing && !WriteDefault({name, defaultValue}))
    platform::DebugPrintf("registry value %s could not be written\n", name);
  return defaultValue;
}

const char* RegGetString(const char* name, const char* defaultText) {
  static char text[kTextSize];
  const char* fallback = defaultText ? defaultText : "";
  platform::RegistryValue value;
  bool missing = false;
  if (name && ReadValue(name, platform::kRegString, &value, &missing)) {
    size_t n = value.data.size();
    if (n > 0 && value.data[n - 1] == 0) --n;  // the stored terminator
    std::memcpy(text, value.data.data(), n);
    text[n] = 0;
    return text;
  }
  if (name && missing && !WriteDefault({name, fallback}))
    platform::DebugPrintf("registry value %s could not be written\n", name);
  std::strncpy(text, fallback, kTextSize - 1);
  text[kTextSize - 1] = 0;
  return text;
}

int32_t RegSetInt(const char* name, int32_t value) {
  if (!name) return kRegResultFailed;
  return RegSetValues({{name, value}});
}

RegSetting::RegSetting(std::string_view name, int32_t number) {
  value = Value(name, platform::kRegDword, nullptr, 4);
  EncodeDword(number, value.data.data());
}

RegSetting::RegSetting(std::string_view name, float number) {
  value = Value(name, platform::kRegBinary, nullptr, 4);
  EncodeDword(static_cast<int32_t>(std::bit_cast<uint32_t>(number)), value.data.data());
}

RegSetting::RegSetting(std::string_view name, const char* text) {
  const char* stored = text ? text : "";
  value = Value(name, platform::kRegString, stored, std::strlen(stored) + 1);
}

int32_t RegSetValues(std::vector<RegSetting> settings) {
  std::vector<platform::RegistryValue> values;
  values.reserve(settings.size() + 1);
  for (RegSetting& setting : settings) values.push_back(std::move(setting.value));
  if (values.empty()) return kRegResultOk;
  const std::string first = values.front().name;
  if (!WriteValues(std::move(values))) {
    if (settings.size() == 1)
      platform::DebugPrintf("registry value %s could not be written\n", first.c_str());
    else
      platform::DebugPrintf("registry values %s and the %zu others with it could not be written\n", first.c_str(),
                            settings.size() - 1);
    return kRegResultFailed;
  }
  return kRegResultOk;
}

float RegGetFloat(const char* name, float defaultValue) {
  if (!name) return defaultValue;
  platform::RegistryValue value;
  bool missing = false;
  if (ReadValue(name, platform::kRegBinary, &value, &missing))
    return std::bit_cast<float>(DecodeDword(value));
  if (missing && !WriteDefault({name, defaultValue}))
    platform::DebugPrintf("registry value %s could not be written\n", name);
  return defaultValue;
}

int32_t RegSetFloat(const char* name, float value) {
  if (!name) return kRegResultFailed;
  return RegSetValues({{name, value}});
}

int32_t RegSetString(const char* name, const char* text) {
  if (!name || !text) return kRegResultFailed;
  return RegSetValues({{name, text}});
}

namespace {

constexpr float kNoRecordTime = 36000.0f;
constexpr int32_t kTimePlaces = 5;
constexpr int32_t kPointsPlaces = 10;
constexpr int32_t kRecordTracks = 12;

// A record table value's name: "<prefix>_<track>_<place>", or
// "<prefix>_<place>" for the points ranking (track -1).
std::string RecordName(const char* prefix, int32_t track, int32_t place) {
  char name[32];
  if (track < 0)
    std::snprintf(name, sizeof name, "%s_%d", prefix, place);
  else
    std::snprintf(name, sizeof name, "%s_%d_%d", prefix, track, place);
  return name;
}

// The class text the record insert stores for the chosen car class; null
// for a class that has none (the old text is then kept).
const char* ClassText(int32_t chosenClass) {
  static const char* const kClasses[] = {"PLATINUM", "IRIDIUM", "TITANIUM", "SECRET CAR"};
  return chosenClass >= 0 && chosenClass < 4 ? kClasses[chosenClass] : nullptr;
}

// A table's insert is one write: the entries it moves down and the new one
// reach the disk together, so a stop never leaves an entry in two places
// with the new result lost, nor a time under another holder's name.
bool UpdateTimeTable(float time, int32_t track, const char* prefix, bool checkOnly) {
  if (track < 0 || track >= kRecordTracks) return false;
  const std::string timePrefix = prefix;
  const std::string holderPrefix = timePrefix + "N";
  const std::string classPrefix = timePrefix + "C";
  int32_t place = 0;
  while (place < kTimePlaces &&
         !(time < RegGetFloat(RecordName(prefix, track, place).c_str(), kNoRecordTime)))
    ++place;
  if (place == kTimePlaces) return false;
  if (checkOnly) return true;
  std::vector<RegSetting> insert;
  for (int32_t i = kTimePlaces - 2; i >= place; --i) {
    insert.emplace_back(RecordName(prefix, track, i + 1),
                        RegGetFloat(RecordName(prefix, track, i).c_str(), kNoRecordTime));
    // Each text is copied before the next read overwrites RegGetString's buffer.
    insert.emplace_back(RecordName(classPrefix.c_str(), track, i + 1),
                        RegGetString(RecordName(classPrefix.c_str(), track, i).c_str(), "Iridium"));
    insert.emplace_back(RecordName(holderPrefix.c_str(), track, i + 1),
                        RegGetString(RecordName(holderPrefix.c_str(), track, i).c_str(), "Unknown"));
  }
  insert.emplace_back(RecordName(prefix, track, place), time);
  insert.emplace_back(RecordName(holderPrefix.c_str(), track, place), gPlayerName);
  if (const char* cls = ClassText(gChosenClass))
    insert.emplace_back(RecordName(classPrefix.c_str(), track, place), cls);
  RegSetValues(std::move(insert));
  return true;
}

bool UpdatePointsTable(int32_t points, bool checkOnly) {
  int32_t place = 0;
  for (; place < kPointsPlaces; ++place) {
    const uint32_t stored = static_cast<uint32_t>(RegGetInt(RecordName("BPP", -1, place).c_str(), 0));
    if (static_cast<int64_t>(stored) < points) break;
    // The player already holds a place at least as good.
    if (std::strcmp(RegGetString(RecordName("BPN", -1, place).c_str(), "Unknown"), gPlayerName) == 0)
      return false;
  }
  if (place == kPointsPlaces) return false;
  if (checkOnly) return true;
  // The entry pushed out of its place is carried down, swapping with each
  // entry below, until the player's own older entry is met (it is dropped,
  // and what lies below stays) or it falls off the end. All in one write,
  // as the time tables.
  std::vector<RegSetting> insert;
  std::string carriedName = RegGetString(RecordName("BPN", -1, place).c_str(), "Unknown");
  int32_t carriedPoints = RegGetInt(RecordName("BPP", -1, place).c_str(), 0);
  insert.emplace_back(RecordName("BPP", -1, place), points);
  insert.emplace_back(RecordName("BPN", -1, place), gPlayerName);
  for (int32_t j = place + 1; j < kPointsPlaces && carriedName != gPlayerName; ++j) {
    const std::string name = RegGetString(RecordName("BPN", -1, j).c_str(), "Unknown");
    const int32_t value = RegGetInt(RecordName("BPP", -1, j).c_str(), 0);
    insert.emplace_back(RecordName("BPN", -1, j), carriedName.c_str());
    insert.emplace_back(RecordName("BPP", -1, j), carriedPoints);
    carriedName = name;
    carriedPoints = value;
  }
  RegSetValues(std::move(insert));
  return true;
}

}  // namespace

bool UpdateRecordTables(float time, int32_t trackOrPoints, int32_t table, bool checkOnly) {
  switch (table) {
    case 0: return UpdateTimeTable(time, trackOrPoints, "BL", checkOnly);
    case 1: return UpdateTimeTable(time, trackOrPoints, "BT", checkOnly);
    case 2: return UpdatePointsTable(trackOrPoints, checkOnly);
    default: return false;
  }
}
