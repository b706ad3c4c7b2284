// Gives the input layer the services of the game above it: the game window
// and its message pump, the cabinet lamps, the coin flag and the sounds.
#pragma once

void InstallInputServices();
