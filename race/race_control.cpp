#include "race/race_control.h"

int32_t gRacePhase = 0;

void SetRacePhase(int32_t phase) { gRacePhase = phase; }

uint32_t RaceTaskStart(Process* p) {
  ProcessKill(p);
  return 0;
}
