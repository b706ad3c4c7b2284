// A game folder of its own for each device test: "Device Libraries/" holds
// copies of the recording device library under the names a test gives, each
// with its configuration; every copy logs its calls beside itself. The
// processor source is a fake, so starting a device never waits a second.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cpu_info.h"
#include "engine/device/device_api.h"
#include "engine/device/device_list.h"
#include "platform/cpu.h"
#include "platform/debug_output.h"
#include "platform/home.h"

// A processor with the given CPUID answers; its one-second wait takes no
// time and counts exactly one second of the given clock.
class FakeCpu : public platform::CpuSource {
 public:
  bool Cpuid(uint32_t fn, platform::CpuidRegisters* out) override {
    if (!cpuidWorks || fn > 2) return false;
    *out = leaves[fn];
    return true;
  }
  bool Emms() override { return emmsWorks; }
  uint64_t ReadTimeStamp() override { return tsc; }
  int64_t TimedWait(uint32_t ms) override {
    ++waits;
    tsc += cyclesPerSecond * ms / 1000;
    return int64_t(ms) * 1000;
  }

  // Sets function 0 to the vendor text (12 characters) and function 1 to
  // the signature and MMX bit.
  void SetProcessor(const char* vendor, uint32_t type, uint32_t family, uint32_t model, bool mmx) {
    std::memcpy(&leaves[0].ebx, vendor + 0, 4);
    std::memcpy(&leaves[0].edx, vendor + 4, 4);
    std::memcpy(&leaves[0].ecx, vendor + 8, 4);
    leaves[1].eax = type << 12 | family << 8 | model << 4 | 0x3;
    leaves[1].edx = mmx ? 0x800000u : 0;
  }

  platform::CpuidRegisters leaves[3];
  bool cpuidWorks = true;
  bool emmsWorks = true;
  uint64_t tsc = 1000;
  uint64_t cyclesPerSecond = 400000000;
  int waits = 0;
};

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    savedGameFolder_ = platform::GameFolder();
    char pattern[] = "/tmp/tyrovast_device_XXXXXX";
    root_ = mkdtemp(pattern);
    libraries_ = root_ + "/" + kDeviceLibraryFolderName;
    std::filesystem::create_directory(libraries_);
    ASSERT_TRUE(platform::SetGameFolder(root_));
    platform::CpuInstall(&cpu_);
    N3D_ForgetCpuClock();
    N3D_ForgetDevice();
    N3D_SetDeviceEngineHooks(nullptr);
    gDeviceList.Reset();
  }
  void TearDown() override {
    if (N3D_IsDeviceInitialised()) N3D_CloseDevice();
    N3D_ForgetDevice();
    gDeviceList.Reset();
    N3D_SetDeviceEngineHooks(nullptr);
    platform::CpuInstall(nullptr);
    N3D_ForgetCpuClock();
    platform::SetGameFolder(savedGameFolder_);
    std::filesystem::remove_all(root_);
    platform::DebugOutputSetQuiet(false);
  }

  // Puts a copy of the recording library in the folder as fileName with the
  // configuration lines; returns its path.
  std::string AddLibrary(const std::string& fileName, const std::string& config = "",
                         bool lacksAnExport = false) {
    const std::string path = libraries_ + "/" + fileName;
    std::filesystem::copy_file(lacksAnExport ? RECORDING_DEVICE_MISSING_PATH : RECORDING_DEVICE_PATH,
                               path, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(path + ".cfg") << config;
    return path;
  }

  // The calls the copy fileName logged, one per line.
  std::vector<std::string> Calls(const std::string& fileName) {
    std::vector<std::string> lines;
    std::ifstream in(libraries_ + "/" + fileName + ".log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  int CountCalls(const std::string& fileName, const std::string& prefix) {
    std::vector<std::string> calls = Calls(fileName);
    return int(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
      return call.compare(0, prefix.size(), prefix) == 0;
    }));
  }

  static N3D_DISPLAYMODE GameMode(uint16_t width = 640, uint16_t height = 480) {
    N3D_DISPLAYMODE mode = {};
    mode.width = width;
    mode.height = height;
    mode.depth = 16;
    mode.settingA = 2;
    mode.settingB = 60;
    mode.options = 6;
    return mode;
  }

  FakeCpu cpu_;
  std::string root_;
  std::string libraries_;

 private:
  std::string savedGameFolder_;
};
