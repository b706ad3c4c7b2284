/*
 * Sends time reads and sleeps through one replaceable source, held in an atomic pointer so that
 * threads can read it while another installs a new one.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>
#include <sched.h>

namespace platform {
namespace {

class RealClock : public ClockSource {
 public:
  int64_t Micros() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  }
  void SleepMs(uint32_t ms) override {
    if (ms == 0) {
      sched_yield();
      return;
    }
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // nanosleep writes the time left back into ts, so a sleep cut short by a signal goes on with
    // the remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
};

RealClock gRealClock;
std::atomic<ClockSource*> gClock{&gRealClock};

}  // namespace

int64_t ClockMicros() { return gClock.load()->Micros(); }
// Wraps after 2^32 ms, about 49.7 days; unsigned subtraction of two ticks still gives the time
// between them across one wrap.
uint32_t ClockTickMs() { return uint32_t(ClockMicros() / 1000); }
void ClockSleepMs(uint32_t ms) { gClock.load()->SleepMs(ms); }
void ClockInstall(ClockSource* source) { gClock.store(source ? source : &gRealClock); }

int64_t ManualClock::Micros() {
  // The step applies after the read, so the first read returns exactly the time that was set.
  int64_t t = now_;
  now_ += step_;
  return t;
}

void ManualClock::SleepMs(uint32_t ms) {
  ++sleeps_;
  now_ += int64_t(ms) * 1000;
}

}  // namespace platform
