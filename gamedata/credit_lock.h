// The credit lock. The coin thread adds coins and credits while the window
// thread reads them back from the registry at start-up, spends them (START)
// and clears them (the operator's "Clear credits"): every update of the
// credit and coin counters and of their registry values is made holding
// this one lock, so no coin or credit is lost or counted twice. Readers on
// the window thread take the count through CreditsNow, under the same lock.
#pragma once

#include <cstdint>
#include <mutex>

std::mutex& CreditLock();

// The most credits the cabinet holds: more coins are counted (and kept
// towards the next credit) but add none, and a stored count beyond it is
// read as this many.
constexpr int32_t kMaxCredits = 9999;
// The coins a credit takes, as the operator may set them.
constexpr int32_t kMinCoinsByCredit = 1;
constexpr int32_t kMaxCoinsByCredit = 5;

// The credits available now (gCredits, read holding the lock).
int32_t CreditsNow();
