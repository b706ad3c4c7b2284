#include "kernel/registry_values.h"

#include <cstring>
#include <utility>

#include "platform/registry.h"

namespace {

// The readers take values through a 260-character name buffer and, for
// texts, a 260-byte data buffer: longer ones never match.
constexpr size_t kNameBuffer = 260;
constexpr size_t kTextBuffer = 260;

// The value of the key with exactly this name, when it has this type. Names
// are unique within a key, so this is the first match of an enumeration.
bool FindValue(const char* keyPath, const char* valueName, uint32_t type, int root,
               platform::RegistryValue* out) {
  if (!keyPath || !valueName || root < 0 || root > 3) return false;
  if (std::strlen(valueName) >= kNameBuffer) return false;
  platform::RegistryValue value;
  if (!platform::RegistryGetValue(root, keyPath, valueName, &value) || value.type != type)
    return false;
  *out = std::move(value);
  return true;
}

}  // namespace

bool RegReadString(const char* keyPath, const char* valueName, char* out, size_t outSize,
                   int root) {
  platform::RegistryValue value;
  if (!out || !FindValue(keyPath, valueName, platform::kRegString, root, &value)) return false;
  if (value.data.size() > kTextBuffer) return false;
  // The text runs to its first zero (or to the end of data stored without one).
  size_t length = 0;
  while (length < value.data.size() && value.data[length] != 0) ++length;
  if (length >= kTextBuffer || length >= outSize) return false;
  std::memcpy(out, value.data.data(), length);
  out[length] = '\0';
  return true;
}

bool RegReadDword(const char* keyPath, const char* valueName, uint32_t* out, int root) {
  platform::RegistryValue value;
  if (!out || !FindValue(keyPath, valueName, platform::kRegDword, root, &value)) return false;
  if (value.data.size() != 4) return false;
  *out = static_cast<uint32_t>(value.data[0]) | static_cast<uint32_t>(value.data[1]) << 8 |
         static_cast<uint32_t>(value.data[2]) << 16 | static_cast<uint32_t>(value.data[3]) << 24;
  return true;
}

bool RegReadBinary(const char* keyPath, const char* valueName, void* buffer, size_t size,
                   int root, size_t* length) {
  if (length) *length = 0;
  platform::RegistryValue value;
  if (!FindValue(keyPath, valueName, platform::kRegBinary, root, &value)) return false;
  if (value.data.size() > size || (!buffer && !value.data.empty())) return false;
  if (!value.data.empty()) std::memcpy(buffer, value.data.data(), value.data.size());
  if (length) *length = value.data.size();
  return true;
}

bool RegWriteBinary(const char* keyPath, const char* valueName, const void* data, size_t size,
                    int root) {
  if (!keyPath || !valueName || root < 0 || root > 3) return false;
  return platform::RegistrySetValue(root, keyPath, valueName, platform::kRegBinary, data, size);
}
