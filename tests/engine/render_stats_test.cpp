#include "engine/render_stats.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/device/device_api.h"
#include "engine/engine_timer.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "tests/temp_folder.h"

namespace {

// The statistics on a manual clock, with the debugger output (stderr) in a
// file, and a log file beside it.
class RenderStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClockInstall(&clock_);
    clock_.Set(5'000'000);
    N3D_RestartTimer();
    log_ = folder_.path() + "/tyrovast.log";
    platform::DebugOutputSetFile(log_);
    platform::DebugOutputFlush();
    stderr_ = folder_.path() + "/stderr.txt";
    savedStderr_ = dup(STDERR_FILENO);
    const int file = open(stderr_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(file, STDERR_FILENO);
    close(file);
  }
  void TearDown() override {
    platform::DebugOutputFlush();
    dup2(savedStderr_, STDERR_FILENO);
    close(savedStderr_);
    // The report is the debugger's alone: the log keeps its bound for the
    // ledger.
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) EXPECT_EQ(line.find("Polys drawn"), std::string::npos) << line;
    platform::DebugOutputSetFile("");
    N3D_SetFrameHooks(nullptr);
    platform::ClockInstall(nullptr);
  }
  std::vector<std::string> Lines() {
    platform::DebugOutputFlush();
    std::vector<std::string> lines;
    std::ifstream in(stderr_);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Polys drawn", 0) == 0) lines.push_back(line);
    return lines;
  }

  platform::ManualClock clock_;
  TempFolder folder_;
  std::string log_;
  std::string stderr_;
  int savedStderr_ = -1;
};

