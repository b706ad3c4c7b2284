#include "platform/ports.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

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

// A byte that cannot be written (a full disk) is left out of the record: the
// first is said in the log with its reason, and how many were left out when
// the record is closed, rather than a line for every lamp byte.
class RecordFilePort : public ParallelPort {
 public:
  RecordFilePort(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~RecordFilePort() override {
    close(fd_);
    if (lost_ > 0) DebugPrintf("lamp record %s: %llu lamp bytes were not written\n", path_.c_str(), lost_);
  }
  void WriteData(uint8_t value) override {
    ssize_t written;
    while ((written = write(fd_, &value, 1)) < 0 && errno == EINTR) {
    }
    if (written == 1) return;
    if (lost_++ == 0)
      DebugPrintf("lamp record %s: a lamp byte cannot be written (%s); those that cannot are left out\n",
                  path_.c_str(), written < 0 ? std::strerror(errno) : "nothing written");
  }

 private:
  int fd_;
  std::string path_;
  unsigned long long lost_ = 0;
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
  return std::make_unique<RecordFilePort>(fd, path);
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
