#include "frontend/game/post_race_state.h"

int32_t gRacesThisCredit = 0;
uint8_t gDestroyerRace = 0;
int32_t gCreditRacePoints = 0;
int32_t gAiBonus = 0;
Car* gPostRaceCar = nullptr;
