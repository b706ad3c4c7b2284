// The engine's frame statistics, written to the debugger output.
//
// Here only the least the scene loop needs: the reset.
#pragma once

void N3D_ResetRenderStats();
