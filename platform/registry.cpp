#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/durable_file.h"
#include "platform/home.h"

namespace platform {
namespace {

constexpr int kRootCount = 4;
constexpr const char* kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
// A hive larger than this is not a hive the game wrote (its own hold a few
// hundred values); only this much is read.
constexpr size_t kMaxHiveFile = 16u << 20;

struct Key {
  std::string path;  // as first written, components joined by '\'
  std::vector<RegistryValue> values;
  std::unordered_map<std::string, size_t> index;  // value name -> place in values
};
// Keys by their lower-case path, so that look-ups ignore case and the file
// lists parents before their children. A parent of a key exists without an
// entry of its own.
using Hive = std::map<std::string, Key>;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

bool HasControl(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20) return true;
  return false;
}

// Joins the components of a key path with single backslashes; empty
// components (leading, trailing or doubled backslashes) are dropped. False
// for a path the store cannot hold.
bool NormalisePath(std::string_view path, std::string* out) {
  if (path.size() > kRegistryMaxKeyPath || HasControl(path)) return false;
  out->clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      if (!out->empty()) out->push_back('\\');
      out->append(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return true;
}

bool ValidName(std::string_view name) { return RegistryValidValueName(name); }

// The key of this (normalised) path, made when missing.
Key* AddKey(Hive* hive, const std::string& path) {
  auto [it, inserted] = hive->try_emplace(LowerText(path));
  if (inserted) it->second.path = path;
  return &it->second;
}

// Whether the key exists: the root, a key of its own, or a parent of one.
bool HasKey(const Hive& hive, const std::string& lower) {
  if (lower.empty() || hive.count(lower)) return true;
  std::string prefix = lower + '\\';
  auto it = hive.lower_bound(prefix);
  return it != hive.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

void PutValue(Key* key, RegistryValue value) {
  auto [it, inserted] = key->index.try_emplace(value.name, key->values.size());
  if (inserted)
    key->values.push_back(std::move(value));
  else
    key->values[it->second] = std::move(value);
}

// ---- The text format -------------------------------------------------------

void AppendQuoted(std::string* out, std::string_view text) {
  out->push_back('"');
  for (char c : text) {
    if (c == '\\' || c == '"') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

// A text value is written as a quoted text when it is one: its bytes, one
// terminating zero, and nothing that would not read back the same.
bool IsPlainText(const RegistryValue& value) {
  if (value.type != kRegString || value.data.empty() || value.data.back() != 0) return false;
  for (size_t i = 0; i + 1 < value.data.size(); ++i)
    if (value.data[i] < 0x20) return false;
  return true;
}

void AppendValue(std::string* out, const RegistryValue& value) {
  static const char kHex[] = "0123456789abcdef";
  if (value.name.empty())
    out->push_back('@');
  else
    AppendQuoted(out, value.name);
  out->push_back('=');
  if (IsPlainText(value)) {
    AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                       value.data.size() - 1));
  } else if (value.type == kRegDword && value.data.size() == 4) {
    uint32_t v = static_cast<uint32_t>(value.data[0]) | static_cast<uint32_t>(value.data[1]) << 8 |
                 static_cast<uint32_t>(value.data[2]) << 16 |
                 static_cast<uint32_t>(value.data[3]) << 24;
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", v);
    out->append(text);
  } else {
    if (value.type == kRegBinary) {
      out->append("hex:");
    } else {
      char text[24];
      std::snprintf(text, sizeof text, "hex(%x):", value.type);
      out->append(text);
    }
    for (size_t i = 0; i < value.data.size(); ++i) {
      if (i) out->push_back(',');
      out->push_back(kHex[value.data[i] >> 4]);
      out->push_back(kHex[value.data[i] & 15]);
    }
  }
  out->append("\r\n");
}

std::string HiveText(int root, const Hive& hive) {
  std::string out = "REGEDIT4\r\n";
  for (const auto& [lower, key] : hive) {
    out.append("\r\n[");
    out.append(kRootNames[root]);
    if (!key.path.empty()) {
      out.push_back('\\');
      out.append(key.path);
    }
    out.append("]\r\n");
    for (const RegistryValue& value : key.values) AppendValue(&out, value);
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Reads a quoted text starting at line[*pos] == '"'; on success *pos is past
// the closing quote.
bool ParseQuoted(std::string_view line, size_t* pos, std::string* out) {
  size_t i = *pos + 1;
  out->clear();
  while (i < line.size()) {
    char c = line[i++];
    if (c == '"') {
      *pos = i;
      return true;
    }
    if (c == '\\' && i < line.size()) c = line[i++];
    out->push_back(c);
  }
  return false;
}

bool OnlySpace(std::string_view rest) {
  for (char c : rest)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// Reads "aa,bb,..." (spaces allowed around the bytes) into data.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>* data) {
  size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skip();
  while (i < text.size()) {
    if (i + 2 > text.size()) return false;
    int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0 || data->size() >= kRegistryMaxValueData) return false;
    data->push_back(static_cast<uint8_t>(hi << 4 | lo));
    i += 2;
    skip();
    if (i == text.size()) break;
    if (text[i] != ',') return false;
    ++i;
    skip();
  }
  return true;
}

// Reads the data part of a value line (after '='). A deletion ("-") gives
// false with *deletion set.
bool ParseData(std::string_view text, RegistryValue* value, bool* deletion) {
  *deletion = false;
  value->data.clear();
  if (!text.empty() && text[0] == '"') {
    size_t pos = 0;
    std::string body;
    if (!ParseQuoted(text, &pos, &body) || !OnlySpace(text.substr(pos))) return false;
    if (body.size() >= kRegistryMaxValueData) return false;
    value->type = kRegString;
    value->data.assign(body.begin(), body.end());
    value->data.push_back(0);
    return true;
  }
  if (Trim(text) == "-") {
    *deletion = true;
    return false;
  }
  if (text.substr(0, 6) == "dword:") {
    std::string_view digits = text.substr(6);
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t'))
      digits.remove_suffix(1);
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t v = 0;
    for (char c : digits) {
      int h = HexValue(c);
      if (h < 0) return false;
      v = v << 4 | static_cast<uint32_t>(h);
    }
    value->type = kRegDword;
    for (int i = 0; i < 4; ++i) value->data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return true;
  }
  if (text.substr(0, 4) == "hex:") {
    value->type = kRegBinary;
    return ParseHexBytes(text.substr(4), &value->data);
  }
  if (text.substr(0, 4) == "hex(") {
    size_t close = text.find("):", 4);
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    uint32_t type = 0;
    for (char c : text.substr(4, close - 4)) {
      int h = HexValue(c);
      if (h < 0) return false;
      type = type << 4 | static_cast<uint32_t>(h);
    }
    value->type = type;
    return ParseHexBytes(text.substr(close + 2), &value->data);
  }
  return false;
}

// Reads one value line ("name"=data or @=data) into value.
bool ParseValueLine(std::string_view line, RegistryValue* value, bool* deletion) {
  *deletion = false;
  size_t pos = 0;
  if (line[0] == '@') {
    value->name.clear();
    pos = 1;
  } else if (!ParseQuoted(line, &pos, &value->name)) {
    return false;
  }
  if (!ValidName(value->name)) return false;
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  return ParseData(line.substr(pos), value, deletion);
}

// Loads a hive's text. Lines that cannot be read are skipped and counted.
void ParseHive(int root, std::string_view text, Hive* hive, int* bad_lines, int* first_bad) {
  *bad_lines = 0;
  *first_bad = 0;
  Key* current = nullptr;
  bool in_foreign = false;  // a section of another root or a deletion: skipped
  int number = 0;
  size_t pos = 0;
  auto bad = [&](int line) {
    if ((*bad_lines)++ == 0) *first_bad = line;
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line(Trim(text.substr(pos, end - pos)));
    pos = end + 1;
    int line_number = ++number;
    // A value's data may go on over lines that end in a backslash.
    while (!line.empty() && line.back() == '\\' && line[0] != '[' && pos < text.size()) {
      line.pop_back();
      end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      line.append(Trim(text.substr(pos, end - pos)));
      pos = end + 1;
      ++number;
    }
    if (line.empty() || line[0] == ';') continue;
    if (line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00") continue;
    if (line[0] == '[') {
      current = nullptr;
      in_foreign = true;
      if (line.back() != ']') {
        bad(line_number);
        continue;
      }
      std::string_view inside = std::string_view(line).substr(1, line.size() - 2);
      if (!inside.empty() && inside[0] == '-') continue;  // a key deletion
      size_t slash = inside.find('\\');
      std::string_view root_name = inside.substr(0, slash);
      if (LowerText(root_name) != LowerText(kRootNames[root])) {
        bad(line_number);
        continue;
      }
      std::string path;
      if (!NormalisePath(slash == std::string_view::npos ? std::string_view() : inside.substr(slash + 1),
                         &path)) {
        bad(line_number);
        continue;
      }
      current = AddKey(hive, path);
      in_foreign = false;
      continue;
    }
    if (line[0] == '"' || line[0] == '@') {
      if (in_foreign) continue;
      RegistryValue value;
      bool deletion = false;
      if (!current || !ParseValueLine(line, &value, &deletion)) {
        if (!deletion) bad(line_number);
        continue;
      }
      PutValue(current, std::move(value));
      continue;
    }
    bad(line_number);
  }
}

// Replaces the hive file so that either the old or the new file is on disk
// whatever happens; a write the disk refuses is kept and made again as soon
// as the disk takes it. Hives hold the operator's settings, the internet
// password among them: only their owner may read them.
void WriteDurably(const std::string& file, const std::string& text) {
  WriteFileDurablyOrKeep(file, text.data(), text.size(), 0600);
}

bool ReadHiveFile(const std::string& file, std::string* text) {
  text->clear();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;  // no file yet: an empty hive
  // A hive left readable by others (an older copy) is closed to them now.
  struct stat st;
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0700);
  char buffer[65536];
  bool ok = true;
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    size_t room = kMaxHiveFile - text->size();
    text->append(buffer, std::min(static_cast<size_t>(n), room));
    if (text->size() >= kMaxHiveFile) {
      DebugPrintf("Registry: %s is larger than %zu bytes; the rest is ignored\n", file.c_str(),
                  kMaxHiveFile);
      break;
    }
  }
  ::close(fd);
  return ok;
}

bool MakeFolder(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ValidRoot(int root) { return root >= 0 && root < kRootCount; }

}  // namespace

struct RegistryStore::State {
  mutable std::mutex mutex;
  bool open = false;
  std::string folder;
  Hive hives[kRootCount];
  // A hive whose file could not be read is never written: the write would
  // replace values the game could not see.
  bool readable[kRootCount] = {};

  std::string File(int root) const { return folder + "/" + kRootNames[root] + ".reg"; }

  const Key* Find(int root, std::string_view path) const {
    std::string norm;
    if (!open || !ValidRoot(root) || !NormalisePath(path, &norm)) return nullptr;
    auto it = hives[root].find(LowerText(norm));
    return it == hives[root].end() ? nullptr : &it->second;
  }

  // Applies change to the hive and writes the hive file. A write the disk
  // refuses (full, read-only) is kept: memory holds the change, every read
  // sees it, and the file is written with it as soon as the disk takes it,
  // so a credit counted on a full disk is never lost while the game runs.
  template <typename Change>
  bool Commit(int root, Change change) {
    if (!readable[root]) {
      DebugPrintf("Registry: %s was not readable at start; not written\n", File(root).c_str());
      return false;
    }
    Hive copy = hives[root];
    if (!change(&copy)) return false;
    WriteDurably(File(root), HiveText(root, copy));
    hives[root] = std::move(copy);
    return true;
  }
};

RegistryStore::RegistryStore() : state_(std::make_unique<State>()) {}
RegistryStore::~RegistryStore() = default;

bool RegistryStore::Open(const std::string& folder) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->open = false;
  for (Hive& hive : state_->hives) hive.clear();
  std::string dir = folder;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty() || !MakeFolder(dir)) {
    DebugPrintf("Registry: cannot use folder %s\n", folder.c_str());
    return false;
  }
  state_->folder = dir;
  for (int root = 0; root < kRootCount; ++root) {
    std::string file = state_->File(root);
    std::string text;
    state_->readable[root] = ReadHiveFile(file, &text);
    if (!state_->readable[root]) {
      DebugPrintf("Registry: cannot read %s\n", file.c_str());
      continue;
    }
    int bad_lines = 0, first_bad = 0;
    ParseHive(root, text, &state_->hives[root], &bad_lines, &first_bad);
    if (bad_lines)
      DebugPrintf("Registry: %s: %d unreadable lines skipped (first at line %d)\n",
                  file.c_str(), bad_lines, first_bad);
  }
  state_->open = true;
  return true;
}

bool RegistryStore::IsOpen() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->open;
}

