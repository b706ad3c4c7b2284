// The registry: keys of named, typed values under four roots, kept on disk.
//
// Each root is one hive file in the home folder, in the registry editor's
// text format ("REGEDIT4", [key] lines, "name"="text", "name"=dword:..,
// "name"=hex:..). All four roots are file-backed: HKEY_CLASSES_ROOT.reg,
// HKEY_CURRENT_USER.reg, HKEY_LOCAL_MACHINE.reg, HKEY_USERS.reg; a hive file
// appears with the first write into its root.
//
// What callers may rely on:
// - Key paths are matched without regard to case ("Software\X" is
//   "SOFTWARE\x"); value names are matched exactly, case included.
// - Every write is on disk before the call returns (temporary file, fsync,
//   rename): a credit counted is never lost to a power cut. A write the
//   disk refuses (full, read-only) is kept: the call returns true, memory
//   holds the change and every read sees it, and the hive file is written
//   as soon as the disk takes it (platform/durable_file.h, WriteKeptFiles).
//   A call the store refuses (no root, a bad name, a hive that could not be
//   read) returns false and changes nothing.
// - Values keep their insertion order; rewriting a value keeps its place.
// - All calls are safe from any thread (the coin thread writes while the
//   window thread reads).
// - A damaged hive file (truncated, garbage) loads the lines it can read and
//   reports the rest on the debugger output; it never crashes the game.
//
// The game uses one store for the whole process. RegistryOpenStore names its
// folder; without that call the first access opens the home folder
// (platform/home.h). Tests open a temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The predefined roots, numbered as the game numbers them; any other number
// is no root and every call with it fails.
enum RegistryRoot : int {
  kRegistryClassesRoot = 0,
  kRegistryCurrentUser = 1,
  kRegistryLocalMachine = 2,
  kRegistryUsers = 3,
};

// Value types, numbered as the registry numbers them.
constexpr uint32_t kRegString = 1;  // REG_SZ: the text's bytes and its terminating zero
constexpr uint32_t kRegBinary = 3;  // REG_BINARY
constexpr uint32_t kRegDword = 4;   // REG_DWORD: 4 bytes, little-endian

// Limits of what the store accepts (the registry's own limits).
constexpr size_t kRegistryMaxKeyPath = 255 * 4;
constexpr size_t kRegistryMaxValueName = 16383;
constexpr size_t kRegistryMaxValueData = 1 << 20;

struct RegistryValue {
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// One set of hives over one folder. The process store below is one of these;
// tests make a second one over the same folder to see what reached the disk.
class RegistryStore {
 public:
  RegistryStore();
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // Reads the hive files of folder (created when missing). False when the
  // folder cannot be made; the store then stays closed and every call fails.
  bool Open(const std::string& folder);
  bool IsOpen() const;

  // Makes the key and its parents when missing; *created (when given) says
  // whether the key is new. The new key is written as every change is.
  bool CreateKey(int root, std::string_view path, bool* created = nullptr);
  bool KeyExists(int root, std::string_view path) const;
  // Writes a value, making its key when missing.
  bool SetValue(int root, std::string_view path, std::string_view name, uint32_t type,
                const void* data, size_t size);
  // Writes all the values into the key in one step on disk: after a power
  // cut the hive holds all of them or none.
  bool SetValues(int root, std::string_view path, const std::vector<RegistryValue>& values);
  // The value of exactly this name; false (out untouched) when there is none.
  bool GetValue(int root, std::string_view path, std::string_view name,
                RegistryValue* out) const;
  // The index-th value of the key (0 first); false past the last one.
  bool EnumValue(int root, std::string_view path, size_t index, RegistryValue* out) const;
  // Every value of the key, in order, as one look (no write comes between
  // two of them); false, out emptied, when the key does not exist.
  bool GetValues(int root, std::string_view path, std::vector<RegistryValue>* out) const;
  // Whether the store is open and the root's hive file was read when it
  // opened (or had none yet): what the store holds of the root is what the
  // disk holds. A hive that could not be read (a folder in its place, no
  // permission) is never written, and what the store shows of it is empty.
  bool HiveReadable(int root) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The process store.
bool RegistryOpenStore(const std::string& folder);
RegistryStore& Registry();

// Shorthands on the process store.
bool RegistryCreateKey(int root, std::string_view path, bool* created = nullptr);
bool RegistryKeyExists(int root, std::string_view path);
bool RegistrySetValue(int root, std::string_view path, std::string_view name, uint32_t type,
                      const void* data, size_t size);
bool RegistryGetValue(int root, std::string_view path, std::string_view name,
                      RegistryValue* out);
bool RegistryEnumValue(int root, std::string_view path, size_t index, RegistryValue* out);
bool RegistrySetValues(int root, std::string_view path, const std::vector<RegistryValue>& values);
bool RegistryGetValues(int root, std::string_view path, std::vector<RegistryValue>* out);
bool RegistryHiveReadable(int root);

// Whether a value of this name can be stored: at most kRegistryMaxValueName
// characters and none below 0x20 (a tab, a line break, 0x01 ..).
bool RegistryValidValueName(std::string_view name);

// The root's name as hive files and key lines write it ("HKEY_CURRENT_USER");
// nullptr for no root.
const char* RegistryRootName(int root);

}  // namespace platform
