/*
 * Takes an exclusive flock on an open descriptor and keeps that descriptor as the proof of holding
 * it. The acquiring methods open a lock file or a folder and hand the descriptor to Lock, which
 * stores it in fd_ or closes it. While fd_ is set, a further acquire returns true at once,
 * whatever name or folder it is given, so an object holds one lock at a time.
 */
#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/debug_output.h"
#include "platform/home.h"

namespace platform {

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(const std::string& name) {
  if (fd_ >= 0) return true;
  problem_.clear();
  // A slash would let the name lead out of the home folder.
  if (name.empty() || name.find('/') != std::string::npos) {
    problem_ = "the lock's name is no plain file name";
    return false;
  }
  std::string path = HomePath(name + ".lock");
  // Close-on-exec: a restarted game must be able to take the lock again.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    problem_ = std::strerror(errno);
    DebugPrintf("Cannot open the instance lock %s: %s\n", path.c_str(), problem_.c_str());
    return false;
  }
  return Lock(fd, path, false);
}

int InstanceLock::OpenFolder(const std::string& folder) {
  problem_.clear();
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    problem_ = std::strerror(errno);
    DebugPrintf("Cannot open the folder %s for its lock: %s\n", folder.c_str(), problem_.c_str());
  }
  return fd;
}

bool InstanceLock::AcquireFolder(const std::string& folder) {
  if (fd_ >= 0) return true;
  int fd = OpenFolder(folder);
  return fd >= 0 && Lock(fd, folder, false);
}

bool InstanceLock::AcquireFolderWaiting(const std::string& folder) {
  if (fd_ >= 0) return true;
  int fd = OpenFolder(folder);
  return fd >= 0 && Lock(fd, folder, true);
}

bool InstanceLock::Lock(int fd, const std::string& what, bool wait) {
  int result;
  // A signal can interrupt flock, above all while it waits, so EINTR means trying again.
  while ((result = flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    // Another holder is no error: problem_ stays empty, which is how callers tell the two cases
    // apart.
    if (errno != EWOULDBLOCK) {
      problem_ = std::strerror(errno);
      DebugPrintf("Cannot lock %s: %s\n", what.c_str(), problem_.c_str());
    }
    // Closed only after errno has been read, as close may change it.
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  // A flock belongs to the open file, which a forked child would share, so closing alone might not
  // end it.
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

}  // namespace platform
