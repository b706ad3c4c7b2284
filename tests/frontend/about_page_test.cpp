// The machine's class and its description: the processor from CPUID, the
// class table, the device library judged by its own kind, and the page's
// processor line.
#include "frontend/attract/about_page.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/device/device_list.h"
#include "platform/cpu.h"

namespace {

// A processor of the case's vendor and signature; CPUID may fault.
class FakeCpu : public platform::CpuSource {
 public:
  const char* vendor = "GenuineIntel";
  uint32_t signature = 0;
  bool faults = false;
  bool Cpuid(uint32_t fn, platform::CpuidRegisters* out) override {
    if (faults) return false;
    if (fn == 0) {
      std::memcpy(&out->ebx, vendor, 4);
      std::memcpy(&out->edx, vendor + 4, 4);
      std::memcpy(&out->ecx, vendor + 8, 4);
    } else {
      out->eax = signature;
    }
    return true;
  }
  bool Emms() override { return true; }
  uint64_t ReadTimeStamp() override { return 0; }
  int64_t TimedWait(uint32_t) override { return 0; }
};

TEST(PerformanceClass, FromProcessorClockAndAccelerator) {
  struct Case {
    const char* vendor;
    uint32_t family, model;
    int32_t mhz;
    bool accelerated;
    int32_t expected;
  } cases[] = {
      {"GenuineIntel", 6, 3, 266, true, 3},   {"GenuineIntel", 6, 3, 333, true, 4},
      {"GenuineIntel", 6, 3, 333, false, 2},  {"GenuineIntel", 6, 8, 500, true, 4},
      {"GenuineIntel", 6, 8, 200, true, 2},   {"AuthenticAMD", 5, 8, 350, true, 2},
      {"CyrixInstead", 5, 2, 150, false, 0},  {"GenuineIntel", 6, 1, 199, true, 2},
      {"GenuineIntel", 5, 2, 233, true, 2},   {"GenuineIntel", 6, 8, 310, false, 1},
  };
  for (const Case& c : cases) {
    const int32_t kind = CpuKind(c.vendor, c.family << 8 | c.model << 4);
    EXPECT_EQ(PerformanceClassFor(kind, c.mhz, c.accelerated), c.expected)
        << c.vendor << " " << c.family << "." << c.model << " " << c.mhz;
  }
}

TEST(PerformanceClass, TheProcessorComesFromCpuid) {
  FakeCpu cpu;
  cpu.vendor = "AuthenticAMD";
  cpu.signature = 0xF0000 | 0x3000 | 0x583;
  platform::CpuInstall(&cpu);
  EXPECT_EQ(GetCpuSignature(), 0x3583u);
  EXPECT_STREQ(GetCpuVendor(), "AuthenticAMD");
  // Without CPUID: no signature, the vendor text stays.
  cpu.faults = true;
  EXPECT_EQ(GetCpuSignature(), 0u);
  EXPECT_STREQ(GetCpuVendor(), "AuthenticAMD");
  platform::CpuInstall(nullptr);
}

TEST(PerformanceClass, TheLibraryCountsByTheKindItReports) {
  const N3D_DEVICELIST saved = gDeviceList;
  gDeviceList = N3D_DEVICELIST{};
  gDeviceList.scanned = true;
  gDeviceList.libraryCount = 3;
  std::strcpy(gDeviceList.libraries[0].fileName, "Spindle Glide.so");
  gDeviceList.libraries[0].version.driverKind = N3D_KIND_VOODOO;
  std::strcpy(gDeviceList.libraries[1].fileName, "Spindle Software.so");
  gDeviceList.libraries[1].version.driverKind = N3D_KIND_SOFTWARE;
  std::strcpy(gDeviceList.libraries[2].fileName, "Other.so");
  gDeviceList.libraries[2].version.driverKind = N3D_KIND_DIRECT3D;
  EXPECT_TRUE(IsAcceleratedLibrary("Spindle Glide.so"));
  EXPECT_TRUE(IsAcceleratedLibrary("spindle glide.so"));
  EXPECT_FALSE(IsAcceleratedLibrary("Spindle Software.so"));
  EXPECT_TRUE(IsAcceleratedLibrary("Other.so"));
  // A library the list does not know is judged by its name.
  EXPECT_TRUE(IsAcceleratedLibrary("3Dfx Voodoo2.so"));
  EXPECT_FALSE(IsAcceleratedLibrary("Unknown.so"));
  gDeviceList = saved;
}

TEST(AboutPage, ProcessorLine) {
  char line[96];
  FormatProcessorLine(line, sizeof line, 0x683, 500, 64ull << 20);
  EXPECT_STREQ(line, "Processor: 686.6.0803 500Mhz   RAM: 64mb");
  // Memory a little short of a whole MiB is rounded up.
  FormatProcessorLine(line, sizeof line, 0x543, 200, (32ull << 20) - 0x5A000);
  EXPECT_STREQ(line, "Processor: 586.5.0403 200Mhz   RAM: 32mb");
}

}  // namespace
