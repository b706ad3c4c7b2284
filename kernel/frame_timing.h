// Frame pacing and the performance timer.
//
// The logic advances by exactly one frame period per turn of the frame loop;
// this decides, per frame, whether the frame is drawn (FrameShouldDraw) and
// how the loop waits for the next frame deadline (FrameWait). The rate is 30
// or 60 frames per second, chosen from the database's sync mode and
// frame-skip setting, the network flag and the race selection's front-end
// pacing byte.
//
// Sync modes:  0: 30/s, every second frame drawn, busy-wait
//              1: 30/s, every frame drawn, busy-wait
//              2: 60/s, only frames on time drawn, yield until the deadline
//              3: 30/s, every frame drawn, no waiting
//              4: 30/s, only frames on time drawn, busy-wait
// Frame-skip setting: 0 skip late frames; 1 skip late frames but never two
// in a row; 2 draw every frame and re-base the schedule on each draw.
//
// Times are 64-bit microseconds of the frame timer, so a scene of any length
// keeps its schedule (32-bit microseconds would wrap after 71 minutes).
#pragma once

#include <cstdint>

// Microseconds and milliseconds since the last Restart, on the platform's
// performance clock (whose counter already counts microseconds).
class PerfTimer {
 public:
  PerfTimer();
  void Restart();
  int64_t Micros64();
  // The same, cut to 32 bits for callers that keep short intervals.
  uint32_t Micros() { return uint32_t(Micros64()); }
  uint32_t Millis();

 private:
  int64_t start_ = 0;
  int64_t last_ = 0;
};

// The frame timer; restarted by FrameTimingStart at every world start.
PerfTimer& FrameTimer();

extern uint32_t gFrameRate;       // 30 or 60; follows every settings change
extern uint32_t gSceneFrameRate;  // the copy taken at world start: what the race
                                  // clock, recordings and the front end read

// Frame period in whole microseconds (33,333 at 30/s, 16,666 at 60/s), set
// only at world start.
int64_t FramePeriodMicros();
int FrameSyncMode();

// What the pacing reads from, and calls into, the folders above the kernel.
// A null member (or no services) uses its default: sync mode 1, frame-skip
// setting 0, not a network game, no front-end pacing byte, PumpMessages does
// nothing and returns 1, no render passes to switch.
struct FramePacingServices {
  int (*SyncMode)();          // the database's sync setting
  int (*FrameSkipSetting)();  // the database's frame-skip setting
  bool (*IsNetworkGame)();    // the race selection's network flag
  bool (*FrontEndPacing)();   // the race selection's front-end pacing byte
  int (*PumpMessages)();      // the window thread's message pump
  void (*SetRenderPassEnabled)(int pass, bool on);
};
// Copies the table; null restores the defaults.
void SetFramePacingServices(const FramePacingServices* services);
const FramePacingServices& GetFramePacingServices();

// The --fast run mode: FrameWait never waits for a deadline (it still pumps
// messages and advances the schedule), and no frame counts as late, so the
// frames drawn follow the sync mode and frame-skip rules alone and are the
// same on every run whatever the machine's speed.
void SetFramePacingNoWait(bool noWait);
// True in the --fast run mode: what the game would otherwise let run beside
// the frames (a look-up on another thread) is waited for, so that every
// run goes through the same frames.
bool FramePacingNoWait();

// The millisecond clock of things timed in real time while the game plays
// (the videos without sound): the platform's tick; in the --fast run mode
// the frame periods the loop has run through (every FrameWait adds one), so
// that what it times comes out the same on every run.
uint32_t FrameClockMs();
// The same clock in microseconds (the sound output's clock in that mode).
// Safe to read from any thread.
int64_t FrameClockMicros();

// At every world start: derives mode, rate and flags, takes the rate copy,
// sets the period, restarts the frame timer; the first deadline is one period
// away. Returns 1.
int FrameTimingStart();
// Drawing and waiting rules from the given sync mode (and the database's
// frame-skip setting) at once; a new rate takes effect at the next world
// start.
void SetFrameRateMode(int syncMode);
// The same from the database's sync mode.
void ApplyFrameRateSettings();
// The network layer while a machine catches up: on derives as
// ApplyFrameRateSettings and turns render passes 1 and 0 off; off sets mode 3
// (1 in a network game) at 30/s and turns them back on.
void SetCatchUpMode(bool on);

// 1: draw this frame; 0: skip drawing. Once per frame, by the display pass.
int FrameShouldDraw();
// The end of every frame: pumps messages and waits for the next deadline.
void FrameWait();
