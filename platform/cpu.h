// The processor's own identification and time-stamp counter.
//
// The real source executes CPUID, EMMS and RDTSC (x86 only; elsewhere every
// instruction reports itself missing). Tests install a source with the
// values of the processor they describe, so that no test depends on the
// machine it runs on or waits for a clock measurement.
#pragma once

#include <cstdint>

namespace platform {

struct CpuidRegisters {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

class CpuSource {
 public:
  virtual ~CpuSource() = default;
  // CPUID function fn into out; false when the instruction (or the function)
  // is not available: out is then untouched.
  virtual bool Cpuid(uint32_t fn, CpuidRegisters* out) = 0;
  // Executes EMMS; false when the instruction faulted (the floating point
  // is emulated).
  virtual bool Emms() = 0;
  // The time-stamp counter.
  virtual uint64_t ReadTimeStamp() = 0;
  // Waits about ms milliseconds and returns the microseconds that really
  // passed, so that a measurement can scale for a late wake-up.
  virtual int64_t TimedWait(uint32_t ms) = 0;
};

// The source in use: the real processor unless a test installed its own.
CpuSource& Cpu();
// Replaces the source for the whole process; nullptr restores the real one.
void CpuInstall(CpuSource* source);

}  // namespace platform
