// The game's 3D display device, opened once per run at game start and
// closed at game end.
//
// Here only the least the scene loop needs: the device opens (there is
// nothing to draw with yet) and closes.
#pragma once

// 1 when the device started; on failure the caller's game ends.
bool OpenDisplay();
void CloseDisplay();
