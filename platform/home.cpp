/*
 * Works out and caches two absolute folder paths, one to write to and one holding the game's data,
 * and finds the running executable through /proc/self/exe. Each cached path is filled in at its
 * first request, unless a setter has stored one before. The setters do their file system work
 * before they take the lock, and leave the old path when it fails.
 */
#include "platform/home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/debug_output.h"

namespace platform {
namespace {

// Guards gHome and gGame, where empty means not yet worked out. The getters return references that
// outlive the lock, so set the folders before other threads read them.
std::mutex gMutex;
std::string gHome;
std::string gGame;

// Works on the text alone: links and ".." stay. In /srv, "save//" becomes "/srv/save".
std::string Absolute(const std::string& dir) {
  std::string path = dir;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool MakeFolders(const std::string& path) {
  // Starts past the root slash: "/a/b" makes "/a" at i = 2 and "/a/b" at i = 4.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // EEXIST also comes for a plain file, so the end result is checked here.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DefaultHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/tyrovast";
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.local/share/tyrovast";
  return Absolute(".tyrovast");
}

}  // namespace

const std::string& HomeFolder() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gHome.empty()) {
    gHome = Absolute(DefaultHome());
    // A failure is only logged: the path stays cached and later calls don't try again.
    if (!MakeFolders(gHome)) DebugPrintf("Cannot create home folder %s\n", gHome.c_str());
  }
  return gHome;
}

bool SetHomeFolder(const std::string& dir) {
  std::string path = Absolute(dir);
  if (dir.empty() || !MakeFolders(path)) {
    DebugPrintf("Cannot create home folder %s\n", path.c_str());
    return false;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  gHome = path;
  return true;
}

std::string HomePath(const std::string& name) { return HomeFolder() + "/" + name; }

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

std::string ExecutablePathAsStarted(const std::string& argv0, const std::string& startFolder) {
  const std::string running = ExecutablePath();
  if (argv0.find('/') == std::string::npos) return running;
  const std::string path = argv0[0] == '/' || startFolder.empty() ? argv0 : startFolder + "/" + argv0;
  struct stat named, self;
  // Device and inode together identify a file, whatever path or link led to it.
  if (path[0] != '/' || stat(path.c_str(), &named) != 0 || stat("/proc/self/exe", &self) != 0 ||
      named.st_dev != self.st_dev || named.st_ino != self.st_ino)
    return running;
  return path;
}

const std::string& GameFolder() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gGame.empty()) {
    std::string exe = ExecutablePath();
    size_t slash = exe.rfind('/');
    gGame = slash == std::string::npos || slash == 0 ? std::string("/") : exe.substr(0, slash);
  }
  return gGame;
}

bool SetGameFolder(const std::string& dir) {
  std::string path = Absolute(dir);
  struct stat st;
  if (dir.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    DebugPrintf("Game folder %s is not a folder\n", path.c_str());
    return false;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  gGame = path;
  return true;
}

}  // namespace platform
