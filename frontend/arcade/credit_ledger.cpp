#include "frontend/arcade/credit_ledger.h"

#include <algorithm>
#include <mutex>

#include "frontend/arcade/registry_files.h"
#include "frontend/arcade/registry_store.h"
#include "gamedata/credit_lock.h"
#include "gamedata/race_selection.h"
#include "platform/debug_output.h"

bool ChangeCredits(const CreditChange& change) {
  {
    std::lock_guard<std::mutex> hold(CreditLock());
    CreditCounters counters{gCredits, gCoins};
    std::string what = change(counters);
    if (what.empty()) return false;
    if (counters.credits > kMaxCredits) {
      what += "; the cabinet holds " + std::to_string(kMaxCredits) + " credits at most, " +
              std::to_string(counters.credits - kMaxCredits) + " more are not kept";
      counters.credits = kMaxCredits;
    }
    gCredits = std::max(counters.credits, 0);
    gCoins = std::max(counters.coins, 0);
    platform::DebugPrintf("Credit: %s (%d credits, %d coins towards the next)\n", what.c_str(), gCredits, gCoins);
    // Both counters in one write: a power cut never leaves a new credit with
    // the coins that made it still counted towards the next.
    if (RegSetValues({{"Credits", gCredits}, {"Coins", gCoins}}) != kRegResultOk)
      platform::DebugPrintf("Credit: the registry values Credits = %d and Coins = %d were not saved\n", gCredits,
                            gCoins);
  }
  // The start-up imports the export file over the registry: it must hold
  // the change too, or it is undone at the next start. Outside the lock: a
  // coin counted meanwhile is in this export or the next.
  if (!ExportRegistryFile()) platform::DebugOutput("Credit: the export file was not rewritten\n");
  return true;
}
