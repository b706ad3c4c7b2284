/*
 * Brackets each frame for the device and keeps the running statistics that go with it. Other code
 * adds to the counters during the frame; the frame end passes the scene to the device, dumps a
 * picture if one is due, and then folds the frame's counts into totals, peaks and rates, printing
 * a line at intervals. A statistics reset starts the totals and clock again and also marks the
 * start of a new scene for the dump.
 */
#include "engine/render_stats.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/device/device_api.h"
#include "engine/engine_timer.h"
#include "engine/sort_list.h"
#include "engine/viewport.h"
#include "platform/debug_output.h"

namespace {

N3D_RENDERSTATS gStats = {};
// The time of the previous frame end, milliseconds of the engine timer.
uint32_t gPreviousFrameEndMs = 0;

// The lowest polygon count before any frame was counted, and after a report.
constexpr uint32_t kLowestAtReset = 2147483647u;
constexpr uint32_t kLowestAfterReport = 99999999u;
// A report every 128 frames, over the 127 frames counted since the last.
constexpr uint32_t kReportPeriod = 128;
constexpr uint32_t kReportFrames = 127;

constexpr N3D_FRAMEHOOKS kDefaultFrameHooks = {N3D_ResetSortNodes, N3D_GetCurrentViewport};
N3D_FRAMEHOOKS gFrameHooks = kDefaultFrameHooks;

// The frame dump of the screenshot run mode.
uint32_t gFrameDumpEvery = 0;
std::string gFrameDumpFolder;
bool gFrameDumpPerScene = false;
uint32_t gFramesEnded = 0;
// Per scene: the scenes that drew since the dump began, and whether a
// statistics reset has started a new one that has not drawn yet.
uint32_t gDumpScenes = 0;
bool gDumpSceneStarted = false;

// Pixels of the current viewport in units of 1024 pixels, 0 without one.
float ViewportKiloPixels(uint32_t frames) {
  N3D_VIEWPORT* viewport = gFrameHooks.currentViewport();
  if (!viewport) return 0.0f;
  const N3D_VIEWPORTHEAD* head = N3D_ViewportHead(viewport);
  // A 640 x 480 viewport gives 300 for one frame and 38100 for 127 frames, so summed pixel counts
  // are set against an equally long stretch of area.
  return float(uint32_t(head->width) * head->height * frames) / 1024.0f;
}

float Ratio(uint32_t pixels, float area) { return area > 0.0f ? float(pixels) / area : 0.0f; }

int Int(uint32_t value) { return static_cast<int>(value); }

}  // namespace

void N3D_DebugPrint(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Text longer than 511 characters is cut off, still with its terminator.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  platform::DebuggerOutput(text);
}

void N3D_SetFrameHooks(const N3D_FRAMEHOOKS* hooks) {
  // Starting from the defaults means a null table, or a null member in it, brings the default back
  // and both hooks can be called unchecked.
  gFrameHooks = kDefaultFrameHooks;
  if (!hooks) return;
  if (hooks->resetSortNodes) gFrameHooks.resetSortNodes = hooks->resetSortNodes;
  if (hooks->currentViewport) gFrameHooks.currentViewport = hooks->currentViewport;
}

bool N3D_BeginFrame() {
  // Only the low byte of the device's answer counts as success. The polygon count and the sort
  // nodes are reset even when the scene did not begin.
  bool begun = gDeviceApi.BeginScene && (gDeviceApi.BeginScene() & 0xFF) != 0;
  gStats.polygonsThisFrame = 0;
  gFrameHooks.resetSortNodes();
  return begun;
}

void N3D_SetFrameDump(uint32_t every, const char* folder, bool perScene) {
  gFrameDumpEvery = every;
  gFrameDumpFolder = folder ? folder : "";
  gFrameDumpPerScene = perScene;
  gFramesEnded = 0;
  gDumpScenes = 0;
  gDumpSceneStarted = false;
}

