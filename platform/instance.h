// The single-instance locks: one running game per home folder and one per
// game folder.
//
// A lock is an exclusive flock, taken without waiting (the data builder
// waits for a game folder's): on "<name>.lock" in
// the home folder, or on a game folder itself (so it holds for the folder
// whatever path names it: a symbolic link or a relative path reaches the
// same lock). It lasts while the InstanceLock object lives (the game holds
// it for the program's life) and ends with the process, however it ends, so
// a crashed game never blocks the next start. A second holder, in another
// process or through another InstanceLock of this one, is refused.
#pragma once

#include <string>

namespace platform {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock named name (a plain file name); false when another
  // holder has it or the lock file cannot be opened (a home that cannot be
  // written): problem() then tells which.
  bool Acquire(const std::string& name);
  // Takes the lock of the folder; false when another holder has it or the
  // folder cannot be opened.
  bool AcquireFolder(const std::string& folder);
  // The same, waiting while another holder has it; false only when the
  // folder cannot be opened or locked.
  bool AcquireFolderWaiting(const std::string& folder);
  void Release();
  bool held() const { return fd_ >= 0; }
  // Why the last refused Acquire or AcquireFolder failed when it was not
  // another holder (the system's reason); empty when another holder has
  // the lock.
  const std::string& problem() const { return problem_; }

 private:
  int OpenFolder(const std::string& folder);
  bool Lock(int fd, const std::string& what, bool wait);
  int fd_ = -1;
  std::string problem_;
};

}  // namespace platform
