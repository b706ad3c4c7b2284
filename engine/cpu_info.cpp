/*
 * Measures the processor's clock and assembles gCpuInfo from what the CPUID functions report.
 * CpuDescribe drives the work: it reads the signature and vendor text, takes the clock, decodes
 * the cache descriptors, classifies the processor and finally formats the text line. The record is
 * rebuilt from zero on each call, while the measured clock and the vendor text are kept between
 * calls. The call that measures the clock blocks for about a second.
 */
#include "engine/cpu_info.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/cpu.h"

N3D_CPUINFO gCpuInfo = {};

namespace {

// Not measured yet.
constexpr double kUnmeasured = -1.0;
// Holds the plain quotient, without the 0.9, which is added on each return and so cannot
// accumulate.
double gCpuClock = kUnmeasured;

// 0.9 held in single precision: the rounding every caller relies on.
constexpr double kClockRounding = double(0.9f);
// The measurement's wait; the clock is cycles over the time really waited.
constexpr uint32_t kMeasureMs = 1000;

// The vendor text of the last CPUID function 0 that worked.
char gVendor[13] = {};

// The position in this table is the cpuClass number that ClassifyProcessor assigns, so entries
// must not be reordered or inserted without changing both.
constexpr const char* kClassNames[] = {
    "????",   "486",    "P",       "PPro",    "PII",      "Celeron",  "Xeon",
    "PII?",   "Intel?", "AMDK5",   "AMDK6",   "AMDK6_2",  "AMDK6_3",  "AMD_?",
    "Cyrix586", "Cyrix686", "Cyrix686MX", "Cyrix_?",
};

// Positions in N3D_CPUINFO::cache.
enum CacheFigure { kInstructionTlb, kL1Instruction, kL2, kDataTlb, kL1Data, kL2Again };

// An unlisted descriptor, including 0, leaves the figures alone, and a later one overwrites an
// earlier one for the same figure. The second-level size doubles with each step: 0x41 gives 128
// KB, 0x43 gives 512 and 0x45 gives 2048.
void DecodeCacheDescriptor(uint8_t descriptor, int32_t* cache) {
  switch (descriptor) {
    case 0x01: case 0x02: cache[kInstructionTlb] = 4; break;
    case 0x03: case 0x04: cache[kDataTlb] = 4; break;
    case 0x06: cache[kL1Instruction] = 8; break;
    case 0x08: cache[kL1Instruction] = 16; break;
    case 0x0A: cache[kL1Data] = 8; break;
    case 0x0C: cache[kL1Data] = 16; break;
    case 0x41: case 0x42: case 0x43: case 0x44: case 0x45:
      cache[kL2] = cache[kL2Again] = 128 << (descriptor - 0x41);
      break;
    case 0x70: cache[kInstructionTlb] = 4; cache[kDataTlb] = 4; break;
    case 0x80: cache[kL1Instruction] = 16; cache[kL1Data] = 16; break;
    default: break;
  }
}

// Needs makerText, family and model filled in beforehand. GenuineIntel with family 6 and model 5
// becomes class 4, "PII"; an unlisted family of a known maker gets that maker's catch-all class,
// 8, 13 or 17.
void ClassifyProcessor(N3D_CPUINFO* info) {
  const int family = info->family, model = info->model;
  if (std::strcmp(info->makerText, "GenuineIntel") == 0) {
    info->maker = 1;
    if (family == 4) info->cpuClass = 1;
    else if (family == 5) info->cpuClass = 2;
    else if (family == 6) {
      if (model == 0 || model == 1) info->cpuClass = 3;
      else if (model == 3 || model == 5) info->cpuClass = 4;
      else if (model == 6) info->cpuClass = 5;
      else info->cpuClass = 7;  // 2, 4 and above 6
    } else info->cpuClass = 8;
  } else if (std::strcmp(info->makerText, "AuthenticAMD") == 0) {
    info->maker = 2;
    if (family == 5) info->cpuClass = 9;
    else if (family == 6) {
      if (model == 6 || model == 7) info->cpuClass = 10;
      else if (model == 8) info->cpuClass = 11;
      else if (model == 9) info->cpuClass = 12;
      else info->cpuClass = 13;
    } else info->cpuClass = 13;
  } else if (std::strcmp(info->makerText, "CyrixInstead") == 0) {
    info->maker = 3;
    if (family == 4) info->cpuClass = 14;
    else if (family == 5) info->cpuClass = 15;
    else if (family == 6) info->cpuClass = 16;
    else info->cpuClass = 17;
  } else {
    info->maker = 0;
    info->cpuClass = 0;
  }
}

}  // namespace

const char* N3D_CpuClassName(int cpuClass) {
  constexpr int count = int(sizeof kClassNames / sizeof kClassNames[0]);
  return (cpuClass >= 0 && cpuClass < count) ? kClassNames[cpuClass] : kClassNames[0];
}

