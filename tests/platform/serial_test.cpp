#include "platform/serial.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/debug_output.h"
#include "tests/pty_pair.h"

namespace {

// The slave's settings, read through a descriptor opened before the port
// under test made the line exclusive.
termios Settings(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t;
}

TEST(SerialPort, SendsBytesUntranslatedAtTheBaudRateAndRestoresTheSettings) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // Held open, the slave keeps its settings between opens.
  int keep = open(pty.Slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(keep, 0);
  termios before = Settings(keep);
  platform::SerialSetDevice("COM1", pty.Slave());
  {
    auto port = platform::SerialOpen("COM1", 19200);
    ASSERT_NE(port, nullptr);
    termios now = Settings(keep);
    EXPECT_EQ(cfgetospeed(&now), B19200);
    EXPECT_EQ(now.c_oflag & OPOST, 0u);
    // Line ends, the frame marks and 0x00 go out as they are.
    const uint8_t bytes[] = {0xfd, 0x0a, 0x0d, 0x00, 0x7f, 0xfe};
    EXPECT_TRUE(port->Write(bytes, sizeof bytes));
    EXPECT_EQ(pty.ReadAvailable(), std::vector<uint8_t>(bytes, bytes + sizeof bytes));
  }
  termios after = Settings(keep);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  close(keep);
  platform::SerialSetDevice("COM1", "none");
}

// A line nobody reads: writes never wait, the ones the line cannot take are
// dropped whole, and once the far end reads again it gets every frame it was
// given whole and in order, a frame the device took only in part finished
// before the next.
TEST(SerialPort, AFullLineDropsWholeWritesWithoutWaiting) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  platform::SerialSetDevice("COM1", pty.Slave());
  auto port = platform::SerialOpen("COM1", 19200);
  ASSERT_NE(port, nullptr);
  auto frame = [](uint32_t n) {
    return std::vector<uint8_t>{0xfd, (uint8_t)n, (uint8_t)(n >> 8), (uint8_t)(n >> 16), 1, 2,
                                3,    4,          5,                 0xfe};
  };
  std::vector<uint32_t> taken;
  uint32_t n = 0;
  int dropped = 0;
  for (; n < 100000 && dropped < 3; ++n) {
    if (port->Write(frame(n).data(), 10))
      taken.push_back(n);
    else
      ++dropped;
  }
  EXPECT_EQ(dropped, 3) << "the line never filled";
  std::vector<uint8_t> line;
  for (std::vector<uint8_t> got; !(got = pty.ReadAvailable()).empty();)
    line.insert(line.end(), got.begin(), got.end());
  // One more frame after the far end has read: it follows the last taken.
  ASSERT_TRUE(port->Write(frame(n).data(), 10));
  taken.push_back(n);
  const std::vector<uint8_t> rest = pty.ReadAvailable();
  line.insert(line.end(), rest.begin(), rest.end());
  ASSERT_EQ(line.size(), taken.size() * 10);
  for (size_t k = 0; k < taken.size(); ++k)
    ASSERT_EQ(std::vector<uint8_t>(line.begin() + k * 10, line.begin() + k * 10 + 10),
              frame(taken[k]))
        << k;
  port.reset();
  platform::SerialSetDevice("COM1", "none");
}

TEST(SerialPort, PortNamesMapToHostDevices) {
  // The defaults, which the suites otherwise keep off ("" restores them).
  struct Case {
    const char* name;
    const char* device;
  } cases[] = {{"COM1", "/dev/ttyS0"}, {"COM3", "/dev/ttyS2"}, {"COM0", ""},
               {"LPT1", ""},           {"COM1x", ""},          {"COM", ""}};
  for (const Case& c : cases) {
    platform::SerialSetDevice(c.name, "");
    EXPECT_EQ(platform::SerialDevicePath(c.name), c.device) << c.name;
    platform::SerialSetDevice(c.name, "none");
  }
  // "none" leaves the port without a device: nothing is opened.
  platform::DebugOutputSetQuiet(true);
  EXPECT_EQ(platform::SerialDevicePath("COM3"), "");
  EXPECT_EQ(platform::SerialOpen("COM3", 19200), nullptr);
  platform::DebugOutputSetQuiet(false);
}

TEST(SerialPort, OpenFailsCleanly) {
  platform::DebugOutputSetQuiet(true);
  platform::SerialSetDevice("COM7", "/nonexistent/tty");
  EXPECT_EQ(platform::SerialOpen("COM7", 19200), nullptr);
  platform::SerialSetDevice("COM7", "none");
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  platform::SerialSetDevice("COM2", pty.Slave());
  EXPECT_EQ(platform::SerialOpen("COM2", 12345), nullptr);  // no such rate
  EXPECT_EQ(platform::SerialOpen("LPT1", 19200), nullptr);
  platform::SerialSetDevice("COM2", "none");
  platform::DebugOutputSetQuiet(false);
}

}  // namespace
