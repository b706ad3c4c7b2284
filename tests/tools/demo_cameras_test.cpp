// The demo tracks' trackside cameras show the car they serve: the attract
// demo race of a track of each world, played back in the game's own race in
// a child process, is watched frame by frame from its countdown to 25
// seconds of racing. In each frame the viewed car, as the race camera of
// that frame sees it, must lie within the camera's picture, ahead of it and
// near enough not to be a speck, in most frames of the countdown (the grid's
// shot) and of the racing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/camera.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "platform/home.h"
#include "race/race_camera.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "tests/fs/temp_folder.h"
#include "tools/attract_recordings.h"

namespace {

constexpr char kReport[] = "cameras.txt";
constexpr double kRacingSeconds = 25.0;
constexpr float kViewAspect = 640.0f / 480.0f;
// A car (about 5 units long) narrower than this share of the picture is a
// speck, not a car shown.
constexpr float kLeastShare = 0.015f;
constexpr float kCarLength = 5.0f;

struct Watch {
  int countdown = 0, countdownShown = 0;
  int racing = 0, racingShown = 0;
  bool green = false;
  double greenTime = 0.0;
};

// The viewed car within the picture of camera 0 as it was last posed.
bool CarInPicture() {
  const N3D_CAMERA* camera = gRaceCameras[0];
  const float* car = gRaceCamera.position;
  if (!camera || !car) return false;
  Mat4 axes;
  if (camera->flags & kEntityOrientationChanged)
    QuatToMatrix4(axes, camera->orientation);
  else
    axes = camera->local;
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = car[i] - camera->position[i];
  const float ahead = d[0] * axes[0] + d[1] * axes[1] + d[2] * axes[2];
  const float across = d[0] * axes[4] + d[1] * axes[5] + d[2] * axes[6];
  const float up = d[0] * axes[8] + d[1] * axes[9] + d[2] * axes[10];
  const float half = ahead * camera->tanHalfFov;  // half the picture's width there
  return ahead > 1.0f && std::fabs(across) <= half && std::fabs(up) * kViewAspect <= half &&
         kCarLength / (2.0f * half) >= kLeastShare;
}

bool WatchTheCamera() {
  static Watch watch;
  if (gRacePhase < kRacePhaseCountdown) return false;
  const bool shown = CarInPicture();
  if (gRacePhase == kRacePhaseCountdown) {
    ++watch.countdown;
    watch.countdownShown += shown;
    return false;
  }
  if (!watch.green) {
    watch.green = true;
    watch.greenTime = gRaceTime;
  }
  ++watch.racing;
  watch.racingShown += shown;
  if (gRaceTime - watch.greenTime < kRacingSeconds) return false;
  std::ofstream(platform::HomePath(kReport)) << watch.countdown << ' ' << watch.countdownShown << ' ' << watch.racing
                                             << ' ' << watch.racingShown << '\n';
  return true;
}

TEST(DemoCameras, TheTracksideCamerasShowTheCarInMostFrames) {
  TempFolder scratch;
  const std::filesystem::path game = std::filesystem::path(scratch.path()) / "game";
  std::filesystem::copy(TYROVAST_GAME_DIR, game, std::filesystem::copy_options::recursive);
  // The medium course of each world (track = circuit + 4 x length).
  for (const int32_t track : {4, 5, 6, 7}) {
    SCOPED_TRACE(track);
    const std::filesystem::path home = std::filesystem::path(scratch.path()) / ("home" + std::to_string(track));
    tools::DemoRaceRun run = tools::StartDemoRace(game, home, track, 60, false, 0, WatchTheCamera);
    tools::DemoRaceEnd end;
    std::string problem;
    ASSERT_TRUE(tools::FinishDemoRace(run, &end, &problem)) << problem;
    std::ifstream in(home / kReport);
    int countdown = 0, countdownShown = 0, racing = 0, racingShown = 0;
    ASSERT_TRUE(in >> countdown >> countdownShown >> racing >> racingShown) << "the probe wrote no report";
    ASSERT_GT(countdown, 0);
    ASSERT_GT(racing, 0);
    EXPECT_GE(countdownShown, countdown * 9 / 10) << countdownShown << " of " << countdown << " countdown frames";
    EXPECT_GE(racingShown, racing * 3 / 4) << racingShown << " of " << racing << " racing frames";
  }
}

}  // namespace
