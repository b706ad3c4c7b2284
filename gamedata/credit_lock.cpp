/*
 * Keeps the lock in a function-local static, constructed once on first call.
 */
#include "gamedata/credit_lock.h"

#include "gamedata/race_selection.h"

std::mutex& CreditLock() {
  static std::mutex lock;
  return lock;
}

int32_t CreditsNow() {
  std::lock_guard<std::mutex> hold(CreditLock());
  return gCredits;
}
