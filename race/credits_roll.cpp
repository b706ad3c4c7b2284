#include "race/credits_roll.h"

int32_t gAttractDemoCounter = 0;

void CreditsLoad() { gAttractDemoCounter = 0; }
void RewindCredits() {}
