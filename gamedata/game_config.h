// Loading the game configuration into the race selection.
#pragma once

// Loads the game configuration: run when the game window is created and
// again when the game main function starts. Ends with the command line's
// second pass (the game installs it with SetGameSwitchesPass).
void LoadGameConfig();

// The command line's second pass, which lives with the program's start-up.
using GameSwitchesPass = void (*)();
void SetGameSwitchesPass(GameSwitchesPass pass);