double N3D_MeasureCpuMhz() {
  if (gCpuClock != kUnmeasured) return gCpuClock + kClockRounding;
  // The wait runs at normal priority; dividing by the time really waited
  // keeps a late wake-up from inflating the figure.
  platform::CpuSource& cpu = platform::Cpu();
  const uint64_t first = cpu.ReadTimeStamp();
  int64_t waitedMicros = cpu.TimedWait(kMeasureMs);
  const uint64_t second = cpu.ReadTimeStamp();
  // A wait reported as zero or negative is replaced by the nominal 1,000,000 microseconds, which
  // also rules out a division by zero.
  if (waitedMicros <= 0) waitedMicros = int64_t(kMeasureMs) * 1000;
  // Unsigned subtraction gives the right distance even if the counter wrapped between the
  // readings.
  const int64_t cycles = int64_t(second - first);
  // Cycles per microsecond are MHz. A wait that lasted 1,020,000 microseconds and counted
  // 459,000,000 cycles still gives 450, and the caller receives about 450.9.
  gCpuClock = double(cycles) / double(waitedMicros);
  return gCpuClock + kClockRounding;
}

void N3D_ForgetCpuClock() { gCpuClock = kUnmeasured; }

void CpuDescribe() {
  N3D_CPUINFO& info = gCpuInfo;
  // The flags below are only ever set, so they rely on starting from zero.
  info = N3D_CPUINFO{};
  platform::CpuSource& cpu = platform::Cpu();

  platform::CpuidRegisters regs;
  uint32_t signature = 0;
  if (cpu.Cpuid(1, &regs)) {
    // Keeps type, family, model and stepping, bits 0 to 13. If the call fails the signature stays
    // 0, and so do the fields taken from it.
    signature = regs.eax & 0x3FFF;
    if (regs.edx & 0x800000u) {
      info.mmx = 1;
      // EMMS is an MMX instruction, so it is tried only after the feature bit was found.
      if (!cpu.Emms()) info.fpEmulation = 1;
    }
  }
  if (cpu.Cpuid(0, &regs)) {
    // The vendor text is spread over the registers in the order ebx, edx, ecx: "Genu", "ineI",
    // "ntel".
    std::memcpy(gVendor + 0, &regs.ebx, 4);
    std::memcpy(gVendor + 4, &regs.edx, 4);
    std::memcpy(gVendor + 8, &regs.ecx, 4);
    gVendor[12] = '\0';
  }

  info.mhz = int32_t(N3D_MeasureCpuMhz());

  platform::CpuidRegisters cache;
  // All-zero registers decode to nothing, which leaves the cache figures at 0.
  if (!cpu.Cpuid(2, &cache)) cache = platform::CpuidRegisters{};
  cache.eax &= ~0xFFu;  // the low byte is the call count, not a descriptor
  for (uint32_t reg : {cache.eax, cache.ebx, cache.ecx, cache.edx}) {
    // A set top bit means the register holds no valid descriptors. Otherwise its four bytes are
    // decoded from the top: 0x0C040843 gives 16 KB of first-level data, data TLB 4, 16 KB of
    // first-level instructions and 512 KB of second level.
    if (reg & 0x80000000u) continue;
    for (int shift = 24; shift >= 0; shift -= 8)
      DecodeCacheDescriptor(uint8_t(reg >> shift), info.cache);
  }

  // A signature of 0x0652 splits into type 0, family 6 and model 5.
  info.type = int32_t((signature >> 12) & 0x3);
  info.family = int32_t((signature >> 8) & 0xF);
  info.model = int32_t((signature >> 4) & 0xF);
  if (info.type == 1) info.overdrive = 1;
  if (info.type == 2) info.dual = 1;
  std::memcpy(info.makerText, gVendor, sizeof info.makerText);

  ClassifyProcessor(&info);

  const char* dual = info.dual ? "Dual" : "";
  const char* mmx = info.mmx ? "mmx" : "";
  const char* fpem = info.fpEmulation ? "(FPem)" : "";
  const int32_t* c = info.cache;
  // A known maker prints its class name, as in "PII/450mmx Cache:4+4:16+16:512+512"; any other
  // prints the raw family and model instead.
  if (info.maker != 0)
    std::snprintf(info.description, sizeof info.description,
                  "%s%s/%d%s%s Cache:%d+%d:%d+%d:%d+%d", dual, N3D_CpuClassName(info.cpuClass),
                  info.mhz, mmx, fpem, c[kInstructionTlb], c[kDataTlb], c[kL1Instruction],
                  c[kL1Data], c[kL2], c[kL2Again]);
  else
    std::snprintf(info.description, sizeof info.description,
                  "%s?%d:%d?/%d%s%s Cache:%d+%d:%d+%d:%d+%d", dual, info.family, info.model,
                  info.mhz, mmx, fpem, c[kInstructionTlb], c[kDataTlb], c[kL1Instruction],
                  c[kL1Data], c[kL2], c[kL2Again]);
}
