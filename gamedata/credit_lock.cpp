#include "gamedata/credit_lock.h"

std::mutex& CreditLock() {
  static std::mutex lock;
  return lock;
}
