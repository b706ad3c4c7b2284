// The credit ledger: every change of the cabinet's credits and of the coins
// counted towards the next credit passes ChangeCredits. It makes the change
// holding the credit lock, writes both counters to the registry in one
// write, logs the ledger's line "Credit: <what> (N credits, M coins towards
// the next)" and then rewrites the registry-export file. A coin, a credit
// spent on a game or a continue, a credit given back, the operator's "Clear
// credits" and a lower price that turns the coins counted into credits all
// come here, so the log's lines tell every change and add up to what the
// registry holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The two counters, as a change sees them.
struct CreditCounters {
  int32_t credits = 0;
  int32_t coins = 0;
};

// The change: called holding the credit lock with the counters as they
// are; it changes them and returns what it did, the ledger line's text
// ("a coin is counted"), or an empty text to change nothing (nothing is
// then written and no line logged). The credits are kept within
// 0..kMaxCredits: a change that would pass the most the cabinet holds says
// so on its line. True when a change was made.
using CreditChange = std::function<std::string(CreditCounters& counters)>;
bool ChangeCredits(const CreditChange& change);
