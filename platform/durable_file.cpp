#include "platform/durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/clock.h"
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

// One durable write of a group, without a word on the debugger output: 0
// when every file is on disk under its name, else the error that stopped it
// with the file it met it at in *failed (every old file kept, no temporary
// file left).
int WriteGroupOnce(const std::vector<DurableWrite>& files, std::string* failed) {
  std::vector<std::string> temps;
  auto fail = [&](const std::string& path, int err) {
    // The last first: a stop among these unlinks never leaves a later
    // file's temporary file (perhaps the one cut short) without the first
    // file's, which FinishInterruptedGroups would take for a group stopped
    // between its renames.
    for (auto temp = temps.rbegin(); temp != temps.rend(); ++temp) ::unlink(temp->c_str());
    *failed = path;
    // A write that wrote nothing and gave no reason: the disk had no room.
    return err != 0 ? err : ENOSPC;
  };
  for (const DurableWrite& file : files) {
    // A name of its own, beside the file: two instances sharing a game
    // folder never write into one another's temporary file.
    std::string temp = file.path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(file.path, errno);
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
  return 0;
}

// The writes the disk refused, each group with the bytes of its files, in
// the order they were refused. Every write that may be kept goes under the
// one lock, and a write drops every kept one that shares a file with it, so
// a kept write made again never follows a newer one of its file.
struct KeptFile {
  std::string path;
  std::string bytes;
  unsigned mode;
};
using KeptGroup = std::vector<KeptFile>;
std::mutex gKeptMutex;
std::vector<KeptGroup> gKept;
// How often the end of the game tries the kept writes again.
constexpr uint32_t kKeptRetryMs = 100;

std::vector<DurableWrite> Writes(const KeptGroup& group) {
  std::vector<DurableWrite> files;
  for (const KeptFile& file : group) files.push_back({file.path, file.bytes.data(), file.bytes.size(), file.mode});
  return files;
}

// Drops the kept groups that share a file with files; whether there was one.
bool DropOlder(const std::vector<DurableWrite>& files) {
  const size_t before = gKept.size();
  std::erase_if(gKept, [&](const KeptGroup& group) {
    return std::any_of(group.begin(), group.end(), [&](const KeptFile& kept) {
      return std::any_of(files.begin(), files.end(), [&](const DurableWrite& file) { return file.path == kept.path; });
    });
  });
  return gKept.size() != before;
}

}  // namespace

bool WriteFileDurably(const std::string& path, const void* data, size_t size, unsigned mode) {
  return WriteFilesDurably({DurableWrite{path, data, size, mode}});
}

bool WriteFilesDurably(const std::vector<DurableWrite>& files) {
  std::string failed;
  const int error = WriteGroupOnce(files, &failed);
  if (error != 0) DebugPrintf("Cannot write %s: %s\n", failed.c_str(), std::strerror(error));
  return error == 0;
}

bool WriteFileDurablyOrKeep(const std::string& path, const void* data, size_t size, unsigned mode) {
  return WriteFilesDurablyOrKeep({DurableWrite{path, data, size, mode}});
}

bool WriteFilesDurablyOrKeep(const std::vector<DurableWrite>& files) {
  if (files.empty()) return true;
  for (const DurableWrite& file : files) KillPointBeforeWrite(file.path);
  const std::string& name = files.front().path;
  {
    std::lock_guard<std::mutex> hold(gKeptMutex);
    std::string failed;
    const int error = WriteGroupOnce(files, &failed);
    // What was kept of these files is older than this write.
    const bool wasKept = DropOlder(files);
    if (error == 0) {
      if (wasKept) DebugPrintf("%s is written: the disk took it again\n", name.c_str());
      return true;
    }
    // Each refused write is named (they come with the game's own events, a
    // coin, a credit, a record); the tries made again are not.
    DebugPrintf("%s could not be written (%s): it is kept in memory and written as soon as the disk takes it\n",
                name.c_str(), std::strerror(error));
    KeptGroup group;
    for (const DurableWrite& file : files)
      group.push_back({file.path, std::string(static_cast<const char*>(file.data), file.size), file.mode});
    gKept.push_back(std::move(group));
  }
  for (const DurableWrite& file : files) KillPointAfterRefusal(file.path);
  return false;
}

size_t WriteKeptFiles() {
  std::lock_guard<std::mutex> hold(gKeptMutex);
  for (auto kept = gKept.begin(); kept != gKept.end();) {
    std::string failed;
    if (WriteGroupOnce(Writes(*kept), &failed) != 0) {
      ++kept;
      continue;
    }
    DebugPrintf("%s is written: the disk took it again\n", kept->front().path.c_str());
    kept = gKept.erase(kept);
  }
  return gKept.size();
}

size_t KeptFileWrites() {
  std::lock_guard<std::mutex> hold(gKeptMutex);
  return gKept.size();
}

bool WriteKeptFilesBeforeExit(uint32_t waitMs) {
  const int64_t start = ClockMicros();
  while (WriteKeptFiles() > 0 && ClockMicros() - start < int64_t(waitMs) * 1000) ClockSleepMs(kKeptRetryMs);
  std::lock_guard<std::mutex> hold(gKeptMutex);
  for (const KeptGroup& kept : gKept)
    DebugPrintf("%s was not written: the disk still refuses it, and the game ends without it\n",
                kept.front().path.c_str());
  return gKept.empty();
}

void RestrictToOwner(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
    ::chmod(path.c_str(), st.st_mode & 0700);
}

namespace {

// The temporary files of writes of the file (a host path) that a stop left
// beside it: regular files only.
std::vector<std::string> TemporaryFilesOf(const std::string& file) {
  std::vector<std::string> found;
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos || slash + 1 == file.size()) return found;
  const std::string folder = FolderOf(file);
  const std::string_view own = std::string_view(file).substr(slash + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (WrittenFileOf(name) != own) continue;
    const std::string path = folder + "/" + std::string(name);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.push_back(path);
  }
  ::closedir(dir);
  return found;
}

}  // namespace

int FinishInterruptedGroups(const std::vector<std::vector<std::string>>& groups) {
  int renamed = 0;
  for (const std::vector<std::string>& group : groups) {
    // Stopped before its first rename (or it never ran): the old files
    // stand, and RemoveInterruptedWrites removes what the write left.
    if (group.size() < 2 || !TemporaryFilesOf(group.front()).empty()) continue;
    for (size_t i = 1; i < group.size(); ++i) {
      const std::vector<std::string> temps = TemporaryFilesOf(group[i]);
      // One stopped write at a time: two are not a group's.
      if (temps.size() != 1) continue;
      if (::rename(temps.front().c_str(), group[i].c_str()) != 0) continue;
      int dir = ::open(FolderOf(group[i]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
      }
      ++renamed;
      DebugPrintf("%s is written from %s: a stop came after %s of its group was written\n", group[i].c_str(),
                  temps.front().c_str(), group.front().c_str());
    }
  }
  return renamed;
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