TEST_F(RenderStatsTest, ResetKeepsWordEighteenAndStampsTheStart) {
  clock_.Advance(250'000);
  N3D_RENDERSTATS* stats = N3D_OpenRenderStats();
  stats->libraryKept18 = 7;
  stats->zeroedEachFrame = 2048;
  stats->materialChanges = 9;
  N3D_ResetRenderStats();
  EXPECT_EQ(stats, N3D_GetRenderStats());
  EXPECT_EQ(stats->libraryKept18, 7u);
  EXPECT_EQ(stats->materialChanges, 0u);
  EXPECT_EQ(stats->textureBytesTotal, 0u);  // word 13 was added, then all were zeroed
  EXPECT_EQ(stats->lowestPolygons, 2147483647u);
  EXPECT_EQ(stats->startTimeMs, 250u);
  EXPECT_EQ(stats->lastFrameEndMs, 251u);
}

TEST_F(RenderStatsTest, FrameEndsCountAndKeepThePreviousFrame) {
  N3D_RENDERSTATS* stats = N3D_OpenRenderStats();
  stats->polygonsThisFrame = 40;
  N3D_CountTriangles(30);
  N3D_CountVertexRange(12);
  N3D_CountSetVertices(20);
  N3D_CountStateChange(3);
  stats->pixelsA = 1000;
  clock_.Advance(20'000);
  EXPECT_FALSE(N3D_EndFrame(0));  // no device bound: only the statistics
  EXPECT_EQ(stats->framesSinceReset, 1u);
  EXPECT_EQ(stats->polygonsSinceReset, 40u);
  EXPECT_EQ(stats->prevPolygonsThisFrame, 40u);
  EXPECT_EQ(stats->trianglesPrevFrame, 30u);
  EXPECT_EQ(stats->prevVerticesTransformed, 12u);
  EXPECT_EQ(stats->prevVerticesDrawn, 20u);
  EXPECT_EQ(stats->verticesTransformed, 0u);
  EXPECT_EQ(stats->renderStateChanges, 3u);
  EXPECT_EQ(stats->peakPolygons, 40u);
  EXPECT_EQ(stats->lowestPolygons, 40u);
  EXPECT_EQ(stats->pixelsASum, 1000u);
  EXPECT_EQ(stats->pixelsA, 0u);
  EXPECT_EQ(stats->lastFrameEndMs, 20u);

  N3D_BeginFrame();
  EXPECT_EQ(stats->polygonsThisFrame, 0u);
  stats->polygonsThisFrame = 10;
  N3D_CountTriangles(5);
  clock_.Advance(10'000);
  N3D_EndFrame(0);
  EXPECT_EQ(stats->trianglesPrevFrame, 5u);
  EXPECT_EQ(stats->peakPolygons, 40u);
  EXPECT_EQ(stats->lowestPolygons, 10u);
  EXPECT_FLOAT_EQ(stats->fillRatio[0], 0.0f);  // no viewport
}

N3D_VIEWPORTHEAD gViewport = {nullptr, 0, 0, 64, 32, {}, {}};
N3D_VIEWPORT* TestViewport() { return reinterpret_cast<N3D_VIEWPORT*>(&gViewport); }
int gSortResets = 0;

TEST_F(RenderStatsTest, TheReportComesEvery128thFrameWithItsFigures) {
  N3D_FRAMEHOOKS hooks = {[] { ++gSortResets; }, TestViewport};
  N3D_SetFrameHooks(&hooks);
  N3D_RENDERSTATS* stats = N3D_OpenRenderStats();
  gSortResets = 0;
  std::vector<int> reportedAt;
  for (int frame = 1; frame <= 400; ++frame) {
    N3D_BeginFrame();
    stats->polygonsThisFrame = frame == 100 ? 500 : 100;
    stats->materialChanges += 2;
    stats->pixelsA = 2048;  // one whole 64 x 32 viewport
    clock_.Advance(10'000);
    size_t before = Lines().size();
    N3D_EndFrame(1);
    if (Lines().size() != before) reportedAt.push_back(frame);
  }
  EXPECT_EQ(reportedAt, (std::vector<int>{127, 255, 383}));
  EXPECT_EQ(gSortResets, 400);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  // Frame 127: 127 frames of 100 polygons but one of 500, in 1270 ms.
  EXPECT_EQ(lines[0].rfind("Polys drawn  100 ( 103/   0 p.f.) MSwp   2 ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("Peak:  500 Low:  100"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("(  10k/sec) ( 127 frames 100/sec)"), std::string::npos) << lines[0];
  // 2048 pixels in 10 ms; the viewport covered once, in units of 1024 pixels.
  EXPECT_NE(lines[0].find("mp/s: 204.8  0.00 DC: 1024.0  0.00"), std::string::npos) << lines[0];
  // After a report the peak starts again and the lowest is 99999999 until a frame counts.
  EXPECT_NE(lines[1].find("Peak:  100 Low:  100"), std::string::npos) << lines[1];
  EXPECT_EQ(stats->lowestPolygons, 100u);
}


TEST_F(RenderStatsTest, ARestartedTimerDoesNotWrapTheRates) {
  clock_.Advance(3'000'000);  // the front end ran before the race
  N3D_OpenRenderStats();
  for (int frame = 1; frame <= 127; ++frame) {
    N3D_BeginFrame();
    N3D_GetRenderStats()->polygonsThisFrame = 100;
    clock_.Advance(10'000);
    if (frame == 50) N3D_RestartTimer();  // as the race start does
    N3D_EndFrame(1);
  }
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // 127 frames over 490 + 1 + 770 ms.
  EXPECT_NE(lines[0].find("(  10k/sec) ( 127 frames 100/sec)"), std::string::npos) << lines[0];
}

}  // namespace

namespace {

std::vector<std::string> gDumped;

TEST_F(RenderStatsTest, FrameDumpWritesEveryKthFrameEndThroughTheDevice) {
  N3D_DEVICEAPI saved = gDeviceApi;
  gDeviceApi = N3D_DEVICEAPI{};
  gDeviceApi.DumpFrame = [](const char* path) { gDumped.emplace_back(path); };
  gDumped.clear();
  N3D_SetFrameDump(2, "/tmp/shots");
  for (int i = 0; i < 5; ++i) N3D_EndFrame(0);
  EXPECT_EQ(gDumped, (std::vector<std::string>{"/tmp/shots/frame_000002.png", "/tmp/shots/frame_000004.png"}));
  N3D_SetFrameDump(0, nullptr);
  N3D_EndFrame(0);
  EXPECT_EQ(gDumped.size(), 2u);

  // Per scene: each scene's start (its statistics reset) counts the frames
  // again; a reset before anything was drawn (the device's start and the
  // first scene's) starts no scene of its own.
  gDumped.clear();
  N3D_SetFrameDump(2, "/tmp/shots", true);
  N3D_ResetRenderStats();
  N3D_ResetRenderStats();
  for (int i = 0; i < 3; ++i) N3D_EndFrame(0);
  N3D_ResetRenderStats();
  for (int i = 0; i < 4; ++i) N3D_EndFrame(0);
  EXPECT_EQ(gDumped, (std::vector<std::string>{"/tmp/shots/scene_00_frame_000002.png",
                                               "/tmp/shots/scene_01_frame_000002.png",
                                               "/tmp/shots/scene_01_frame_000004.png"}));
  N3D_SetFrameDump(0, nullptr);
  gDeviceApi = saved;
}

}  // namespace
