#include "app/coin_thread.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "frontend/arcade/credit_ledger.h"
#include "gamedata/credit_lock.h"
#include "gamedata/race_selection.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/durable_file.h"
#include "platform/keys.h"
#include "platform/system_keys.h"
#include "platform/thread.h"

namespace {

constexpr uint32_t kPollMs = 100;
constexpr uint32_t kRetryPolls = 10;

std::atomic<uint8_t> gCoinThreadRun{0};
std::thread gCoinThread;
// Where the thread counts the coin key's presses; the thread's own while it
// runs.
std::unique_ptr<platform::SystemKeySource> gCoinKeys;
std::unique_ptr<platform::SystemKeySource> gNextCoinKeys;

// Counts one coin through the credit ledger: the coin-inserted flag, the
// coin and, once there are enough, the credit they make.
void AddCoin() {
  ChangeCredits([](CreditCounters& c) {
    gCoinInserted = 1;
    // The coins towards the next stay below a credit's price; a credit a
    // full cabinet cannot hold is said not kept on the coin's line.
    const int32_t price = std::max(gCoinsByCredit, 1);
    c.coins = std::clamp(c.coins, 0, price - 1) + 1;
    if (c.coins >= price) {
      c.credits += 1;
      c.coins = 0;
    }
    return std::string("a coin is counted");
  });
}

}  // namespace

void CountCoin() { AddCoin(); }

uint32_t CoinThread(void*) {
  if (!gCoinKeys) gCoinKeys = platform::KeyTableSource();
  for (uint32_t poll = 1; gCoinThreadRun.load(); ++poll) {
    // Every press since the last read is a coin: those that came while the
    // game was held up too.
    for (int presses = gCoinKeys->TakePresses(kCoinKey); presses > 0; --presses) CountCoin();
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
  gCoinKeys = gNextCoinKeys ? std::move(gNextCoinKeys) : platform::OpenSystemKeySource();
  platform::DebugPrintf("Coins: the coin key is counted from %s\n", gCoinKeys->Name());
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
  gCoinKeys.reset();
}

void UseCoinKeySource(std::unique_ptr<platform::SystemKeySource> source) { gNextCoinKeys = std::move(source); }
