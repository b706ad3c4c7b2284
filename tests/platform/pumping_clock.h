// A manual clock for tests of several machines in one process: its sleeps
// also let the other machines take in their datagrams, as they would on
// their own cabinets meanwhile.
#pragma once

#include <functional>
#include <vector>

#include "platform/clock.h"

class PumpingClock : public platform::ManualClock {
 public:
  void SleepMs(uint32_t ms) override {
    ManualClock::SleepMs(ms);
    if (pumping_) return;
    pumping_ = true;
    for (auto& pump : pumps) pump();
    pumping_ = false;
  }
  std::vector<std::function<void()>> pumps;

 private:
  bool pumping_ = false;
};
