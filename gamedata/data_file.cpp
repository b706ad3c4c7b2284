#include "gamedata/data_file.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <strings.h>

#include "platform/debug_output.h"
#include "platform/durable_file.h"
#include "platform/home.h"

namespace {

namespace fs = std::filesystem;

// The host path of a game name: '\' and '/' separate folders, a relative
// name lies under the game folder, and each part matches the disk without
// regard to case (an exact match wins). A part that does not exist is kept
// as written, so the path names the file to create.
std::string HostPath(const char* name) {
  std::string text = name;
  fs::path path = (!text.empty() && text[0] == '/') ? fs::path("/") : fs::path(platform::GameFolder());
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\\/", start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    std::error_code ec;
    fs::path next = path / part;
    if (!fs::exists(next, ec)) {
      for (const auto& entry : fs::directory_iterator(path, ec)) {
        if (strcasecmp(entry.path().filename().c_str(), part.c_str()) == 0) {
          next = entry.path();
          break;
        }
      }
    }
    path = next;
  }
  return path.string();
}

}  // namespace

bool ReadGameDataFile(const char* name, std::vector<uint8_t>* out, size_t maxBytes) {
  out->clear();
  std::string path = HostPath(name);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  out->resize(maxBytes);
  size_t got = std::fread(out->data(), 1, maxBytes, file);
  std::fclose(file);
  out->resize(got);
  return true;
}

bool WriteGameDataFile(const char* name, const void* data, size_t size) {
  return platform::WriteFileDurably(HostPath(name), data, size);
}
