// A small filesystem made for one test: a tmpfs mounted in a mount
// namespace of the test's own, so that nothing outside sees it and it goes
// away with the test's process. The test fills it up to make the next write
// that needs room fail as on a full disk, and empties it to give the room
// back. Making the namespace and the mount needs root (the tests run as
// root in CI); where the system refuses, the test skips.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

class SmallDisk {
 public:
  SmallDisk() = default;
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }

  // Once per process: the mounts made after it stay in this process and
  // its children, and never reach the machine's own. The namespace is the
  // calling thread's and that of the threads it starts afterwards: a test
  // whose mounts a thread of the game must see (the score table's) calls
  // this before that thread starts.
  static bool OwnMounts(std::string* why) {
    static int shared = -1;
    if (shared < 0) shared = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                                 ? 0
                                 : errno;
    if (shared != 0) {
      *why = std::string("no mount namespace of its own: ") + std::strerror(shared);
      return false;
    }
    return true;
  }

  // Mounts a tmpfs of the given size on folder (made when missing). False,
  // with the reason, when the system does not let this process do it.
  // At most the given number of inodes when not 0.
  bool Mount(const std::string& folder, size_t bytes, std::string* why, size_t inodes = 0) {
    folder_ = folder;
    std::filesystem::create_directories(folder);
    if (!OwnMounts(why)) return false;
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (inodes > 0) options += ",nr_inodes=" + std::to_string(inodes);
    if (mount("tyrovast-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      *why = std::string("no tmpfs mount: ") + std::strerror(errno);
      return false;
    }
    mounted_ = true;
    return true;
  }

  // Takes every free byte with one file: the next write that needs room is
  // refused with "No space left on device".
  void Fill() {
    const std::string file = folder_ + "/.filled";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::vector<char> block(65536, 0);
    for (size_t size = block.size(); size > 0;) {
      if (write(fd, block.data(), size) < 0) {
        if (errno != ENOSPC) break;
        size /= 2;  // the last pages, down to the last byte
      }
    }
    close(fd);
  }
  // Gives the room back.
  void Empty() { std::filesystem::remove(folder_ + "/.filled"); }
  // Makes the filesystem read-only, or writable again: a write is then
  // refused with "Read-only file system".
  bool SetReadOnly(bool on) {
    return mounted_ && mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | (on ? MS_RDONLY : 0), nullptr) == 0;
  }

  // Takes every free inode with empty files: the next file made is refused
  // with "No space left on device", while files there still take bytes.
  void FillInodes() {
    for (int i = inodesTaken_;; ++i) {
      const int fd = open((folder_ + "/.inode" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) break;
      close(fd);
      inodesTaken_ = i + 1;
    }
  }
  void EmptyInodes() {
    for (int i = 0; i < inodesTaken_; ++i) std::filesystem::remove(folder_ + "/.inode" + std::to_string(i));
    inodesTaken_ = 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  int inodesTaken_ = 0;
};
