// The credits roll of the attract loop.
//
// Here only the least the scene loop needs: the load at start-up, with no
// credits text read yet.
#pragma once

// Loads "data\credits.txt" once at start-up.
void CreditsLoad();
