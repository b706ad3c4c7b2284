// A pseudo-terminal pair standing in for a serial line: the code under test
// opens the slave side as its port, the test reads what reached the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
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