bool N3D_EndFrame(uint32_t vsync) {
  if (gDeviceApi.EndScene) gDeviceApi.EndScene(vsync);
  if (gFrameDumpPerScene && gDumpSceneStarted) {
    // The number moves on only if frames ended since the last scene change, so a reset before the
    // first frame leaves scene 0, and several resets in a row without a frame start one scene, not
    // several.
    if (gFramesEnded > 0) ++gDumpScenes;
    gFramesEnded = 0;
    gDumpSceneStarted = false;
  }
  ++gFramesEnded;
  // The count was raised just above, so with every = 60 the first picture is frame 60, then 120;
  // in per-scene mode the count starts again with each scene.
  if (gFrameDumpEvery && gFramesEnded % gFrameDumpEvery == 0 && gDeviceApi.DumpFrame) {
    char name[48];
    if (gFrameDumpPerScene)
      std::snprintf(name, sizeof name, "/scene_%02u_frame_%06u.png", gDumpScenes, gFramesEnded);
    else
      std::snprintf(name, sizeof name, "/frame_%06u.png", gFramesEnded);
    gDeviceApi.DumpFrame((gFrameDumpFolder + name).c_str());
  }
  RenderStatsReport();
  return false;
}

void N3D_ResetRenderStats() {
  gStats.textureBytesTotal += gStats.zeroedEachFrame;
  // This one counter outlives the reset, so it is carried around the assignment that zeroes the
  // whole record.
  uint32_t kept = gStats.libraryKept18;
  gStats = N3D_RENDERSTATS{};
  gStats.libraryKept18 = kept;
  gStats.lowestPolygons = kLowestAtReset;
  gStats.startTimeMs = N3D_GetTimeMs();
  gStats.lastFrameEndMs = gStats.startTimeMs + 1;
  gPreviousFrameEndMs = gStats.startTimeMs;
  gDumpSceneStarted = true;
}

N3D_RENDERSTATS* N3D_OpenRenderStats() {
  N3D_ResetRenderStats();
  return &gStats;
}

N3D_RENDERSTATS* N3D_GetRenderStats() { return &gStats; }

void N3D_CountStateChange(uint32_t n) { gStats.renderStateChanges += n; }
void N3D_CountTriangles(uint32_t n) { gStats.trianglesSubmitted += n; }
void N3D_CountVertexRange(uint32_t n) { gStats.verticesTransformed += n; }
void N3D_CountSetVertices(uint32_t n) { gStats.verticesDrawn += n; }

