// The credit-wide state that the post-race pages keep between the races of
// a credit and that the START step and the loading page read and reset, and
// the result of the race just run.
#pragma once

#include <cstdint>

#include "race/race_scene.h"

struct CarBase;

// Races run on the current credit (0 after START).
extern int32_t gRacesThisCredit;
// The next (or current) race is a Destroyer race.
extern uint8_t gDestroyerRace;
// The bonus time in seconds for the next race (10 after START); the local
// profile's race points carry it into the race.
extern int32_t gCreditRacePoints;
// Added to the computer-car level of the next race (cleared by the legal
// notice page).
extern int32_t gAiBonus;

// The result of the race for the result pages, written by the race's place
// line (or by the results when it did not run): the player's car, whether
// it was wrecked or ran out of time, whether the credit is over, and its
// place in the finish list (index from 0 and place from 1).
struct PostRaceResult {
  // The player's car, or the computer record that took it over when it
  // left play (its laps and place are the player's).
  CarBase* car = nullptr;
  uint8_t wrecked = 0;
  uint8_t tooSlow = 0;
  uint8_t creditOver = 0;
  int32_t finishIndex = -1;
  int32_t place = 0;
};
extern PostRaceResult gPostRaceResult;
// The car the post-race pages report on; none before a race.
inline CarBase*& gPostRaceCar = gPostRaceResult.car;
inline uint8_t& gCarDestroyed = gPostRaceResult.wrecked;
inline uint8_t& gTooSlow = gPostRaceResult.tooSlow;
// The credit's races are used up, or the bonus Destroyer race is over.
inline uint8_t& gCreditOver = gPostRaceResult.creditOver;
inline int32_t& gFinishPlace = gPostRaceResult.place;
// The place line's hand-over: a player car (process type 1..4) becomes the
// post-race car, also when a computer record drives it now; any other car
// clears it.
void SetPostRaceResult(CarBase* car, bool wrecked, bool tooSlow, int32_t place);

// Some car of the finish list finished properly.
extern uint8_t gRaceHadFinisher;
// A lap time, or the race time, enters the track's top-five table.
extern uint8_t gNewLapRecord;
extern uint8_t gNewRaceRecord;
// The Destroyer race now played was won on the game-over roulette.
extern uint8_t gBonusDestroyerPlayed;
// Computer cars wrecked in this race (the computer cars count them).
inline int32_t& gDestroyerKills = gAiKillCount;
// The regular track and bonus time to come back to after a Destroyer race.
extern int32_t gSavedCircuit;
extern int32_t gSavedLength;
extern int32_t gSavedBonus;
// Seconds the results of a completed race stay (4, 5 once a bonus showed).
extern int32_t gResultsDelay;
// Set when START started a game from the attract demo race.
extern uint8_t gStartedFromDemo;
