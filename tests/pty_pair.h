// A pseudo-terminal pair standing in for a serial line: the code under test
// opens the slave side as its port, the test reads what reached the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

class PtyPair {
 public:
  PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      const char* name = ptsname(master_);
      if (name) slave_ = name;
    }
  }
  ~PtyPair() {
    if (master_ >= 0) close(master_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return !slave_.empty(); }
  const std::string& Slave() const { return slave_; }

  // Sends bytes towards the code under test, as the device would.
  bool Send(const std::vector<uint8_t>& bytes) {
    return master_ >= 0 && write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }

  // The bytes sent that the code under test has neither read nor dropped,
  // seen through a second opening of the slave side; -1 when it cannot be
  // opened (an exclusive port opens again only for root).
  int WaitingAtSlave() const {
    int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) waiting = -1;
    close(fd);
    return waiting;
  }

  // Everything that arrives until the line stays quiet for a moment.
  std::vector<uint8_t> ReadAvailable() {
    std::vector<uint8_t> bytes;
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, bytes.empty() ? 100 : 20) > 0 && (p.revents & POLLIN)) {
      uint8_t buffer[256];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
  }

 private:
  int master_ = -1;
  std::string slave_;
};
