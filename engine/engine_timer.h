// The engine timer: one performance-counter timer started with the program.
// The demo race, the car physics step and the racing lines time themselves
// with it; the render statistics stamp their frames with it.
#pragma once

#include <cstdint>

// Milliseconds since the timer started (or was restarted).
uint32_t N3D_GetTimeMs();
// Microseconds since the timer started.
uint64_t N3D_GetTimeUs();
// Starts counting from 0 again.
void N3D_RestartTimer();
