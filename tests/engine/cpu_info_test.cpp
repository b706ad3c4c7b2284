/*
 * Checks how the processor is measured, classified and described, using a fake one whose clock,
 * vendor, family and CPUID answers each test sets. CpuDescribe reads the installed processor and
 * fills the global gCpuInfo, which the tests then inspect. The measured clock is kept between
 * calls, so it has to be forgotten around each test. The last test asks the real processor instead
 * and is built for x86-64 only.
 */
#include "engine/cpu_info.h"

#include <gtest/gtest.h>

#include "device_fixture.h"

namespace {

class CpuInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::CpuInstall(&cpu_);
    // Without this the clock measured by an earlier test would be reported here, whatever the fake
    // is set to.
    N3D_ForgetCpuClock();
  }
  void TearDown() override {
    // Takes the fake out while cpu_ still exists.
    platform::CpuInstall(nullptr);
    N3D_ForgetCpuClock();
  }
  FakeCpu cpu_;
};

TEST_F(CpuInfoTest, ClockIsMeasuredOnceAndRoundsUpInTheRecord) {
  cpu_.cyclesPerSecond = 299400000;
  const double mhz = N3D_MeasureCpuMhz();
  // The float 0.9 is slightly below 0.9, so the sum stays just under 300.3. Cutting off the
  // fraction then records 300 MHz, where 299.4 alone would give 299.
  EXPECT_DOUBLE_EQ(mhz, 299.4 + double(0.9f));
  EXPECT_GT(mhz, 300.29);
  EXPECT_LT(mhz, 300.3);
  cpu_.cyclesPerSecond = 1;  // a second call does not measure again
  EXPECT_EQ(N3D_MeasureCpuMhz(), mhz);
  EXPECT_EQ(cpu_.waits, 1);
  CpuDescribe();
  EXPECT_EQ(gCpuInfo.mhz, 300);
  EXPECT_EQ(cpu_.waits, 1);
}

TEST_F(CpuInfoTest, ClassByMakerFamilyAndModel) {
  struct Case {
    const char* vendor;
    uint32_t family, model;
    int maker;
    const char* className;
  } cases[] = {
      {"GenuineIntel", 4, 0, 1, "486"},      {"GenuineIntel", 5, 2, 1, "P"},
      {"GenuineIntel", 6, 1, 1, "PPro"},     {"GenuineIntel", 6, 3, 1, "PII"},
      {"GenuineIntel", 6, 5, 1, "PII"},      {"GenuineIntel", 6, 6, 1, "Celeron"},
      {"GenuineIntel", 6, 2, 1, "PII?"},     {"GenuineIntel", 6, 4, 1, "PII?"},
      {"GenuineIntel", 6, 7, 1, "PII?"},     {"GenuineIntel", 15, 2, 1, "Intel?"},
      {"AuthenticAMD", 5, 8, 2, "AMDK5"},    {"AuthenticAMD", 6, 6, 2, "AMDK6"},
      {"AuthenticAMD", 6, 7, 2, "AMDK6"},    {"AuthenticAMD", 6, 8, 2, "AMDK6_2"},
      {"AuthenticAMD", 6, 9, 2, "AMDK6_3"},  {"AuthenticAMD", 6, 10, 2, "AMD_?"},
      {"AuthenticAMD", 15, 1, 2, "AMD_?"},   {"CyrixInstead", 4, 0, 3, "Cyrix586"},
      {"CyrixInstead", 5, 0, 3, "Cyrix686"}, {"CyrixInstead", 6, 0, 3, "Cyrix686MX"},
      {"CyrixInstead", 7, 0, 3, "Cyrix_?"},  {"genuineintel", 6, 5, 0, "????"},
  };
  // The vendor decides first: family 6 model 6 is a Celeron for one maker and an AMDK6 for
  // another. Its text must match exactly, so the lower-case spelling gets maker 0.
  for (const Case& c : cases) {
    cpu_.SetProcessor(c.vendor, 0, c.family, c.model, false);
    CpuDescribe();
    EXPECT_EQ(gCpuInfo.maker, c.maker) << c.vendor << " " << c.family << " " << c.model;
    EXPECT_STREQ(N3D_CpuClassName(gCpuInfo.cpuClass), c.className)
        << c.vendor << " " << c.family << " " << c.model;
  }
}

