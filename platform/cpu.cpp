/*
 * Answers processor queries and timed waits through one replaceable source, which starts as the
 * real processor. Whether the build targets x86 decides if the instructions run or a fallback
 * answers.
 */
#include "platform/cpu.h"

#include <cerrno>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define TYROVAST_X86 1
#endif


namespace platform {
namespace {

int64_t MonotonicMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

class RealCpu : public CpuSource {
 public:
  bool Cpuid(uint32_t fn, CpuidRegisters* out) override {
#ifdef TYROVAST_X86
    // Functions above the highest one the processor reports return
    // unrelated data: treat them as missing.
    unsigned highest = __get_cpuid_max(fn & 0x80000000u, nullptr);
    // Basic and extended functions have separate limits, picked by the top bit: 0x80000004 is
    // checked against the extended one. A limit of 0 means nothing can be asked.
    if (highest == 0 || fn > highest) return false;
    unsigned a, b, c, d;
    __cpuid_count(fn, 0, a, b, c, d);
    out->eax = a;
    out->ebx = b;
    out->ecx = c;
    out->edx = d;
    return true;
#else
    (void)fn;
    (void)out;
    return false;
#endif
  }

  bool Emms() override {
#ifdef TYROVAST_X86
    __asm__ volatile("emms");
    return true;
#else
    return false;
#endif
  }

  uint64_t ReadTimeStamp() override {
#ifdef TYROVAST_X86
    return __rdtsc();
#else
    // Nanoseconds in steps of 1000, so it reads like a counter running at 1 GHz.
    return uint64_t(MonotonicMicros()) * 1000;
#endif
  }

  int64_t TimedWait(uint32_t ms) override {
    const int64_t start = MonotonicMicros();
    timespec wait{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // After a signal the wait goes on with the time left; another error ends it early, and the
    // measured return value shows that.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
    return MonotonicMicros() - start;
  }
};

RealCpu gRealCpu;
CpuSource* gSource = &gRealCpu;

}  // namespace

CpuSource& Cpu() { return *gSource; }

void CpuInstall(CpuSource* source) { gSource = source ? source : &gRealCpu; }

}  // namespace platform
