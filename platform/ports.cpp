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

class RecordFilePort : public ParallelPort {
 public:
  explicit RecordFilePort(int fd) : fd_(fd) {}
  ~RecordFilePort() override { close(fd_); }
  void WriteData(uint8_t value) override {
    if (write(fd_, &value, 1) != 1) DebugOutput("lamp record: a byte was not written\n");
  }

 private:
  int fd_;
};

std::string gDevice = kFirstParallelPort;
// The host port opened on the first write; an installed port replaces it.
std::unique_ptr<ParallelPort> gHostPort;
ParallelPort* gPort = nullptr;
bool gResolved = false;

}  // namespace

std::unique_ptr<ParallelPort> OpenParallelPort(const std::string& device) {
  if (device == "none") {
    DebugOutput("parallel port: none; the lamps are not driven\n");
    return nullptr;
  }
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

std::unique_ptr<ParallelPort> OpenParallelPortRecordFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    DebugPrintf("lamp record %s: %s\n", path.c_str(), std::strerror(errno));
    return nullptr;
  }
  return std::make_unique<RecordFilePort>(fd);
}

void ParallelPortSetDevice(const std::string& device) {
  gDevice = device.empty() ? kFirstParallelPort : device;
}

void ParallelPortWrite(uint8_t value) {
  if (!gResolved) {
    gResolved = true;
    gHostPort = OpenParallelPort(gDevice);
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
