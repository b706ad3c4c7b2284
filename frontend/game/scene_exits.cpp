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
