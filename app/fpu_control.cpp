#include "app/fpu_control.h"

#include <xmmintrin.h>

#include <cfenv>

namespace {

// MXCSR: the six exception masks set (bits 7..12), round to nearest, no
// flush-to-zero and no denormals-are-zero.
constexpr uint32_t kGameMxcsr = 0x1F80;
uint32_t gSavedFpuControl = kGameMxcsr;

}  // namespace

void ResetFpuControl() {
  std::fesetenv(FE_DFL_ENV);
  _mm_setcsr(kGameMxcsr);
}

void ResetFpuControlSave() {
  ResetFpuControl();
  gSavedFpuControl = _mm_getcsr();
}

uint32_t SavedFpuControl() { return gSavedFpuControl; }
