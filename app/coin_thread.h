// The coin thread: beside the window thread it polls the coin key every
// 100 ms; each press since the last check counts as one coin, enough coins
// make a credit, and both counters go to the registry at once. Once a second
// it also makes again the writes a full or read-only disk refused
// (platform/durable_file.h).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/system_keys.h"

// The coin key ('C').
constexpr int kCoinKey = 'C';

// Starts the thread (its run byte set first), counting the coin key from
// the machine's keyboard (platform/system_keys.h). False when it cannot
// start.
bool StartCoinThread();
// Clears the run byte and waits for the thread to end: it ends within its
// next 100 ms sleep, after finishing the coin it may be counting.
void StopCoinThread();
// The next start counts the coin key from this source instead (tests).
void UseCoinKeySource(std::unique_ptr<platform::SystemKeySource> source);
// The thread's body; returns 1 once the run byte has been cleared.
uint32_t CoinThread(void* unused);
// Counts one coin through the credit ledger (frontend/arcade/credit_ledger.h):
// the coin-inserted flag, the coin and credit counters and their registry
// values, all under the credit lock, its "Credit:" line; then the
// registry-export file is rewritten.
void CountCoin();
