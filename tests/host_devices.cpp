// No suite drives the machine's own ports. Before the first test the serial
// ports (the LED display's line is COM1) and the lamps' parallel port are
// left without a device, so code that runs without a stand-in drives
// nothing; a test that gives a port a stand-in (a pseudo-terminal, a fake
// port) puts "none" back when it is done. Built into every suite program
// that has the platform layer.
#include <gtest/gtest.h>

#include <string>

#include "platform/ports.h"
#include "platform/serial.h"

namespace {

class NoHostPorts : public ::testing::Environment {
 public:
  void SetUp() override {
    for (int n = 1; n <= 9; ++n) platform::SerialSetDevice("COM" + std::to_string(n), "none");
    platform::ParallelPortSetDevice("none");
  }
};

::testing::Environment* const kNoHostPorts = ::testing::AddGlobalTestEnvironment(new NoHostPorts);

}  // namespace
