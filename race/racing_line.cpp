#include "race/racing_line.h"

Vec3 gLapLineLeft = {0.0f, 0.0f, 0.0f};
Vec3 gLapLineRight = {0.0f, 0.0f, 0.0f};
float gLaneToMainOffset = 0.0f;
float gLaneToMainSlope = 0.0f;
float gRepairZoneStart = 0.0f;
float gRepairZoneEnd = 0.0f;

void RailBuildFromSamples(int) {}
