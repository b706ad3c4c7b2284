#include "race/track_scenery.h"

uint32_t LoadTrackScene(Process* p) {
  ProcessKill(p);
  return 0;
}

void FreeTrackScene() {}
void DrawTrackScenery(N3D_VIEWPORT*) {}
void DrawSortedScenery(N3D_VIEWPORT*) {}