bool RegistryStore::CreateKey(int root, std::string_view path, bool* created) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::string norm;
  if (!state_->open || !ValidRoot(root) || !NormalisePath(path, &norm)) return false;
  if (HasKey(state_->hives[root], LowerText(norm))) {
    if (created) *created = false;
    return true;
  }
  bool ok = state_->Commit(root, [&](Hive* hive) {
    AddKey(hive, norm);
    return true;
  });
  if (ok && created) *created = true;
  return ok;
}

bool RegistryStore::KeyExists(int root, std::string_view path) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::string norm;
  if (!state_->open || !ValidRoot(root) || !NormalisePath(path, &norm)) return false;
  return HasKey(state_->hives[root], LowerText(norm));
}

bool RegistryStore::SetValue(int root, std::string_view path, std::string_view name,
                             uint32_t type, const void* data, size_t size) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::string norm;
  if (!state_->open || !ValidRoot(root) || !NormalisePath(path, &norm) || !ValidName(name) ||
      size > kRegistryMaxValueData || (size && !data))
    return false;
  RegistryValue value;
  value.name = std::string(name);
  value.type = type;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  value.data.assign(bytes, bytes + size);
  return state_->Commit(root, [&](Hive* hive) {
    PutValue(AddKey(hive, norm), std::move(value));
    return true;
  });
}

