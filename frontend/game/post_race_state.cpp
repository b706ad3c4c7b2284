/*
 * Storage for the state shared by the post-race pages, and the setter that records one race's
 * outcome.
 */
#include "frontend/game/post_race_state.h"

#include "race/car.h"
#include "race/race_control.h"

int32_t gRacesThisCredit = 0;
uint8_t gDestroyerRace = 0;
int32_t gCreditRacePoints = 0;
int32_t gAiBonus = 0;
PostRaceResult gPostRaceResult;
uint8_t gRaceHadFinisher = 0;
uint8_t gNewLapRecord = 0;
uint8_t gNewRaceRecord = 0;
uint8_t gBonusDestroyerPlayed = 0;
int32_t gSavedCircuit = 0;
int32_t gSavedLength = 0;
int32_t gSavedBonus = 0;
int32_t gResultsDelay = 4;
uint8_t gStartedFromDemo = 0;

void SetPostRaceResult(CarBase* car, bool wrecked, bool tooSlow, int32_t place) {
  // A null car, or a type outside 1 to kPlayerCarCount, leaves gPostRaceCar null.
  const bool playerCar = car && car->process && car->process->type >= 1 && car->process->type <= kPlayerCarCount;
  gPostRaceCar = playerCar ? car : nullptr;
  gCarDestroyed = wrecked;
  gTooSlow = tooSlow;
  gCreditOver = 0;
  // Zero-based: place 1 gives 0, and place 0 gives -1.
  gPostRaceResult.finishIndex = place - 1;
  gFinishPlace = place;
}
