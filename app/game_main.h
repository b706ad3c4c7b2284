// The game main function, its scene loop and the scene exits.
//
// The window procedure runs GameMain when the game window receives its start
// message; it returns only when the game quits or cannot start. Each scene
// builds the scene services and the world, runs the frame loop until the
// scene ends, and tears everything down again: a run of front-end pages is
// one scene, each race is another.
#pragma once

#include <cstdint>

struct UiPage;

// Hands the game to the window procedure (GameMain on the start message,
// QuitGame on a close request) and the front end's services to the folders
// below it that call them: the registry store to the configuration load,
// the UI process entry to the scene set-up. The program calls it before the
// window is created.
void InstallGameServices();

// 0 after a quit; 1 when the 3D display or a scene's system start fails.
int GameMain();

// One frame without game logic, for the front end's modal loops: true at
// once, doing nothing, when stop returns true; otherwise input, player
// controls, one UI update, sound, video, the display pass and the frame wait,
// and false.
bool RunFrame(bool (*stop)());

// While paused each frame runs only the UI between input and sound.
void SetPaused(bool on);

// Switches the front end to the "Loading Screen" within the scene.
void GotoLoadingPage();
// Ends the scene after this frame to show the page as the next scene's first.
void FinishScene(const UiPage* next);
// Ends the race: resumes audio, names the next scene's first page (unless a
// quit is pending), leaves or resets the network game, clears the listener.
void EndRaceAndNotify(const UiPage* next, int32_t leaveReason, bool leaveNetwork);
// Races the same selection again: the loading page within the scene.
void RestartRace();
// Ends the scene and the game. Also the answer to a close request.
void QuitGame();

// The scene services; a failed step returns false at once.
bool SystemStart();
void SystemShutdown();
// The world of a scene: process, display-list and mobile-object pools and
// the scene set-up. False when a world already runs or a pool fails.
bool WorldStart(const void* worldImage);
void WorldStop();
