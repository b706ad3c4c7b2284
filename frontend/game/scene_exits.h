// The scene exits the front end's pages take, which belong to the game main
// function above the front end: the way into the loading page within the
// scene, and the end of the scene with the page the next one opens. The
// game installs its own at start-up; until then a call does nothing but
// say so on the debugger output.
#pragma once

#include <cstdint>

struct UiPage;

struct SceneExitServices {
  // Clears the scene-end flags and asks for the "Loading Screen".
  void (*gotoLoadingPage)() = nullptr;
  // Ends the scene after this frame; the page opens the next one.
  void (*finishScene)(const UiPage* next) = nullptr;
  // Ends the race towards the page (the next scene's first), leaving a
  // network game with the reason when leaveNetwork is set.
  void (*endRaceAndNotify)(const UiPage* next, int32_t leaveReason, bool leaveNetwork) = nullptr;
  // Races the same selection again through the loading page.
  void (*restartRace)() = nullptr;
  // Freezes or resumes the race's logic (only the UI runs while frozen).
  void (*setPaused)(bool on) = nullptr;
};

void SetSceneExitServices(const SceneExitServices& services);
const SceneExitServices& GetSceneExitServices();

void SceneGotoLoadingPage();
void SceneFinish(const UiPage* next);
void SceneEndRace(const UiPage* next, int32_t leaveReason, bool leaveNetwork);
void SceneRestartRace();
void SceneSetPaused(bool on);
