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

// The credits available now (gCredits, read holding the lock).
int32_t CreditsNow();
