// Loading the game configuration into the race selection.
#pragma once

#include <cstdint>

// Loads the game configuration: run when the game window is created and
// again when the game main function starts. Reads the coin and credit
// counters back from the arcade registry key (under the credit lock: the
// coin thread may already be counting), so no coin or credit is lost across
// a restart. Ends with the command line's second pass (the game installs it
// with SetGameSwitchesPass).
void LoadGameConfig();

// The command line's second pass, which lives with the program's start-up.
using GameSwitchesPass = void (*)();
void SetGameSwitchesPass(GameSwitchesPass pass);

// The arcade registry store as the configuration reads it. The store
// belongs to the front end, which stands above the game data; the game
// installs it at start-up. Without one every value reads as its default.
struct ConfigRegistry {
  int32_t (*getInt)(const char* name, int32_t defaultValue);
};
void SetConfigRegistry(const ConfigRegistry& registry);
