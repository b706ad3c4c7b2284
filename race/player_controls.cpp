#include "race/player_controls.h"

void UpdatePlayerControls() {}
