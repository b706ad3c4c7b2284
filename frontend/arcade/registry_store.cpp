#include "frontend/arcade/registry_store.h"

#include <cstring>
#include <bit>

#include "platform/debug_output.h"
#include "platform/registry.h"

const char kArcadeRegistryKey[] = "Software\\QUARIM\\Tyrovast";

namespace {

constexpr size_t kTextSize = 256;

void EncodeDword(int32_t value, uint8_t out[4]) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool WriteDword(const char* name, int32_t value) {
  uint8_t data[4];
  EncodeDword(value, data);
  return platform::RegistrySetValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, name,
                                    platform::kRegDword, data, sizeof data);
}

bool WriteFloat(const char* name, float value) {
  uint8_t data[4];
  EncodeDword(static_cast<int32_t>(std::bit_cast<uint32_t>(value)), data);
  return platform::RegistrySetValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, name,
                                    platform::kRegBinary, data, sizeof data);
}

bool WriteString(const char* name, const char* text) {
  return platform::RegistrySetValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, name,
                                    platform::kRegString, text, std::strlen(text) + 1);
}

// Reads the value, or reports that it is missing (writing it is the caller's
// part). False with *missing false when the key cannot be opened.
bool ReadValue(const char* name, platform::RegistryValue* out, bool* missing) {
  *missing = false;
  bool created = false;
  if (!platform::RegistryCreateKey(platform::kRegistryCurrentUser, kArcadeRegistryKey, &created))
    return false;
  if (!created &&
      platform::RegistryGetValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, name, out))
    return true;
  *missing = true;
  return false;
}

}  // namespace

int32_t RegGetInt(const char* name, int32_t defaultValue) {
  if (!name) return defaultValue;
  platform::RegistryValue value;
  bool missing = false;
  if (ReadValue(name, &value, &missing)) {
    if (value.type == platform::kRegDword && value.data.size() == 4) {
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(value.data[i]) << (8 * i);
      return static_cast<int32_t>(v);
    }
    platform::DebugPrintf("registry value %s is not a DWORD; using %d\n", name, defaultValue);
    return defaultValue;
  }
  if (missing && !WriteDword(name, defaultValue))
    platform::DebugPrintf("registry value %s could not be written\n", name);
  return defaultValue;
}

const char* RegGetString(const char* name, const char* defaultText) {
  static char text[kTextSize];
  const char* fallback = defaultText ? defaultText : "";
  platform::RegistryValue value;
  bool missing = false;
  if (name && ReadValue(name, &value, &missing) && value.type == platform::kRegString) {
    size_t n = value.data.size();
    if (n > 0 && value.data[n - 1] == 0) --n;  // the stored terminator
    if (n >= kTextSize) n = kTextSize - 1;
    std::memcpy(text, value.data.data(), n);
    text[n] = 0;
    return text;
  }
  if (name && missing && !WriteString(name, fallback))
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

float RegGetFloat(const char* name, float defaultValue) {
  if (!name) return defaultValue;
  platform::RegistryValue value;
  bool missing = false;
  if (ReadValue(name, &value, &missing)) {
    if (value.type == platform::kRegBinary && value.data.size() == 4) {
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(value.data[i]) << (8 * i);
      return std::bit_cast<float>(v);
    }
    missing = true;  // another type or size counts as missing
  }
  if (missing && !WriteFloat(name, defaultValue))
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
