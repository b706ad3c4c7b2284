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

// Values of the cabinet's own: written with the next number of the write
// sequence in one step on disk.
bool WriteValues(std::vector<platform::RegistryValue> values) {
  std::lock_guard<std::mutex> hold(gWriteMutex);
  const uint32_t next = RegWriteSequence();
  platform::RegistryValue& sequence = values.emplace_back();
  sequence.name = kWriteSequenceValue;
  sequence.type = platform::kRegDword;
  sequence.data.resize(4);
  // Held at its largest value rather than starting again below the backup's.
  EncodeDword(static_cast<int32_t>(next == UINT32_MAX ? next : next + 1), sequence.data.data());
  if (!platform::RegistrySetValues(platform::kRegistryCurrentUser, kArcadeRegistryKey, values))
    return false;
  values.pop_back();
  for (const platform::RegistryValue& value : values) {
    if (auto it = gDefaultsOnly.find(value.name); it != gDefaultsOnly.end()) gDefaultsOnly.erase(it);
    platform::KillPointAfterValueWrite(value.name);
  }
  return true;
}

platform::RegistryValue Value(const char* name, uint32_t type, const void* data, size_t size) {
  platform::RegistryValue value;
  value.name = name;
  value.type = type;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  value.data.assign(bytes, bytes + size);
  return value;
}

bool WriteValue(const char* name, uint32_t type, const void* data, size_t size) {
  return WriteValues({Value(name, type, data, size)});
}

// A getter's default for a missing value: no news of the cabinet, so the
// write sequence stays, and a backup's value of that name still wins at the
// start-up.
bool WriteDefault(const char* name, uint32_t type, const void* data, size_t size) {
  std::lock_guard<std::mutex> hold(gWriteMutex);
  if (!platform::RegistrySetValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, name, type, data,
                                  size))
    return false;
  gDefaultsOnly.emplace(name);
  return true;
}

using Writer = bool (*)(const char* name, uint32_t type, const void* data, size_t size);

bool WriteDword(const char* name, int32_t value, Writer write = WriteValue) {
  uint8_t data[4];
  EncodeDword(value, data);
  return write(name, platform::kRegDword, data, sizeof data);
}

bool WriteFloat(const char* name, float value, Writer write = WriteValue) {
  uint8_t data[4];
  EncodeDword(static_cast<int32_t>(std::bit_cast<uint32_t>(value)), data);
  return write(name, platform::kRegBinary, data, sizeof data);
}

bool WriteString(const char* name, const char* text, Writer write = WriteValue) {
  return write(name, platform::kRegString, text, std::strlen(text) + 1);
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
  if (missing && !WriteDword(name, defaultValue, WriteDefault))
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
  if (name && missing && !WriteString(name, fallback, WriteDefault))
    platform::DebugPrintf("registry value %s could not be written\n", name);
  std::strncpy(text, fallback, kTextSize - 1);
  text[kTextSize - 1] = 0;
  return text;
}

int32_t RegSetInt(const char* name, int32_t value) {
  if (!name) return kRegResultFailed;
  if (!WriteDword(name, value)) {
    platform::DebugPrintf("registry value %s could not be written\n", name);
    return kRegResultFailed;
  }
  return kRegResultOk;
}

int32_t RegSetInts(std::initializer_list<std::pair<const char*, int32_t>> values) {
  std::vector<platform::RegistryValue> written;
  for (const auto& [name, value] : values) {
    if (!name) return kRegResultFailed;
    uint8_t data[4];
    EncodeDword(value, data);
    written.push_back(Value(name, platform::kRegDword, data, sizeof data));
  }
  if (!WriteValues(std::move(written))) {
    platform::DebugPrintf("registry values %s and the others with it could not be written\n",
                          values.size() ? values.begin()->first : "");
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
  if (missing && !WriteFloat(name, defaultValue, WriteDefault))
    platform::DebugPrintf("registry value %s could not be written\n", name);
  return defaultValue;
}

int32_t RegSetFloat(const char* name, float value) {
  if (!name) return kRegResultFailed;
  if (!WriteFloat(name, value)) {
    platform::DebugPrintf("registry value %s could not be written\n", name);
    return kRegResultFailed;
  }
  return kRegResultOk;
}

int32_t RegSetString(const char* name, const char* text) {
  if (!name || !text) return kRegResultFailed;
  if (!WriteString(name, text)) {
    platform::DebugPrintf("registry value %s could not be written\n", name);
    return kRegResultFailed;
  }
  return kRegResultOk;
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
  for (int32_t i = kTimePlaces - 2; i >= place; --i) {
    RegSetFloat(RecordName(prefix, track, i + 1).c_str(),
                RegGetFloat(RecordName(prefix, track, i).c_str(), kNoRecordTime));
    // RegGetString's buffer is copied before the next read.
    const std::string cls = RegGetString(RecordName(classPrefix.c_str(), track, i).c_str(), "Iridium");
    RegSetString(RecordName(classPrefix.c_str(), track, i + 1).c_str(), cls.c_str());
    const std::string holder = RegGetString(RecordName(holderPrefix.c_str(), track, i).c_str(), "Unknown");
    RegSetString(RecordName(holderPrefix.c_str(), track, i + 1).c_str(), holder.c_str());
  }
  RegSetFloat(RecordName(prefix, track, place).c_str(), time);
  RegSetString(RecordName(holderPrefix.c_str(), track, place).c_str(), gPlayerName);
  if (const char* cls = ClassText(gChosenClass))
    RegSetString(RecordName(classPrefix.c_str(), track, place).c_str(), cls);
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
  // and what lies below stays) or it falls off the end.
  std::string carriedName = RegGetString(RecordName("BPN", -1, place).c_str(), "Unknown");
  int32_t carriedPoints = RegGetInt(RecordName("BPP", -1, place).c_str(), 0);
  RegSetInt(RecordName("BPP", -1, place).c_str(), points);
  RegSetString(RecordName("BPN", -1, place).c_str(), gPlayerName);
  for (int32_t j = place + 1; j < kPointsPlaces && carriedName != gPlayerName; ++j) {
    const std::string name = RegGetString(RecordName("BPN", -1, j).c_str(), "Unknown");
    const int32_t value = RegGetInt(RecordName("BPP", -1, j).c_str(), 0);
    RegSetString(RecordName("BPN", -1, j).c_str(), carriedName.c_str());
    RegSetInt(RecordName("BPP", -1, j).c_str(), carriedPoints);
    carriedName = name;
    carriedPoints = value;
  }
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
