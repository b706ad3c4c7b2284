// The single-instance lock: one running game per home folder.
//
// The lock is an exclusive flock on "<name>.lock" in the home folder, taken
// without waiting. It lasts while the InstanceLock object lives (the game
// holds it for the program's life) and ends with the process, however it
// ends, so a crashed game never blocks the next start. A second holder, in
// another process or through another InstanceLock of this one, is refused.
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
  // holder has it or the lock file cannot be opened.
  bool Acquire(const std::string& name);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
