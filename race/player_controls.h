// The 32 player-control records, filled once per frame from their sources.
//
// Here only the least the scene loop needs: no record has a source yet.
#pragma once

void UpdatePlayerControls();
