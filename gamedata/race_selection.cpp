#include "gamedata/race_selection.h"

RaceSelection gRaceSelection;
