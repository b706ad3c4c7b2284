#include "race/race_scene.h"

#include "platform/debug_output.h"

uint8_t gDemoRace = 0;

namespace {
ProcessFunction gUiProcessEntry = nullptr;
}  // namespace

void SetUiProcessEntry(ProcessFunction entry) { gUiProcessEntry = entry; }

void GameSceneInit() {
  if (gUiProcessEntry && !ProcessCreate(0, gUiProcessEntry))
    platform::DebugOutput("the scene has no UI process: the process pool is full\n");
}

void GameSceneEnd() {}

uint32_t RaceSessionStart(Process* p) {
  ProcessKill(p);
  return 0;
}
