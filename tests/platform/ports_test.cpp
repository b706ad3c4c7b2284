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
  EXPECT_EQ(port.Writes().size(), 4u);
}

TEST(ParallelPort, DevicesThatAreNoParallelPortDoNotOpen) {
  platform::DebugOutputSetQuiet(true);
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
    platform::ParallelPortInstall(nullptr);
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x01, 0x00, 0x21}));
  platform::DebugOutputSetQuiet(true);
  EXPECT_EQ(platform::OpenParallelPortRecordFile(folder.path() + "/no/such/folder/x"), nullptr);
  platform::DebugOutputSetQuiet(false);
}

}  // namespace
