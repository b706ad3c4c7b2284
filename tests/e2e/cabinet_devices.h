// The whole-game suites start the real game, which drives the cabinet's LED
// display on a serial line and its lamps on a parallel port. They never
// touch the machine's own devices: before the first test, the suite's
// process points both at stand-ins of its own (a pseudo-terminal for the
// LED line, a file that records the lamp bytes), and every game it starts
// inherits them. Every suite file includes this; the stand-ins are made
// once per test program.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "tests/pty_pair.h"

namespace e2e_devices {

class CabinetDevices : public ::testing::Environment {
 public:
  void SetUp() override {
    pty_ = std::make_unique<PtyPair>();
    // Without a pseudo-terminal the games get no LED line at all.
    setenv("TYROVAST_LED_PORT", pty_->Ok() ? pty_->Slave().c_str() : "none", 1);
    lamps_ = std::filesystem::temp_directory_path() / ("tyrovast-lamps-" + std::to_string(getpid()));
    setenv("TYROVAST_LAMP_RECORD", lamps_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove(lamps_, error);
    pty_.reset();
  }

 private:
  std::unique_ptr<PtyPair> pty_;
  std::filesystem::path lamps_;
};

inline ::testing::Environment* const kCabinetDevices = ::testing::AddGlobalTestEnvironment(new CabinetDevices);

}  // namespace e2e_devices
