#include "platform/durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "platform/debug_output.h"
#include "platform/kill_point.h"

namespace platform {
namespace {

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mkostemp's name: the file's name, a dot and six letters or digits.
constexpr size_t kTemporaryLetters = 6;

// The name of the file whose write the temporary file of that name was, or
// "" when it is not such a name.
std::string_view WrittenFileOf(std::string_view name) {
  if (name.size() < kTemporaryLetters + 2) return {};
  const size_t dot = name.size() - kTemporaryLetters - 1;
  if (name[dot] != '.') return {};
  for (char c : name.substr(dot + 1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return {};
  return name.substr(0, dot);
}

}  // namespace

bool WriteFileDurably(const std::string& path, const void* data, size_t size, unsigned mode) {
  return WriteFilesDurably({DurableWrite{path, data, size, mode}});
}

bool WriteFilesDurably(const std::vector<DurableWrite>& files) {
  std::vector<std::string> temps;
  auto fail = [&temps](const std::string& path, int err) {
    for (const std::string& temp : temps) ::unlink(temp.c_str());
    DebugPrintf("Cannot write %s: %s\n", path.c_str(), std::strerror(err));
    return false;
  };
  for (const DurableWrite& file : files) {
    // A name of its own, beside the file: two instances sharing a game
    // folder never write into one another's temporary file.
    std::string temp = file.path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      DebugPrintf("Cannot write %s: %s\n", temp.c_str(), std::strerror(err));
      return fail(file.path, err);
    }
    temps.push_back(temp);
    // Made 0600: the asked bits are set before any byte is written.
    bool ok = ::fchmod(fd, static_cast<mode_t>(file.mode & 0777)) == 0 &&
              WriteAll(fd, static_cast<const unsigned char*>(file.data), file.size) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (!ok) return fail(file.path, err);
  }
  // A place that holds a folder takes no rename: found before the first
  // rename, it leaves the whole group unwritten.
  for (const DurableWrite& file : files) {
    struct stat st;
    if (::stat(file.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(file.path, EISDIR);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i].path;
    KillPointBeforeRename(path);
    if (::rename(temps[i].c_str(), path.c_str()) != 0) {
      const int err = errno;
      temps.erase(temps.begin(), temps.begin() + static_cast<std::ptrdiff_t>(i));
      return fail(path, err);
    }
    int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return true;
}

void RestrictToOwner(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
    ::chmod(path.c_str(), st.st_mode & 0700);
}

int RemoveInterruptedWrites(const std::vector<std::string>& files) {
  // The files' own names by their folders, each folder listed once.
  std::map<std::string, std::set<std::string, std::less<>>> written;
  for (const std::string& file : files) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash + 1 == file.size()) continue;
    written[FolderOf(file)].insert(file.substr(slash + 1));
  }
  int removed = 0;
  for (const auto& [folder, names] : written) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      const std::string_view file = WrittenFileOf(name);
      if (!file.empty() && names.find(file) != names.end()) found.push_back(folder + "/" + std::string(name));
    }
    ::closedir(dir);
    for (const std::string& path : found) {
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (::unlink(path.c_str()) == 0) {
        ++removed;
        DebugPrintf("Removed %s, left by a write that was stopped before it ended\n", path.c_str());
      }
    }
  }
  return removed;
}

}  // namespace platform
