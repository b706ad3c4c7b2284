/*
 * Checks that lamp bytes written through the global ParallelPortWrite reach whichever port is
 * installed, first with a recording port in memory and then with one that appends to a file. The
 * installed port is shared by the whole process, so each test that installs one removes it again
 * before the port object is destroyed. Tests that provoke failures quiet the debug output
 * meanwhile, and the last one sends it to a log file that it reads back.
 */
#include "platform/ports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../temp_folder.h"

#include "platform/debug_output.h"

namespace {

TEST(ParallelPort, WritesReachTheInstalledPortInOrder) {
  platform::RecordingParallelPort port;
  platform::ParallelPortInstall(&port);
  for (uint8_t value : {0x01, 0x00, 0xff, 0x21}) platform::ParallelPortWrite(value);
  EXPECT_EQ(port.Writes(), (std::vector<uint8_t>{0x01, 0x00, 0xff, 0x21}));
  platform::ParallelPortInstall(nullptr);
  platform::ParallelPortWrite(0x02);  // no port: the byte goes nowhere
  // The recorder still holds the four earlier bytes, so removing it really cut it off.
  EXPECT_EQ(port.Writes().size(), 4u);
}

TEST(ParallelPort, DevicesThatAreNoParallelPortDoNotOpen) {
  platform::DebugOutputSetQuiet(true);
  // /dev/null exists and can be opened, so it shows that opening alone is not enough to be
  // accepted as a parallel port.
  for (const char* device : {"/nonexistent/parport0", "/dev/null", "none"})
    EXPECT_EQ(platform::OpenParallelPort(device), nullptr) << device;
  platform::DebugOutputSetQuiet(false);
}

TEST(ParallelPortRecordFile, EveryByteIsAppendedToTheFile) {
  TempFolder folder;
  const std::string path = folder.path() + "/lamps.bin";
  {
    auto port = platform::OpenParallelPortRecordFile(path);
    ASSERT_NE(port, nullptr);
    platform::ParallelPortInstall(port.get());
    for (uint8_t value : {0x01, 0x00, 0x21}) platform::ParallelPortWrite(value);
    // Removed while the port still lives; the end of the block then destroys it, and only after
    // that is the file read.
    platform::ParallelPortInstall(nullptr);
  }
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x01, 0x00, 0x21}));
  platform::DebugOutputSetQuiet(true);
  EXPECT_EQ(platform::OpenParallelPortRecordFile(folder.path() + "/no/such/folder/x"), nullptr);
  platform::DebugOutputSetQuiet(false);
}

// A full disk under the record: the lamps go on being written, and the log
// says so once with the reason and, when the record closes, how many bytes
// were left out, rather than a line for every lamp byte.
TEST(ParallelPortRecordFile, AFullDiskIsLoggedOnceAndTheLostBytesCounted) {
  TempFolder folder;
  const std::string log = folder.path() + "/log.txt";
  platform::DebugOutputSetQuiet(true);
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  {
    // /dev/full opens normally but fails writes with "No space left on device", so the port exists
    // and the failure shows only once bytes are written.
    auto port = platform::OpenParallelPortRecordFile("/dev/full");
    ASSERT_NE(port, nullptr);
    platform::ParallelPortInstall(port.get());
    // All 200 bytes are lost, which is the count the closing line must give.
    for (int i = 0; i < 200; ++i) platform::ParallelPortWrite(static_cast<uint8_t>(i));
    platform::ParallelPortInstall(nullptr);
  }
  platform::DebugOutputSetFile("");
  platform::DebugOutputSetQuiet(false);
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find("lamp") != std::string::npos) lines.push_back(line);
  // One line for the first failure and one from closing the record, which is why the port is
  // destroyed before the log is read.
  ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines.front());
  EXPECT_NE(lines[0].find("lamp record /dev/full: a lamp byte cannot be written (No space left on device)"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("200 lamp bytes were not written"), std::string::npos) << lines[1];
}

}  // namespace
