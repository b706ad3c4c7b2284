// The floating-point control reset: all exceptions masked, rounding to
// nearest. The game asked the x87 unit for 24-bit precision as well; SSE
// arithmetic has no precision control, so floats are computed as floats
// and doubles as doubles.
#pragma once

#include <cstdint>

void ResetFpuControl();
// The same, keeping the resulting control word (SSE MXCSR).
void ResetFpuControlSave();
uint32_t SavedFpuControl();