void RenderStatsReport() {
  N3D_RENDERSTATS& s = gStats;
  // The submitted triangles are a running total that is not cleared per frame; the frame's own
  // share is the difference from the total at the previous frame end.
  s.trianglesPrevFrame = s.trianglesSubmitted - s.prevTrianglesSubmitted;
  s.prevTrianglesSubmitted = s.trianglesSubmitted;
  ++s.framesSinceReset;
  ++s.framesSecondCount;
  // Unlike the triangles, the vertex counts start from 0 each frame, so the finished frame's
  // numbers are kept in the prev fields before clearing.
  s.prevVerticesTransformed = s.verticesTransformed;
  s.prevVerticesDrawn = s.verticesDrawn;
  s.verticesTransformed = 0;
  s.verticesDrawn = 0;
  s.polygonsSinceReset += s.polygonsThisFrame;
  s.prevPolygonsThisFrame = s.polygonsThisFrame;
  if (s.polygonsThisFrame > s.peakPolygons) s.peakPolygons = s.polygonsThisFrame;
  if (s.polygonsThisFrame < s.lowestPolygons) s.lowestPolygons = s.polygonsThisFrame;

  uint32_t now = N3D_GetTimeMs();
  // The race start restarts the engine timer: the start moves with it, so
  // the time since the reset goes on from where it was (this frame counted
  // as 1 ms) instead of wrapping.
  if (now < gPreviousFrameEndMs) {
    // With start 1000, previous end 5000 and now 3, the start moves by -4998 in wrapping unsigned
    // arithmetic, and now minus start gives 4001: the 4000 ms so far plus 1. The previous end
    // becomes 2, so this frame also lasts 1 ms.
    s.startTimeMs += now - gPreviousFrameEndMs - 1;
    gPreviousFrameEndMs = now - 1;
  }
  s.lastFrameEndMs = now;
  uint32_t elapsed = now - s.startTimeMs;
  // Two frame ends within the same millisecond would otherwise divide by 0 here and in the frame
  // time below.
  if (elapsed < 1) elapsed = 1;
  uint32_t frameTime = now - gPreviousFrameEndMs;
  if (frameTime < 1) frameTime = 1;

  s.fillRate[0] = float(s.pixelsA) / float(frameTime);
  s.fillRate[1] = float(s.pixelsB) / float(frameTime);
  float area = ViewportKiloPixels(1);
  s.fillRatio[0] = Ratio(s.pixelsA, area);
  s.fillRatio[1] = Ratio(s.pixelsB, area);
  // The sums must take this frame's pixels before the counters are cleared; the periodic report
  // works from the sums.
  s.pixelsASum += s.pixelsA;
  s.pixelsBSum += s.pixelsB;
  s.pixelsA = 0;
  s.pixelsB = 0;
  gPreviousFrameEndMs = now;

  // The frame count is not cleared by a report, so reports come at frames 127, 255, 383 and so on
  // after a reset, and the divisor below is never 0.
  if (s.framesSinceReset % kReportPeriod == kReportFrames) {
    float reportArea = ViewportKiloPixels(kReportFrames);
    s.fillRatio[0] = Ratio(s.pixelsASum, reportArea);
    s.fillRatio[1] = Ratio(s.pixelsBSum, reportArea);
    s.pixelsASum = 0;
    s.pixelsBSum = 0;
    uint32_t frames = s.framesSinceReset;
    // The per-frame figures average over all frames since the reset, while peak and low cover the
    // time since the last report. Polygons divided by milliseconds are already thousands per
    // second: 500000 in 10000 ms prints 50k/sec. The frame rate multiplies by 1000 in 64 bits, as
    // 32 would overflow after about 4.29 million frames.
    N3D_DebugPrint(
        "Polys drawn %4d (%4d/%4d p.f.) MSwp %3d TxSwp %3d TxLd %3d@%4dk (%5dk) init %3d "
        "pal/f %2d (RS %3d/f) Peak: %4d Low: %4d (%4dk/sec) (%4d frames %3d/sec) "
        "mp/s: %5.1f %5.2f DC: %5.1f %5.2f\n",
        Int(s.polygonsThisFrame), Int(s.polygonsSinceReset / frames),
        Int(s.trianglesSubmitted / frames), Int(s.materialChanges / frames),
        Int(s.textureChanges / frames), Int(s.textureLoads), Int(s.textureBytesSinceReport / 1024),
        Int(s.textureBytesTotal / 1024), Int(s.textureInits),
        Int(uint32_t(uint64_t(s.paletteBytesLoaded) / (uint64_t(frames) * 1024))),
        Int(s.renderStateChanges / frames), Int(s.peakPolygons), Int(s.lowestPolygons),
        Int(s.polygonsSinceReset / elapsed), Int(frames),
        Int(uint32_t(uint64_t(frames) * 1000 / elapsed)), double(s.fillRate[0]),
        double(s.fillRate[1]), double(s.fillRatio[0]), double(s.fillRatio[1]));
    s.textureBytesSinceReport = 0;
    s.peakPolygons = 0;
    // A high starting value lets the next frame's polygon count replace it, just as the peak
    // restarts from 0.
    s.lowestPolygons = kLowestAfterReport;
  }
  s.zeroedEachFrame = 0;
}