TEST_F(CpuInfoTest, DescriptionsOfKnownAndOtherMakers) {
  // Pentium II at 400 MHz: TLBs, 16 KB first-level caches, 512 KB second level.
  cpu_.SetProcessor("GenuineIntel", 0, 6, 5, true);
  cpu_.leaves[2] = {0x03020101, 0x00000000, 0x00000000, 0x0C040843};
  CpuDescribe();
  // Class, clock and an mmx mark, then three pairs of sizes: TLBs, first level and second level.
  EXPECT_STREQ(gCpuInfo.description, "PII/400mmx Cache:4+4:16+16:512+512");
  EXPECT_STREQ(gCpuInfo.makerText, "GenuineIntel");
  EXPECT_EQ(gCpuInfo.family, 6);
  EXPECT_EQ(gCpuInfo.model, 5);
}

TEST_F(CpuInfoTest, DescriptionOfAnotherMakerWithoutCacheDescriptors) {
  cpu_.cyclesPerSecond = 200000000;
  cpu_.SetProcessor("OtherVendor!", 0, 5, 2, false);
  CpuDescribe();
  // An unknown maker has no class name, so family and model are printed between question marks.
  // Without descriptors all sizes are 0.
  EXPECT_STREQ(gCpuInfo.description, "?5:2?/200 Cache:0+0:0+0:0+0");
}

TEST_F(CpuInfoTest, DualProcessorWithEmulatedFloatingPoint) {
  // The 2 marks a dual processor; the 1 used in the next test marks an overdrive.
  cpu_.SetProcessor("AuthenticAMD", 2, 6, 8, true);
  cpu_.emmsWorks = false;
  // A register with bit 31 set is ignored; the low byte of EAX is a count.
  cpu_.leaves[2] = {0x00004101, 0x80000045, 0x00000000, 0x00000070};
  CpuDescribe();
  EXPECT_EQ(gCpuInfo.dual, 1);
  EXPECT_EQ(gCpuInfo.mmx, 1);
  EXPECT_EQ(gCpuInfo.fpEmulation, 1);
  EXPECT_STREQ(gCpuInfo.description, "DualAMDK6_2/400mmx(FPem) Cache:4+4:0+0:128+128");
}

TEST_F(CpuInfoTest, MissingCpuidGivesZeroSignatureAndNoMmx) {
  cpu_.SetProcessor("GenuineIntel", 1, 6, 5, true);
  CpuDescribe();  // the vendor text is remembered from a working CPUID
  EXPECT_EQ(gCpuInfo.overdrive, 1);
  // The second description has the remembered vendor but no signature, so the class falls to the
  // maker's general "Intel?". The clock needs no CPUID and stays 400.
  cpu_.cpuidWorks = false;
  CpuDescribe();
  EXPECT_EQ(gCpuInfo.mmx, 0);
  EXPECT_EQ(gCpuInfo.overdrive, 0);
  EXPECT_EQ(gCpuInfo.family, 0);
  EXPECT_STREQ(gCpuInfo.makerText, "GenuineIntel");
  EXPECT_STREQ(gCpuInfo.description, "Intel?/400 Cache:0+0:0+0:0+0");
}

#if defined(__x86_64__)
TEST(CpuReal, TheRealProcessorAnswersCpuidAndCountsCycles) {
  platform::CpuidRegisters regs;
  ASSERT_TRUE(platform::Cpu().Cpuid(0, &regs));
  // CPUID returns the vendor text in the order EBX, EDX, ECX, twelve characters without a
  // terminator; the thirteenth byte supplies it.
  char vendor[13] = {};
  std::memcpy(vendor + 0, &regs.ebx, 4);
  std::memcpy(vendor + 4, &regs.edx, 4);
  std::memcpy(vendor + 8, &regs.ecx, 4);
  for (char c : std::string(vendor)) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << vendor;
  EXPECT_EQ(std::strlen(vendor), 12u);
  EXPECT_TRUE(platform::Cpu().Emms());
  const uint64_t first = platform::Cpu().ReadTimeStamp();
  // Two reads may return the same count, so equal is accepted.
  EXPECT_GE(platform::Cpu().ReadTimeStamp(), first);
}
#endif

}  // namespace
