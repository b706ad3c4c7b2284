/*
 * Keeps one deadline on the frame timer and uses it twice per frame: FrameShouldDraw compares the
 * time with it to decide on drawing, and FrameWait waits for it, in the modes that wait, and moves
 * it on by one period. Derive turns the settings, read through the service table, into the sync
 * mode, the frame rate and the skip flags that these steps rely on. FrameTimingStart must run at
 * world start, since it alone recomputes the period from the rate. In the no-wait mode the frame
 * clock counts periods instead of real time.
 */
#include "kernel/frame_timing.h"

#include <atomic>

#include "platform/clock.h"
#include "platform/missing_service.h"

PerfTimer::PerfTimer() : start_(platform::ClockMicros()), last_(start_) {}

void PerfTimer::Restart() { start_ = platform::ClockMicros(); }

int64_t PerfTimer::Micros64() {
  last_ = platform::ClockMicros();
  return last_ - start_;
}

// Adding 500 rounds to the nearest millisecond: 1,499 microseconds give 1 and 1,500 give 2.
uint32_t PerfTimer::Millis() { return uint32_t((Micros64() + 500) / 1000); }

PerfTimer& FrameTimer() {
  static PerfTimer timer;
  return timer;
}

uint32_t gFrameRate = 30;
uint32_t gSceneFrameRate = 30;

namespace {

// A backlog beyond these is dropped: the schedule restarts from now.
constexpr int64_t kDrawBacklogLimit = 500000;   // 0.5 s, in the draw test
constexpr int64_t kWaitBacklogLimit = 5000000;  // 5 s, in the wait

int64_t gFramePeriod = 1000000 / 30;
int64_t gNextDeadline = 0;
int gSyncMode = 1;
bool gSkipLate = true;
bool gAlwaysDraw = false;
bool gNeverTwice = false;
bool gSkippedLast = false;
int gFrameCounter = 0;
// Read by the sound threads through the frame clock.
std::atomic<bool> gNoWait{false};
// Microseconds of frame periods run through in the no-wait mode.
std::atomic<int64_t> gPacedMicros{0};

// The defaults of entries the game left empty; the first use of each says so.
void Missing(const char* entry) { platform::LogMissingServiceOnce("frame pacing", entry); }
int DefaultSyncMode() {
  Missing("SyncMode");
  return 1;
}
int DefaultFrameSkip() {
  Missing("FrameSkipSetting");
  return 0;
}
bool DefaultNetworkGame() {
  Missing("IsNetworkGame");
  return false;
}
bool DefaultFrontEndPacing() {
  Missing("FrontEndPacing");
  return false;
}
int DefaultPump() {
  Missing("PumpMessages");
  return 1;
}
void DefaultRenderPass(int, bool) { Missing("SetRenderPassEnabled"); }

const FramePacingServices kDefaults = {DefaultSyncMode,       DefaultFrameSkip, DefaultNetworkGame,
                                       DefaultFrontEndPacing, DefaultPump,      DefaultRenderPass};
FramePacingServices gServices = kDefaults;

int64_t Now() { return FrameTimer().Micros64(); }

void SetSkipFlags(int s) {
  switch (s) {
    case 0: gSkipLate = true; gAlwaysDraw = false; gNeverTwice = false; break;
    case 1: gSkipLate = true; gAlwaysDraw = false; gNeverTwice = true; break;
    case 2: gSkipLate = false; gAlwaysDraw = true; gNeverTwice = false; break;
    default: break;  // other values leave the flags as they were
  }
}

// The derivation shared by FrameTimingStart, SetFrameRateMode and
// ApplyFrameRateSettings; only the last two heed the front-end pacing byte.
void Derive(int mode, bool heedPacing) {
  int s = gServices.FrameSkipSetting();
  bool network = gServices.IsNetworkGame();
  bool pacing = heedPacing && gServices.FrontEndPacing();
  if (network) {
    mode = 1;
    s = 0;
  }
  if (pacing) mode = network ? 1 : 3;
  // A mode outside 0..4 (read as unsigned) keeps the rate outside network play.
  if (network || uint32_t(mode) <= 4) gFrameRate = mode == 2 ? 60 : 30;
  gSyncMode = mode;
  // Applied last, so front-end pacing draws every frame even in a network game, where s was just
  // set to 0.
  if (pacing) s = 2;
  SetSkipFlags(s);
  gNextDeadline = Now() + gFramePeriod;
}

}  // namespace

int64_t FramePeriodMicros() { return gFramePeriod; }
int FrameSyncMode() { return gSyncMode; }

const FramePacingServices& GetFramePacingServices() { return gServices; }

