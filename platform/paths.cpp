#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/home.h"

namespace platform {
namespace {

// A folder's entries by lower-case name. A listing read while the folder's
// change time is within this many seconds of now may miss a change made in
// the same clock tick, so it is read again on the next use.
constexpr time_t kRacySeconds = 2;

struct Listing {
  timespec mtime{};
  bool racy = false;
  std::unordered_map<std::string, std::string> byLower;
};

std::mutex gMutex;
std::unordered_map<std::string, Listing> gListings;
std::map<char, std::string> gDrives;

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Why the last resolve on this thread found no file, when it was not that
// the name is missing: the system would not list a folder for want of its
// own resources (too many open files, no memory). 0 otherwise.
thread_local int tListRefused = 0;

// The listing of a host folder, read again when the folder has changed;
// null when it is no folder or cannot be listed. Called with gMutex held.
const Listing* ListFolder(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    gListings.erase(folder);
    return nullptr;
  }
  auto found = gListings.find(folder);
  if (found != gListings.end() && !found->second.racy && SameTime(found->second.mtime, st.st_mtim))
    return &found->second;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) tListRefused = errno;
    return nullptr;
  }
  Listing listing;
  listing.mtime = st.st_mtim;
  listing.racy = std::time(nullptr) - st.st_mtim.tv_sec < kRacySeconds;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Of names that differ only in case, the smallest wins, whatever order
    // the folder lists them in.
    auto [it, inserted] = listing.byLower.emplace(Lower(name), name);
    if (!inserted && name < it->second) it->second = name;
  }
  closedir(dir);
  return &(gListings[folder] = std::move(listing));
}

// Splits a game name into its host base folder and its parts; false when it
// names an unmapped drive.
bool Split(const std::string& name, std::string& base, std::vector<std::string>& parts) {
  size_t start = 0;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto drive = gDrives.find(static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
    if (drive == gDrives.end()) return false;
    base = drive->second;
    start = 2;
  } else if (!name.empty() && name[0] == '/') {
    base = "";
  } else {
    base = GameFolder();
  }
  std::string part;
  for (size_t i = start; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      part += name[i];
    }
  }
  return true;
}

// Resolves the parts one by one; the last part may be missing when
// allowMissingLast (it is then kept as written).
std::string Resolve(const std::string& name, bool allowMissingLast) {
  tListRefused = 0;
  std::string base;
  std::vector<std::string> parts;
  if (!Split(name, base, parts)) return std::string();
  std::string exact = base;
  for (const std::string& part : parts) {
    exact += '/';
    exact += part;
  }
  if (exact.empty()) exact.push_back('/');
  struct stat st;
  if (stat(exact.c_str(), &st) == 0) return exact;

  std::lock_guard<std::mutex> lock(gMutex);
  std::string path = base;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part == "..") {
      path += "/..";
      continue;
    }
    const Listing* listing = ListFolder(path.empty() ? std::string("/") : path);
    if (!listing) return std::string();
    auto found = listing->byLower.find(Lower(part));
    if (found != listing->byLower.end()) {
      path += "/" + found->second;
    } else if (last && allowMissingLast) {
      path += "/" + part;
    } else {
      return std::string();
    }
  }
  return path.empty() ? std::string("/") : path;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

void PathsMapDrive(char letter, const std::string& folder) {
  std::lock_guard<std::mutex> lock(gMutex);
  char key = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) {
    gDrives.erase(key);
  } else {
    gDrives[key] = path == "/" ? std::string() : path;
  }
}

std::string PathFind(const std::string& name) { return Resolve(name, false); }

std::string PathForCreate(const std::string& name) { return Resolve(name, true); }

FILE* PathOpen(const std::string& name, const char* given) {
  if (!given || !given[0]) return nullptr;
  // Closed when the program runs another (the daily restart, the reboot
  // command): the file is the game's alone.
  const std::string closeOnExec = std::string(given) + "e";
  const char* mode = closeOnExec.c_str();
  if (mode[0] == 'r') {
    std::string path = PathFind(name);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
      // A folder the system would not list says why, as an open would.
      errno = tListRefused ? tListRefused : ENOENT;
      return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
      errno = EISDIR;
      return nullptr;
    }
    return std::fopen(path.c_str(), mode);
  }
  std::string path = PathForCreate(name);
  if (path.empty()) {
    errno = tListRefused ? tListRefused : ENOENT;
    return nullptr;
  }
  FILE* file = std::fopen(path.c_str(), mode);
  std::lock_guard<std::mutex> lock(gMutex);
  gListings.erase(FolderOf(path));
  return file;
}

long PathFileSize(const std::string& name) {
  std::string path = PathFind(name);
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long>(st.st_size);
}

void PathsFlushCache() {
  std::lock_guard<std::mutex> lock(gMutex);
  gListings.clear();
}

}  // namespace platform
