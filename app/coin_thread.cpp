#include "app/coin_thread.h"

#include <atomic>
#include <string>
#include <thread>

#include "frontend/arcade/credit_ledger.h"
#include "gamedata/credit_lock.h"
#include "gamedata/race_selection.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/durable_file.h"
#include "platform/keys.h"
#include "platform/thread.h"

namespace {

constexpr uint32_t kPollMs = 100;
constexpr uint32_t kRetryPolls = 10;
constexpr uint16_t kPressedSinceLastRead = 0x0001;

std::atomic<uint8_t> gCoinThreadRun{0};
std::thread gCoinThread;

// Counts one coin through the credit ledger: the coin-inserted flag, the
// coin and, once there are enough, the credit they make.
void AddCoin() {
  ChangeCredits([](CreditCounters& c) {
    gCoinInserted = 1;
    // Saturating: a full cabinet keeps the coin towards the next credit.
    if (c.coins < gCoinsByCredit) c.coins += 1;
    if (c.coins >= gCoinsByCredit && c.credits < kMaxCredits) {
      c.credits += 1;
      c.coins = 0;
    }
    return std::string("a coin is counted");
  });
}

}  // namespace

void CountCoin() { AddCoin(); }

uint32_t CoinThread(void*) {
  for (uint32_t poll = 1; gCoinThreadRun.load(); ++poll) {
    if (platform::KeyAsyncState(kCoinKey) & kPressedSinceLastRead) CountCoin();
    // Once a second the writes a full or read-only disk refused (a coin, a
    // credit spent, the backup, the game database) are made again, so they
    // reach the disk soon after it has room.
    if (poll % kRetryPolls == 0) platform::WriteKeptFiles();
    platform::ClockSleepMs(kPollMs);
  }
  return 1;
}

bool StartCoinThread() {
  if (gCoinThread.joinable()) return true;
  // The run byte is set before the thread exists, so a stop that comes
  // before the thread's first read still ends it.
  gCoinThreadRun = 1;
  if (const platform::ThreadStart started = platform::StartJoinableThread([] { CoinThread(nullptr); }, &gCoinThread);
      !started) {
    gCoinThreadRun = 0;
    platform::DebugPrintf("GameMain: the coin thread cannot start (%s): the game cannot count coins and ends\n",
                          started.problem.c_str());
    return false;
  }
  return true;
}

void StopCoinThread() {
  gCoinThreadRun = 0;
  if (gCoinThread.joinable()) gCoinThread.join();
}
