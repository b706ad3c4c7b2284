/*
 * Passes the scene exits that pages ask for on to function pointers held in one table, testing the
 * pointer before each call so that an exit nobody installed leaves the scene as it is.
 */
#include "frontend/game/scene_exits.h"

#include "platform/missing_service.h"

namespace {

// An entry of the scene exit service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "scene exit", name);
}

SceneExitServices gExits;

}  // namespace

// Replaces the whole table by copy: the caller's struct may go out of scope afterwards, and an
// entry left null in it also removes the one set before.
void SetSceneExitServices(const SceneExitServices& services) { gExits = services; }
const SceneExitServices& GetSceneExitServices() { return gExits; }

void SceneGotoLoadingPage() {
  if (Installed(gExits.gotoLoadingPage, "gotoLoadingPage")) gExits.gotoLoadingPage();
}

void SceneFinish(const UiPage* next) {
  if (Installed(gExits.finishScene, "finishScene")) gExits.finishScene(next);
}

void SceneEndRace(const UiPage* next, int32_t leaveReason, bool leaveNetwork) {
  if (Installed(gExits.endRaceAndNotify, "endRaceAndNotify"))
    gExits.endRaceAndNotify(next, leaveReason, leaveNetwork);
}

void SceneRestartRace() {
  if (Installed(gExits.restartRace, "restartRace")) gExits.restartRace();
}

void SceneSetPaused(bool on) {
  if (Installed(gExits.setPaused, "setPaused")) gExits.setPaused(on);
}
