#include "platform/serial.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "platform/debug_output.h"

namespace platform {
namespace {

std::map<std::string, std::string> gDevices;

bool BaudConstant(uint32_t baud, speed_t* out) {
  switch (baud) {
    case 9600: *out = B9600; return true;
    case 19200: *out = B19200; return true;
    case 38400: *out = B38400; return true;
    case 57600: *out = B57600; return true;
    case 115200: *out = B115200; return true;
    default: return false;
  }
}

class TermiosPort : public SerialPort {
 public:
  TermiosPort(int fd, const termios& found) : fd_(fd), found_(found) {}
  ~TermiosPort() override {
    tcsetattr(fd_, TCSANOW, &found_);
    close(fd_);
  }
  // Only what came in from the line is dropped; the output queue is kept so
  // that a frame on its way out is not cut.
  void Purge() override { tcflush(fd_, TCIFLUSH); }
  void PurgeAll() override {
    tcflush(fd_, TCIOFLUSH);
    pending_.clear();
  }
  // Never waits: the descriptor is non-blocking and nothing drains it. A
  // write is dropped whole while the line still holds more than
  // kSerialMaxQueued unsent bytes or the tail of an earlier write; when the
  // device takes only part of a write, the rest goes out first on the next
  // calls, so the line only ever carries whole writes.
  bool Write(const void* data, size_t size) override {
    if (!SendPending()) return false;
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 &&
        static_cast<size_t>(queued) > kSerialMaxQueued)
      return false;
    const ssize_t n = write(fd_, data, size);
    if (n <= 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    pending_.assign(bytes + n, bytes + size);
    return true;
  }

 private:
  // False while some of the earlier write is still waiting for the device.
  bool SendPending() {
    if (pending_.empty()) return true;
    const ssize_t n = write(fd_, pending_.data(), pending_.size());
    if (n > 0) pending_.erase(pending_.begin(), pending_.begin() + n);
    return pending_.empty();
  }

  int fd_;
  termios found_;
  std::vector<uint8_t> pending_;
};

}  // namespace

void SerialSetDevice(const std::string& name, const std::string& device) {
  if (device.empty())
    gDevices.erase(name);
  else
    gDevices[name] = device;
}

std::string SerialDevicePath(const std::string& name) {
  auto it = gDevices.find(name);
  if (it != gDevices.end()) return it->second == "none" ? std::string() : it->second;
  if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "COM") != 0) return "";
  int number = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return "";
    number = number * 10 + (name[i] - '0');
  }
  if (number < 1) return "";
  return "/dev/ttyS" + std::to_string(number - 1);
}

std::unique_ptr<SerialPort> SerialOpen(const std::string& name, uint32_t baud) {
  std::string device = SerialDevicePath(name);
  speed_t speed;
  if (device.empty() || !BaudConstant(baud, &speed)) {
    DebugPrintf("serial port %s at %u baud is not available\n", name.c_str(), baud);
    return nullptr;
  }
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    DebugPrintf("serial port %s (%s): %s\n", name.c_str(), device.c_str(), std::strerror(errno));
    return nullptr;
  }
  termios found;
  if (ioctl(fd, TIOCEXCL) != 0 || tcgetattr(fd, &found) != 0) {
    DebugPrintf("serial port %s (%s) cannot be set up: %s\n", name.c_str(), device.c_str(),
                std::strerror(errno));
    close(fd);
    return nullptr;
  }
  termios working = found;
  cfmakeraw(&working);
  working.c_cflag |= CLOCAL | CREAD;
  working.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  // Reads return whatever has arrived within a tenth of a second.
  working.c_cc[VMIN] = 0;
  working.c_cc[VTIME] = 1;
  cfsetispeed(&working, speed);
  cfsetospeed(&working, speed);
  if (tcsetattr(fd, TCSANOW, &working) != 0) {
    DebugPrintf("serial port %s (%s) cannot be set to %u baud: %s\n", name.c_str(),
                device.c_str(), baud, std::strerror(errno));
    close(fd);
    return nullptr;
  }
  return std::make_unique<TermiosPort>(fd, found);
}

}  // namespace platform
