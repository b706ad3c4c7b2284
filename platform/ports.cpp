#include "platform/ports.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/debug_output.h"

namespace platform {
namespace {

constexpr char kFirstParallelPort[] = "/dev/parport0";

class PpdevPort : public ParallelPort {
 public:
  explicit PpdevPort(int fd) : fd_(fd) {}
  ~PpdevPort() override {
    ioctl(fd_, PPRELEASE);
    close(fd_);
  }
  void WriteData(uint8_t value) override {
    unsigned char byte = value;
    ioctl(fd_, PPWDATA, &byte);  // a lamp byte lost to an error is replaced by the next
  }

 private:
  int fd_;
};

// The host port opened on the first write; an installed port replaces it.
std::unique_ptr<ParallelPort> gHostPort;
ParallelPort* gPort = nullptr;
bool gResolved = false;

}  // namespace

std::unique_ptr<ParallelPort> OpenParallelPort(const std::string& device) {
  int fd = open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    DebugPrintf("parallel port %s: %s; the lamps are not driven\n", device.c_str(),
                std::strerror(errno));
    return nullptr;
  }
  if (ioctl(fd, PPCLAIM) != 0) {
    DebugPrintf("parallel port %s cannot be claimed: %s; the lamps are not driven\n",
                device.c_str(), std::strerror(errno));
    close(fd);
    return nullptr;
  }
  return std::make_unique<PpdevPort>(fd);
}

void ParallelPortWrite(uint8_t value) {
  if (!gResolved) {
    gResolved = true;
    gHostPort = OpenParallelPort(kFirstParallelPort);
    gPort = gHostPort.get();
  }
  if (gPort) gPort->WriteData(value);
}

void ParallelPortInstall(ParallelPort* port) {
  gResolved = true;
  gHostPort.reset();
  gPort = port;
}

}  // namespace platform