void SetFramePacingServices(const FramePacingServices* services) {
  // Each member starts from its default and only non-null ones replace it, so the calls elsewhere
  // need no null test, and an entry left null does not keep an earlier table's function.
  gServices = kDefaults;
  if (!services) return;
  if (services->SyncMode) gServices.SyncMode = services->SyncMode;
  if (services->FrameSkipSetting) gServices.FrameSkipSetting = services->FrameSkipSetting;
  if (services->IsNetworkGame) gServices.IsNetworkGame = services->IsNetworkGame;
  if (services->FrontEndPacing) gServices.FrontEndPacing = services->FrontEndPacing;
  if (services->PumpMessages) gServices.PumpMessages = services->PumpMessages;
  if (services->SetRenderPassEnabled)
    gServices.SetRenderPassEnabled = services->SetRenderPassEnabled;
}

void SetFramePacingNoWait(bool noWait) { gNoWait = noWait; }
bool FramePacingNoWait() { return gNoWait; }

int64_t FrameClockMicros() { return gNoWait ? gPacedMicros.load() : platform::ClockMicros(); }

uint32_t FrameClockMs() { return uint32_t(FrameClockMicros() / 1000); }

int FrameTimingStart() {
  Derive(gServices.SyncMode(), false);
  gSceneFrameRate = gFrameRate;
  gFramePeriod = 1000000 / int64_t(gFrameRate);
  FrameTimer().Restart();
  // Derive set a deadline with the old period and before the restart, so it is set again here from
  // the timer's new zero.
  gNextDeadline = Now() + gFramePeriod;
  gFrameCounter = 0;
  gSkippedLast = false;
  return 1;
}

void SetFrameRateMode(int syncMode) { Derive(syncMode, true); }

void ApplyFrameRateSettings() { Derive(gServices.SyncMode(), true); }

void SetCatchUpMode(bool on) {
  if (on) {
    ApplyFrameRateSettings();
  } else {
    bool network = gServices.IsNetworkGame();
    int s = gServices.FrameSkipSetting();
    if (network) s = 0;
    if (gServices.FrontEndPacing()) s = 2;
    gSyncMode = network ? 1 : 3;
    gFrameRate = 30;
    SetSkipFlags(s);
    gNextDeadline = Now() + gFramePeriod;
  }
  gServices.SetRenderPassEnabled(1, !on);
  gServices.SetRenderPassEnabled(0, !on);
}

int FrameShouldDraw() {
  int64_t now = Now();
  if (gAlwaysDraw) {
    gNextDeadline = now + gFramePeriod;
    gFrameCounter = 0;
    return 1;
  }
  // More than half a second behind, the schedule starts afresh, and this frame then counts as on
  // time instead of a long row of frames being skipped.
  if (now - gNextDeadline > kDrawBacklogLimit) gNextDeadline = now + gFramePeriod;
  // Without waits (the run mode) the game's time is not the wall clock's.
  bool onTime = gNoWait || now < gNextDeadline;
  // A late frame leaves before the counter moves, so mode 0 alternates over on-time frames only.
  if (gSkipLate && !onTime) {
    gSkippedLast = true;
    return 0;
  }
  ++gFrameCounter;
  bool draw;
  switch (gSyncMode) {
    case 0:
      // The first frame counts 1 and is left out; the second counts 2, is drawn and resets the
      // counter.
      draw = gFrameCounter >= 2;
      if (draw) gFrameCounter = 0;
      break;
    case 2:
    case 4:
      draw = onTime;
      break;
    default:
      draw = true;
      break;
  }
  if (gSyncMode != 0 && gFrameCounter >= 3) gFrameCounter = 0;
  // When mode 0 would leave out this frame and the one before was skipped too, it is drawn after
  // all.
  if (gNeverTwice) {
    if (!draw) {
      if (!gSkippedLast) {
        gSkippedLast = true;
        return 0;
      }
      draw = true;
    }
    gSkippedLast = false;
  }
  return draw ? 1 : 0;
}

void FrameWait() {
  // One period is added per call whatever the sync mode, including mode 3, which does not wait.
  if (gNoWait) gPacedMicros += gFramePeriod;
  gServices.PumpMessages();
  int64_t now = Now();
  if (now - gNextDeadline > kWaitBacklogLimit) gNextDeadline = now + gFramePeriod;
  switch (gSyncMode) {
    case 0:
    case 1:
    case 4:
      if (!gNoWait) {
        // Spins without yielding, which meets the deadline closely but keeps a core busy; messages
        // are pumped again only afterwards.
        while (Now() < gNextDeadline) {
        }
        gServices.PumpMessages();
        platform::ClockSleepMs(0);
      } else {
        gServices.PumpMessages();
      }
      break;
    case 2:
      while (!gNoWait && Now() < gNextDeadline) {
        gServices.PumpMessages();
        platform::ClockSleepMs(0);
      }
      break;
    default:
      break;
  }
  // The deadline moves on from its old value and not from now, so one late frame does not shift
  // the schedule: 33,333 becomes 66,666 even when the wait ended at 35,000.
  if (uint32_t(gSyncMode) <= 4) gNextDeadline += gFramePeriod;
}
