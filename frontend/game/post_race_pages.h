// The pages after a race, which are the arcade rules of the game: how long
// a credit lasts, how the computer cars get stronger and when the Destroyer
// race is given. When a race ends the race hands the screen back with
// BeginPostRace; then, in order: Limbo (a network race others still run),
// Trophy (a top-three finish), the record check (with the Name page when a
// record needs a name, and Score), Ranking (the results, the bonus time for
// the next race, a paid continue after a failed race), and either the next
// race of the credit or GameOver: the player's score written to the score
// table, and a roulette that may give a bonus Destroyer race before the
// attract loop comes back. The attract demo race ends on the record page
// instead. All are overlay pages over the race's picture.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_page.h"
#include "frontend/ui/ui_resources.h"

extern UiPage gLimboPage;     // "Limbo"
extern UiPage gTrophyPage;    // "Trophy"
extern UiPage gScorePage;     // "Score"
extern UiPage gRankingPage;   // "Ranking"
extern UiPage gGameOverPage;  // "GameOver"

// The kills of a perfect Destroyer race; the podium's headline praises it
// and the two counts below it.
constexpr int32_t kDestroyerKillsPerfect = 17;

// The result pages' two text styles (sizes 12 and 38), copies of the
// front end's shared styles of the current scene.
UiTextStyle ResultSmallStyle();
UiTextStyle ResultLargeStyle();

void BeginPostRace();
// The results' bookkeeping: who finished, the player's result, the race
// time into the game database's table, then Trophy or the record check.
void PostRaceResults();
// Whether this race's laps or race time would enter the registry tables
// (nothing is written); then the Name or Score page, or on to the results.
void CheckRecords();
// The next course of the rotation, or the circuit's Destroyer track after a
// new race-time record in a regular single-player race.
void AdvanceTrack();

void LimboInit();
void LimboUpdate();
void LimboHidden();
void TrophyInit();
void TrophyExit();
void TrophyUpdate();
void ScoreInit();
void ScoreExit();
void ScoreUpdate();
void RankingInit();
void RankingExit();
void RankingUpdate();
void RankingHidden();
void GameOverInit();
void GameOverExit();
void GameOverUpdate();

// The bonus time for the next race after a regular race: 10 after a failed
// one, 11 - place for places 1..10, else 0.
int32_t NextRaceBonus(bool noPoints, int32_t place);
// Two race times show the same on the pages (hundredths, truncated).
bool SameShownTime(float a, float b);
// The roulette's next step interval: 2, 3, 4, 5, 6, 7, 8, 10, 12, ...
int32_t NextRouletteInterval(int32_t interval);
// Seconds the Ranking page waits for the other cabinets of a network game
// before it goes on alone.
constexpr int32_t kNetworkWaitSeconds = 50;
