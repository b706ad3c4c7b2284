#include "race/racing_line.h"

void RailBuildFromSamples(int) {}
