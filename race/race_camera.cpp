#include "race/race_camera.h"

void UpdateRaceCamera() {}
