#include "engine/render_state.h"

namespace {
uint32_t gBits = 0;
}

uint32_t N3D_GetRenderStateBits() { return gBits; }
void N3D_RestoreRenderStateBits(uint32_t mask) { gBits = mask; }
void N3D_SetRenderStateBits(uint32_t mask, bool on) {
  if (on)
    gBits |= mask;
  else
    gBits &= ~mask;
}
