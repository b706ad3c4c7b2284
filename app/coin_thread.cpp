#include "app/coin_thread.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "frontend/arcade/registry_files.h"
#include "frontend/arcade/registry_store.h"
#include "gamedata/credit_lock.h"
#include "gamedata/race_selection.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/keys.h"

namespace {

constexpr uint32_t kPollMs = 100;
constexpr uint16_t kPressedSinceLastRead = 0x0001;

std::atomic<uint8_t> gCoinThreadRun{0};
std::thread gCoinThread;

void WriteCounter(const char* name, int32_t value) {
  if (RegSetInt(name, value) != kRegResultOk)
    platform::DebugPrintf("coin thread: the registry value %s = %d was not saved\n", name, value);
}

void AddCoin() {
  std::lock_guard<std::mutex> hold(CreditLock());
  gCoinInserted = 1;
  // Saturating: a full cabinet keeps the coin towards the next credit.
  if (gCoins < gCoinsByCredit) gCoins += 1;
  const bool newCredit = gCoins >= gCoinsByCredit && gCredits < kMaxCredits;
  if (newCredit) {
    gCredits += 1;
    gCoins = 0;
  }
  // Both values are written; the one that grew goes first, so a power cut
  // between the two writes never loses what the player paid.
  if (newCredit) {
    WriteCounter("Credits", gCredits);
    WriteCounter("Coins", gCoins);
  } else {
    WriteCounter("Coins", gCoins);
    WriteCounter("Credits", gCredits);
  }
}

}  // namespace

void CountCoin() {
  AddCoin();
  // The start-up imports the export file over the registry: it must hold
  // the coin too, or the credit is gone at the next start.
  if (!ExportRegistryFile()) platform::DebugOutput("coin thread: the export file was not rewritten\n");
}

uint32_t CoinThread(void*) {
  while (gCoinThreadRun.load()) {
    if (platform::KeyAsyncState(kCoinKey) & kPressedSinceLastRead) CountCoin();
    platform::ClockSleepMs(kPollMs);
  }
  return 1;
}

bool StartCoinThread() {
  if (gCoinThread.joinable()) return true;
  // The run byte is set before the thread exists, so a stop that comes
  // before the thread's first read still ends it.
  gCoinThreadRun = 1;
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
}
