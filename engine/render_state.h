// The render-state manager: the one door through which render-state bits
// and render values reach the device library. It keeps what the engine wants
// (the desired mask and the 32 values) beside what the device was last told
// (the applied mask and a dirty mask of values not yet sent) and sends only
// the differences: a bit asked for twice reaches the device once. Window
// thread only.
#pragma once

#include <cstdint>

// Render-state bits the engine itself switches; the device library gives the
// others their meaning (depth test 0x1, depth write 0x2, bilinear 0x20,
// mip-mapping 0x800, dither 0x2000 and so on).
constexpr uint32_t kRenderStateDepthTest = 0x1;
constexpr uint32_t kRenderStateDepthWrite = 0x2;
constexpr uint32_t kRenderStateFog = 0x1000;

// Render values (floats travel as their bits).
constexpr uint32_t kRenderValueFogStart = 0;
constexpr uint32_t kRenderValueFogEnd = 1;
constexpr uint32_t kRenderValueFogDensity = 2;
constexpr uint32_t kRenderValueFogRed = 3;
constexpr uint32_t kRenderValueFogGreen = 4;
constexpr uint32_t kRenderValueFogBlue = 5;
constexpr uint32_t kRenderValueOverlayDepth = 7;
constexpr uint32_t kRenderValueDeviceSetting = 8;
constexpr uint32_t kRenderValueCount = 32;

// Batch depth, applied, desired and dirty masks all 0 (at device start).
void N3D_ResetRenderState();
// Sets or clears the bits in the desired mask, then applies.
void N3D_SetRenderStateBits(uint32_t mask, bool on);
// Replaces the whole desired mask, then applies: what N3D_GetRenderStateBits
// returned earlier comes back, and only the bits that differ are sent.
void N3D_RestoreRenderStateBits(uint32_t mask);
// The desired mask.
uint32_t N3D_GetRenderStateBits();
// Whether a bit of mask is set in the desired mask (desired true) or in the
// mask the device was last told (false).
bool N3D_GetRenderStateBit(uint32_t mask, bool desired);
// Stores value index 0..31, marks it dirty and applies. An index past the 32
// values is refused with a line on the debugger output.
void N3D_SetRenderStateValue(uint32_t index, uint32_t value);
// The value as last stored (0 before any store); 0 for an index past 31.
uint32_t N3D_GetRenderStateValue(uint32_t index);
// Linear fog: values 0 and 1 (start and end, in depth z'), 3-5 the colour,
// sent as one batch.
void N3D_SetLinearFog(float start, float end, const float rgb[3]);
// Exponential fog: value 2 (density per unit of depth z') and 3-5, as one
// batch.
void N3D_SetExpFog(float density, const float rgb[3]);
// The depth the 2D primitives are drawn at: value 7 = 1 / d. Mode 0 stores
// value itself; mode 1 takes d = value; mode 2 takes d = value / the current
// viewport camera's near distance, clamped to 1.0 below and to the camera's
// far / near above (mode 2 without a camera stores 1.0).
void N3D_SetOverlayDepth(float value, int mode);
// The device's SetGammaTable (a table of N3D_GAMMATABLE_BYTES bytes).
void N3D_SetGammaTable(const void* table);
// Does nothing; fills empty virtual slots.
void NoOp();
