// The credit-wide state that the post-race pages keep between the races of
// a credit and that the START step and the loading page read and reset.
#pragma once

#include <cstdint>

struct Car;

// Races run on the current credit (0 after START).
extern int32_t gRacesThisCredit;
// The next race is a Destroyer race.
extern uint8_t gDestroyerRace;
// The points of the credit's races (10 after START).
extern int32_t gCreditRacePoints;
// Added to the computer-car level of the next race (cleared by the legal
// notice page).
extern int32_t gAiBonus;
// The car the post-race pages report on; none before a race.
extern Car* gPostRaceCar;
