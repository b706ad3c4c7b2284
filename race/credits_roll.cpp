#include "race/credits_roll.h"

void CreditsLoad() {}
