// What the operator's technical menu does to the settings, counters, record
// tables and player codes. Every change reaches the arcade registry store
// and the copy in memory that the running game reads; the game database's
// settings are written to its file when the menu is left.
#pragma once

#include <cstdint>

// The coins one credit costs, as the "1 Credit for" selector can show it:
// 1..5. A stored count outside that range shows as the nearest end.
int32_t CoinsByCreditShown(int32_t stored);

// "Clear credits": the credits (memory and registry "Credits") become 0,
// through the credit ledger, so a coin counted meanwhile is either cleared
// with the others or counted after. The coins towards the next credit are
// kept.
void ClearCredits();

// The price of a credit in coins (1..5), set where the coin thread reads
// it: coins already counted that make credits at the new price become
// credits at once, through the credit ledger.
void SetCoinsByCredit(int32_t coins);

// Stores the main page's two settings: "CoinsByCredit" (the selector's
// index + 1) and "Language" (its index), in memory and in the registry.
void StoreMainPageSettings(int32_t coinsIndex, int32_t languageIndex);

// Every factory value of the operator settings, in the registry, in memory
// and in the game database; "Language", "Credits", "Coins",
// "DefaultNumber", the contest identity texts, the record tables and the
// statistics are kept.
void RestoreFactoryDefaults();

// The lap, race-time and points tables back to their empty entries (the
// imported contest tables are kept).
void ResetHighScores();

// Deletes every row of the player table (the players' codes and points),
// on the score table's thread: the menu never waits for the table. Nothing
// is shown when the data source or the table is missing; the log says so.
void ResetCodesDatabase();
