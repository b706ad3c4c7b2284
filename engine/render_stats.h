// The frame bracket around the device's scene and the render statistics
// shared with the device library, reported to the debugger output every
// 128th frame.
//
// The library receives the block's address in the display request and counts
// into its own fields; the engine fills the rest at every frame end. Window
// thread only.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"

// Formats into 512 characters and writes the text to the debugger output.
void N3D_DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The device's BeginScene, then word 0 of the statistics is zeroed and the
// sort-node pool reset. BeginScene's result (false with no device bound).
bool N3D_BeginFrame();
// The device's EndScene (vsync), then the frame's statistics. Always false.
bool N3D_EndFrame(uint32_t vsync);
// Every `every`-th frame end (0: none) has the device library write the
// frame to folder/frame_NNNNNN.png, numbered by drawn frames from 1 (a run
// mode for tests and demos; the device's DumpFrame operation). Counted per
// scene, the count starts again at every statistics reset (the game makes
// one as each scene starts) and the files are
// folder/scene_SS_frame_NNNNNN.png, SS counting the scenes that drew from 0:
// the same moment of a scene has the same name whenever the scene started.
void N3D_SetFrameDump(uint32_t every, const char* folder, bool perScene = false);
// The statistics of one frame end (N3D_EndFrame calls it after EndScene).
void RenderStatsReport();

// Resets the statistics: the game main function calls it as each scene
// starts.
void N3D_ResetRenderStats();
// The same reset; returns the block the display request hands the library.
N3D_RENDERSTATS* N3D_OpenRenderStats();
// The block itself.
N3D_RENDERSTATS* N3D_GetRenderStats();

// Counters the drawing code advances.
void N3D_CountStateChange(uint32_t n);   // word 22
void N3D_CountTriangles(uint32_t n);     // word 4
void N3D_CountVertexRange(uint32_t n);   // word 28
void N3D_CountSetVertices(uint32_t n);   // word 29

// What the frame bracket needs from the viewports and sort lists: by default
// N3D_ResetSortNodes and N3D_GetCurrentViewport (the fill ratios are 0
// without a current viewport). Tests install their own; null restores the
// defaults; a null member keeps its default.
struct N3D_FRAMEHOOKS {
  void (*resetSortNodes)();
  // The current viewport, or null.
  N3D_VIEWPORT* (*currentViewport)();
};
void N3D_SetFrameHooks(const N3D_FRAMEHOOKS* hooks);
