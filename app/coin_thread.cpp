#include "app/coin_thread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "frontend/arcade/registry_files.h"
#include "frontend/arcade/registry_store.h"
#include "gamedata/credit_lock.h"
#include "gamedata/race_selection.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/durable_file.h"
#include "platform/keys.h"
#include "platform/system_keys.h"

namespace {

constexpr uint32_t kPollMs = 100;
constexpr uint32_t kRetryPolls = 10;

std::atomic<uint8_t> gCoinThreadRun{0};
std::thread gCoinThread;
// Where the thread counts the coin key's presses; the thread's own while it
// runs.
std::unique_ptr<platform::SystemKeySource> gCoinKeys;
std::unique_ptr<platform::SystemKeySource> gNextCoinKeys;

void AddCoin() {
  std::lock_guard<std::mutex> hold(CreditLock());
  gCoinInserted = 1;
  // Saturating: a full cabinet keeps the coin towards the next credit.
  if (gCoins < gCoinsByCredit) gCoins += 1;
  if (gCoins >= gCoinsByCredit && gCredits < kMaxCredits) {
    gCredits += 1;
    gCoins = 0;
  }
  platform::DebugPrintf("Credit: a coin is counted (%d credits, %d coins towards the next)\n", gCredits, gCoins);
  // Both values in one write: a power cut never leaves a new credit with
  // the coins that made it still counted towards the next.
  if (RegSetValues({{"Credits", gCredits}, {"Coins", gCoins}}) != kRegResultOk)
    platform::DebugPrintf("coin thread: the registry values Credits = %d and Coins = %d were not saved\n", gCredits,
                          gCoins);
}

}  // namespace

void CountCoin() {
  AddCoin();
  // The start-up imports the export file over the registry: it must hold
  // the coin too, or the credit is gone at the next start.
  if (!ExportRegistryFile()) platform::DebugOutput("coin thread: the export file was not rewritten\n");
}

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
  try {
    gCoinThread = std::thread([] { CoinThread(nullptr); });
  } catch (const std::system_error&) {
    gCoinThreadRun = 0;
    platform::DebugOutput("the coin thread could not be started\n");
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
