/*
 * Holds a desired and an applied mask and a table of render values with a dirty bit each, and
 * forwards the differences through the device's function table. The setters change this state
 * first and then call one routine that sends bits before values. A batch counter lets the fog
 * setters store several values ahead of a single send.
 */
#include "engine/render_state.h"

#include <cstring>

#include "engine/camera.h"
#include "engine/device/device_api.h"
#include "engine/render_stats.h"
#include "engine/viewport.h"
#include "platform/debug_output.h"

namespace {

struct RenderState {
  uint32_t desired = 0;
  uint32_t applied = 0;
  uint32_t values[kRenderValueCount] = {};
  uint32_t dirty = 0;
  int batchDepth = 0;
};
RenderState gState;

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Tells the device every bit that differs from what it was last told, lowest
// first, then every value not yet sent, index 0 upwards. Without a device
// bound nothing is sent; the device start resets the state anyway.
void Apply() {
  if (gState.batchDepth > 0) return;
  const uint32_t changed = gState.desired ^ gState.applied;
  // Shifting the top bit out gives 0, which ends the loop when bit 31 itself has changed;
  // otherwise it stops once bit exceeds the highest changed one.
  for (uint32_t bit = 1; bit != 0 && changed >= bit; bit <<= 1) {
    if (!(changed & bit)) continue;
    if (gDeviceApi.SetRenderOption) gDeviceApi.SetRenderOption(bit, (gState.desired & bit) ? 1u : 0u);
    N3D_CountStateChange(1);
  }
  gState.applied = gState.desired;
  for (uint32_t index = 0; index < kRenderValueCount && gState.dirty; ++index) {
    const uint32_t bit = 1u << index;
    if (!(gState.dirty & bit)) continue;
    if (gDeviceApi.SetRenderValue) gDeviceApi.SetRenderValue(index, gState.values[index]);
    gState.dirty &= ~bit;
  }
}

void Store(uint32_t index, uint32_t value) {
  gState.values[index] = value;
  // Unlike the bits, a value is not compared with the last one sent, so storing the same number
  // marks it for sending again.
  gState.dirty |= 1u << index;
}

void StoreFogColour(const float rgb[3]) {
  Store(kRenderValueFogRed, FloatBits(rgb[0]));
  Store(kRenderValueFogGreen, FloatBits(rgb[1]));
  Store(kRenderValueFogBlue, FloatBits(rgb[2]));
}

}  // namespace

// The stored values stay readable, but those still waiting to be sent are dropped with their dirty
// bits.
void N3D_ResetRenderState() {
  gState.batchDepth = 0;
  gState.applied = 0;
  gState.desired = 0;
  gState.dirty = 0;
}

void N3D_SetRenderStateBits(uint32_t mask, bool on) {
  if (on)
    gState.desired |= mask;
  else
    gState.desired &= ~mask;
  Apply();
}

void N3D_RestoreRenderStateBits(uint32_t mask) {
  gState.desired = mask;
  Apply();
}

uint32_t N3D_GetRenderStateBits() { return gState.desired; }

bool N3D_GetRenderStateBit(uint32_t mask, bool desired) {
  return ((desired ? gState.desired : gState.applied) & mask) != 0;
}

void N3D_SetRenderStateValue(uint32_t index, uint32_t value) {
  if (index >= kRenderValueCount) {
    platform::DebugPrintf("Render value %u refused: there are %u.\n", index, kRenderValueCount);
    return;
  }
  Store(index, value);
  Apply();
}

uint32_t N3D_GetRenderStateValue(uint32_t index) {
  return index < kRenderValueCount ? gState.values[index] : 0;
}

void N3D_SetLinearFog(float start, float end, const float rgb[3]) {
  // Sending is held back while the counter is above 0, so it has to come down again before the
  // Apply below.
  ++gState.batchDepth;
  Store(kRenderValueFogStart, FloatBits(start));
  Store(kRenderValueFogEnd, FloatBits(end));
  StoreFogColour(rgb);
  --gState.batchDepth;
  Apply();
}

void N3D_SetExpFog(float density, const float rgb[3]) {
  ++gState.batchDepth;
  Store(kRenderValueFogDensity, FloatBits(density));
  StoreFogColour(rgb);
  --gState.batchDepth;
  Apply();
}

void N3D_SetOverlayDepth(float value, int mode) {
  float d = value;
  if (mode == 0) {
    N3D_SetRenderStateValue(kRenderValueOverlayDepth, FloatBits(value));
    return;
  }
  if (mode == 2) {
    const N3D_VIEWPORT* viewport = N3D_GetCurrentViewport();
    const N3D_CAMERA* camera = viewport ? viewport->camera : nullptr;
    // The negated comparison makes a near distance that is not a number end at 1, as 0 and
    // negative ones do.
    if (!camera || !(camera->nearClip > 0.0f)) {
      d = 1.0f;
    } else {
      // With value 10 and a near distance of 0.5, d is 20 and the stored value 1 / 20 = 0.05,
      // provided far / near is at least 20.
      d = value / camera->nearClip;
      if (d > camera->farOverNear) d = camera->farOverNear;
      if (!(d >= 1.0f)) d = 1.0f;
    }
  }
  N3D_SetRenderStateValue(kRenderValueOverlayDepth, FloatBits(1.0f / d));
}

void N3D_SetGammaTable(const void* table) {
  if (gDeviceApi.SetGammaTable) gDeviceApi.SetGammaTable(table);
}

void NoOp() {}