bool RegistryStore::SetValues(int root, std::string_view path,
                              const std::vector<RegistryValue>& values) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::string norm;
  if (!state_->open || !ValidRoot(root) || !NormalisePath(path, &norm)) return false;
  for (const RegistryValue& value : values)
    if (!ValidName(value.name) || value.data.size() > kRegistryMaxValueData) return false;
  return state_->Commit(root, [&](Hive* hive) {
    Key* key = AddKey(hive, norm);
    for (const RegistryValue& value : values) PutValue(key, value);
    return true;
  });
}

bool RegistryStore::GetValue(int root, std::string_view path, std::string_view name,
                             RegistryValue* out) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const Key* key = state_->Find(root, path);
  if (!key) return false;
  auto it = key->index.find(std::string(name));
  if (it == key->index.end()) return false;
  if (out) *out = key->values[it->second];
  return true;
}

bool RegistryStore::EnumValue(int root, std::string_view path, size_t index,
                              RegistryValue* out) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const Key* key = state_->Find(root, path);
  if (!key || index >= key->values.size()) return false;
  if (out) *out = key->values[index];
  return true;
}

bool RegistryStore::GetValues(int root, std::string_view path,
                              std::vector<RegistryValue>* out) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  out->clear();
  const Key* key = state_->Find(root, path);
  if (!key) return false;
  *out = key->values;
  return true;
}

