#include "frontend/game/scene_exits.h"

#include "platform/debug_output.h"

namespace {
SceneExitServices gExits;
}  // namespace

void SetSceneExitServices(const SceneExitServices& services) { gExits = services; }

void SceneGotoLoadingPage() {
  if (gExits.gotoLoadingPage)
    gExits.gotoLoadingPage();
  else
    platform::DebugOutput("front end: no way into the loading page is installed\n");
}

void SceneFinish(const UiPage* next) {
  if (gExits.finishScene)
    gExits.finishScene(next);
  else
    platform::DebugOutput("front end: no scene end is installed\n");
}

void SceneEndRace(const UiPage* next, int32_t leaveReason, bool leaveNetwork) {
  if (gExits.endRaceAndNotify)
    gExits.endRaceAndNotify(next, leaveReason, leaveNetwork);
  else
    platform::DebugOutput("front end: no race end is installed\n");
}

void SceneRestartRace() {
  if (gExits.restartRace)
    gExits.restartRace();
  else
    platform::DebugOutput("front end: no race restart is installed\n");
}

void SceneSetPaused(bool on) {
  if (gExits.setPaused)
    gExits.setPaused(on);
  else
    platform::DebugOutput("front end: no pause of the race is installed\n");
}
