// The performance counter, the millisecond tick and Sleep.
//
// Times are 64-bit microseconds on a monotonic clock, so they never wrap in
// the life of a cabinet. Tests install a ManualClock: time then moves only
// when the test (or a Sleep) moves it, and no call ever blocks.
#pragma once

#include <cstdint>

namespace platform {

// Microseconds since an arbitrary fixed point; never decreases.
int64_t ClockMicros();
// Milliseconds since the same point, for tick-style time-outs (GetTickCount).
uint32_t ClockTickMs();
// Gives up the processor for at least ms milliseconds; 0 only yields.
void ClockSleepMs(uint32_t ms);

// A source of time: the real one, or a test's.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual int64_t Micros() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

// Replaces the clock for the whole process; nullptr restores the real one.
void ClockInstall(ClockSource* source);

// A clock for tests: Micros() returns the set time; SleepMs advances it by
// the sleep, and each Micros() read can advance it by a fixed step so that
// busy-waits on the clock end.
class ManualClock : public ClockSource {
 public:
  int64_t Micros() override;
  void SleepMs(uint32_t ms) override;

  void Set(int64_t micros) { now_ = micros; }
  void Advance(int64_t micros) { now_ += micros; }
  void SetStepPerRead(int64_t micros) { step_ = micros; }
  int64_t Now() const { return now_; }
  int sleeps() const { return sleeps_; }

 private:
  int64_t now_ = 0;
  int64_t step_ = 0;
  int sleeps_ = 0;
};

}  // namespace platform