bool RegistryStore::HiveReadable(int root) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->open && ValidRoot(root) && state_->readable[root];
}

namespace {
std::mutex gStoreMutex;
RegistryStore* gStore = nullptr;  // never destroyed: the coin thread may write during exit
}  // namespace

bool RegistryOpenStore(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gStoreMutex);
  if (!gStore) gStore = new RegistryStore;
  return gStore->Open(folder);
}

RegistryStore& Registry() {
  std::lock_guard<std::mutex> lock(gStoreMutex);
  if (!gStore) gStore = new RegistryStore;
  if (!gStore->IsOpen()) gStore->Open(HomeFolder());
  return *gStore;
}

bool RegistryCreateKey(int root, std::string_view path, bool* created) {
  return Registry().CreateKey(root, path, created);
}
bool RegistryKeyExists(int root, std::string_view path) {
  return Registry().KeyExists(root, path);
}
bool RegistrySetValue(int root, std::string_view path, std::string_view name, uint32_t type,
                      const void* data, size_t size) {
  return Registry().SetValue(root, path, name, type, data, size);
}
bool RegistryGetValue(int root, std::string_view path, std::string_view name,
                      RegistryValue* out) {
  return Registry().GetValue(root, path, name, out);
}
bool RegistryEnumValue(int root, std::string_view path, size_t index, RegistryValue* out) {
  return Registry().EnumValue(root, path, index, out);
}

bool RegistrySetValues(int root, std::string_view path, const std::vector<RegistryValue>& values) {
  return Registry().SetValues(root, path, values);
}
bool RegistryGetValues(int root, std::string_view path, std::vector<RegistryValue>* out) {
  return Registry().GetValues(root, path, out);
}
bool RegistryHiveReadable(int root) { return Registry().HiveReadable(root); }

bool RegistryValidValueName(std::string_view name) {
  return name.size() <= kRegistryMaxValueName && !HasControl(name);
}

const char* RegistryRootName(int root) { return ValidRoot(root) ? kRootNames[root] : nullptr; }

}  // namespace platform
