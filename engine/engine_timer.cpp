#include "engine/engine_timer.h"

#include "platform/clock.h"

namespace {

// The performance-counter reading at the start; set on first use so that a
// test's clock installed before the first reading is the one counted.
bool gStarted = false;
int64_t gStartMicros = 0;

int64_t Elapsed() {
  int64_t now = platform::ClockMicros();
  if (!gStarted || now < gStartMicros) {
    gStarted = true;
    gStartMicros = now;
  }
  return now - gStartMicros;
}

}  // namespace

uint32_t N3D_GetTimeMs() { return static_cast<uint32_t>(Elapsed() / 1000); }

uint64_t N3D_GetTimeUs() { return static_cast<uint64_t>(Elapsed()); }

void N3D_RestartTimer() {
  gStarted = true;
  gStartMicros = platform::ClockMicros();
}
