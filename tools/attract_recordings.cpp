#include "tools/attract_recordings.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game_main.h"
#include "app/main_window.h"
#include "app/run_options.h"
#include "app/scene_calls.h"
#include "app/win_main.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/game/start_race.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_process.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/data_paths.h"
#include "math/matrix.h"
#include "platform/audio.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "platform/ports.h"
#include "platform/serial.h"
#include "platform/window.h"
#include "race/ai_car.h"
#include "race/car.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/race_scene.h"
#include "race/racing_line.h"
#include "race/scene/object_slots.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// Control record 1 drives the demo car; its frames take throttle and brake
// from the pedal axis (negative: throttle) and steering from axis A.
constexpr int kDemoCarRecord = 1;
constexpr uint32_t kThrottleFromAxis = 0x40;
constexpr uint32_t kBrakeFromAxis = 0x80;
constexpr uint32_t kUsePowerUp = 0x800;
// The demo player's car: the toughest and fastest, which lasts a lap under
// the computer cars' fire.
constexpr uint32_t kDemoCar = 12;
// A player's race: the cabinet's wheel is the one joystick, joystick 0.
// Its fourth button, read as a button of its own while the axes give the
// directions, is the one the local profile binds to using the power-up.
constexpr int kCabinetWheel = 0;
constexpr int kPowerUpButton = 3;
// The frame-rate setting of each recording's rate (2 runs at 60 per second).
constexpr uint32_t kFrameRateMode30 = 1;
constexpr uint32_t kFrameRateMode60 = 2;
// Render pass 2 is the front end's overlay.
constexpr int kOverlayRenderPass = 2;

// The demo driver: steering per radian off the point ahead, and the
// braking it counts on (units per second squared).
constexpr float kSteerGain = 2.0f;
constexpr float kBraking = 15.0f;
// The demo driver's ways of driving, tried in turn on a demo race until its
// car drives a whole lap without being put back: the lateral grip it counts
// on in bends (units per second squared), and how far (units) and how often
// (seconds a swing) it weaves either side of the line, out of the line of
// fire of the computer cars behind, which shoot straight ahead along it.
struct DrivingStyle {
  float grip;
  float weave;
  float weavePeriod;
};
constexpr DrivingStyle kDrivingStyles[] = {{7.0f, 0.0f, 1.0f}, {7.0f, 3.0f, 4.0f}, {7.0f, 4.0f, 6.0f},
                                           {5.5f, 0.0f, 1.0f}, {8.0f, 0.0f, 1.0f}, {6.5f, 3.0f, 4.0f},
                                           {7.5f, 0.0f, 1.0f}, {6.0f, 4.0f, 6.0f}};
constexpr int kDrivingStyleCount = int(sizeof kDrivingStyles / sizeof kDrivingStyles[0]);
// The vertical acceleration it counts on over a crest before its wheels
// leave the road.
constexpr float kCrestGrip = 10.0f;
// The demo driver's slowest speed, and how far about its last fit a lost
// car looks for the line (samples).
constexpr float kSlowest = 15.0f;
constexpr int32_t kLostSearch = 300;
constexpr float kStartDelay = 1.5f;  // seconds of race time
// The tracks the attract loop shows, in its order.
constexpr int32_t kDemoTracks[] = {4, 5, 6, 3, 8, 9, 10, 7};
// The one recording the game run of this process makes, or the player's
// race it runs.
struct Recording {
  bool record = true;
  bool player = false;
  bool playerOnTheGrid = false;
  bool powerUpButtonDown = false;
  uint32_t car = kDemoCar;
  int32_t track = 0;
  int rate = 60;
  DrivingStyle style = kDrivingStyles[0];
  bool raceSetUp = false;
  uint32_t raceScene = 0;
  bool quitAsked = false;
  ProcessFunction carEntry = nullptr;
  DemoRaceProbe probe = nullptr;
  int drawEvery = 0;
  int frames = 0;
  int (*displayPass)() = nullptr;
  // How often the demo car was put back on the track, and whether it was
  // being put back in the last frame.
  int32_t putBack = 0;
  bool respawning = false;
};
Recording gRecording;

// Sample i of a closed line of n samples, the index wrapped into the lap.
RailSample LoopSample(const uint8_t* samples, int32_t n, float index) {
  int32_t i = static_cast<int32_t>(std::floor(index)) % n;
  if (i < 0) i += n;
  return DecodeRailSample(samples + size_t(i) * sizeof(RailSample));
}

// Sample i of the tracker's line, read on along the road the car drives:
// round the main line's lap, and past the repair lane's end on along the
// main line it rejoins (the lane's own samples would start again at its
// entry, far behind).
RailSample SampleAt(const RailTracker& rail, float index) {
  if (rail.line == 0) return LoopSample(rail.samples, rail.count, index);
  const float end = float(rail.count - 1);
  const uint8_t* main = nullptr;
  const int32_t mainCount = GetGhostPath(0, &main);
  if (index > end && main && mainCount > 0)
    return LoopSample(main, mainCount, gLaneToMainOffset + gLaneToMainSlope * end + (index - end));
  return DecodeRailSample(rail.samples + size_t(std::clamp(index, 0.0f, end)) * sizeof(RailSample));
}

// The nearest pod ahead within reach, not far off the car's heading, that
// shields the car or, when it has lost a quarter of its energy, repairs it:
// the car steers at it instead of the point (dx, dy) on the line. A car
// holding a power-up takes no pod.
void SteerThroughPod(const Car& car, const Vec3& forward, float reach, float* dx, float* dy) {
  if (car.pendingPowerUp != POWERUP_NONE) return;
  const uint32_t track = gGameDb.GetRaceSetup()->currentTrack;
  const uint32_t pods = track < uint32_t(kTrackRecords) ? gGameDb.GetTrackPickupCount(track) : 0;
  const bool worn = car.energy < 0.75f * float(GetCarMaxEnergy(&car));
  float nearest = reach;
  for (uint32_t i = 0; i < pods; ++i) {
    float place[3] = {};
    int32_t unused = 0;
    const uint32_t kind = gGameDb.GetTrackPickup(track, int(i), place, &unused);
    if (kind != POWERUP_SHIELD && kind != POWERUP_ANTIMATTER && !(kind == POWERUP_REPAIR && worn)) continue;
    const float px = place[0] - car.body.centre.x, py = place[1] - car.body.centre.y;
    const float along = px * forward.x + py * forward.y, off = std::fabs(px * forward.y - py * forward.x);
    if (along < 3.0f || along > nearest || off > 0.5f * along + 2.0f) continue;
    nearest = along;
    *dx = px;
    *dy = py;
  }
}

// The demo driver: steers the car at a point of the racing line ahead of
// it, weaving about it as its style asks within the road's band, or through
// a pod ahead that shields or repairs it, and holds the speed the bends and
// crests ahead allow, on the racing line the computer cars ride.
ControlFrame DriveDemoCar(const Car& car, const DrivingStyle& style) {
  ControlFrame frame{kThrottleFromAxis | kBrakeFromAxis, 0.0f, -0.5f};
  const RailTracker& rail = car.rail;
  if (!rail.samples || rail.count <= 0) return frame;
  const RigidBody& body = car.body;
  Vec3 forward;
  MatTransposeMulVec3(body.matrix, forward, Vec3{1.0f, 0.0f, 0.0f});
  // Forward speed: the brake pedal of a car standing or rolling back drives
  // it backwards.
  const float speed = Vec3Dot(body.velocity, forward);

  // A car whose fit is lost steers back to the line where it is nearest,
  // looking about its last fit.
  float index = rail.index;
  if (rail.flags & RAIL_TRACKER_LOST) {
    float best = 1e30f;
    for (int32_t d = -kLostSearch; d <= kLostSearch; ++d) {
      const RailSample s = SampleAt(rail, rail.index + float(d));
      const float ex = s.position.x - body.centre.x, ey = s.position.y - body.centre.y;
      if (ex * ex + ey * ey < best) {
        best = ex * ex + ey * ey;
        index = rail.index + float(d);
      }
    }
  }
  // The speed the bends ahead allow: for each stretch of the line ahead,
  // within braking reach, the radius its turn gives and the lateral grip.
  float wanted = 1000.0f;
  const float reach = 20.0f + speed * speed / (2.0f * kBraking);
  for (float d = 0.0f; d <= reach; d += 10.0f) {
    const RailSample a = SampleAt(rail, index + d), b = SampleAt(rail, index + d + 20.0f);
    const float turn = std::acos(std::clamp(a.right.x * b.right.x + a.right.y * b.right.y, -1.0f, 1.0f));
    if (turn < 1e-3f) continue;
    const float radius = 20.0f / turn;
    const float allowed = std::sqrt(style.grip * radius + 2.0f * kBraking * d);
    wanted = std::min(wanted, allowed);
  }
  // Over a crest the road falls away under a fast car: the speed at which
  // its wheels would leave it.
  for (float d = 0.0f; d <= reach; d += 10.0f) {
    const RailSample a = SampleAt(rail, index + d), b = SampleAt(rail, index + d + 15.0f),
                     c = SampleAt(rail, index + d + 30.0f);
    const float bend = ((b.position.z - a.position.z) - (c.position.z - b.position.z)) / (15.0f * 15.0f);
    if (bend > 1e-4f) wanted = std::min(wanted, std::sqrt(kCrestGrip / bend + 2.0f * kBraking * d));
  }

  const float ahead = std::clamp(speed * 0.4f, 15.0f, 60.0f);
  const RailSample target = SampleAt(rail, index + ahead);
  float offset = style.weave * std::sin(float(gRaceTime) * 6.2831853f / style.weavePeriod);
  if (const RailSection* section = GetRailSectionAt(rail.line, index + ahead))
    offset = std::clamp(offset, std::min(section->narrowestLeft + 1.0f, 0.0f),
                        std::max(section->narrowestRight - 1.0f, 0.0f));
  float dx = target.position.x + target.right.x * offset - body.centre.x;
  float dy = target.position.y + target.right.y * offset - body.centre.y;
  SteerThroughPod(car, forward, 1.5f * ahead, &dx, &dy);
  // Positive when the point lies to the left of the car's heading.
  const float angle = std::atan2(forward.x * dy - forward.y * dx, forward.x * dx + forward.y * dy);
  frame.axisA = std::clamp(-angle * kSteerGain, -1.0f, 1.0f);
  // Rolling back, the wheels turn the nose the other way: a car on a grid
  // that slopes down behind it would otherwise swing round into the wall.
  if (speed < -0.5f) frame.axisA = -frame.axisA;

  frame.axisB = std::clamp((std::max(wanted, kSlowest) - speed) * -0.1f, -0.5f, 0.5f);
  // No brake when slow: held at a standstill it would engage reverse.
  if (speed < kSlowest) frame.axisB = std::min(frame.axisB, -0.25f);
  // The field goes first: the demo car leaves the grid a moment after it,
  // clear of the computer cars' start.
  if (gRacePhase < kRacePhaseGreen || gRaceTime < kStartDelay) frame.axisB = 0.0f;
  // A missile or torpedo driven through goes at the cars ahead at once, so
  // that the car can take the next pod.
  const int32_t held = car.pendingPowerUp;
  if (held == POWERUP_GUIDED_MISSILE || held == POWERUP_SEEKER_MISSILE || held == POWERUP_TORPEDO)
    frame.commands |= kUsePowerUp;
  return frame;
}

// The attract loop's next demo race on the recording's track, the demo
// player in the demo car with the automatic gearbox, the recording's frame rate, and the
// recording's attract copy of the database beside it.
void SetUpDemoRace() {
  const int32_t circuit = gRecording.track % 4, length = gRecording.track / 4;
  gDemoCircuitStep = circuit;
  gDemoLengthStep = circuit < 3 ? length - 1 : length;
  gGameDb.SetLocalTransmission(1);
  gGameDb.GetLocalProfile()->carIndex = kDemoCar;
  gGameDb.settings.frameRateMode = gRecording.rate == 60 ? kFrameRateMode60 : kFrameRateMode30;
  gRecordDemo = gRecording.record ? 1 : 0;
  gRecording.raceScene = gSceneCount + 1;
  gRecording.raceSetUp = true;
}

// The player's race on the recording's track, started as the selection
// pages start one, in the recording's car with the automatic gearbox, at
// the recording's frame rate, and recorded as no attract race.
void SetUpPlayerRace() {
  gRaceSelection.circuit = gRecording.track % 4;
  gRaceSelection.length = gRecording.track / 4;
  SetupSelectedRace();
  gGameDb.SetLocalCarIndex(gRecording.car);
  gGameDb.SetLocalTransmission(1);
  gGameDb.settings.frameRateMode = gRecording.rate == 60 ? kFrameRateMode60 : kFrameRateMode30;
  gRecordDemo = 0;
  gRecording.raceScene = gSceneCount + 1;
  gRecording.raceSetUp = true;
  StartRace();
}

// The page the player's race starts from: it fades out as soon as it is
// shown, and its end starts the race, as the gearbox page's end starts a
// player's race.
void PlayerRaceStartUpdate() {
  if (UiIsPageShown() && UiGetFade() >= 1.0f) UiFadeOutPage();
}
UiPage gPlayerRaceStartPage = {nullptr, nullptr, PlayerRaceStartUpdate, nullptr, SetUpPlayerRace,
                               "Player Race Start"};

// The legal notice shows: the page itself, or the copy the front end
// starts its scene with.
bool OnTheLegalNotice() { return gCurrentPage && gCurrentPage->update == gLicenseScreenPage.update; }

// The legal notice leads on to that page.
void LeaveForThePlayerRace() {
  gAttractNextPage = &gPlayerRaceStartPage;
  UiFadeOutPage();
}

// The demo driver's frame as the cabinet's wheel reads it, for the
// joystick poll of the next frame: the steering on the wheel's axis,
// throttle and brake on the pedal's, and the power-up used with the wheel's
// button that the profile binds to it, pressed afresh (the binding takes
// the press) on every other frame while the driver asks for it.
void TurnTheWheel(const ControlFrame& frame) {
  platform::JoystickState state;
  state.x = std::clamp(static_cast<int32_t>((frame.axisA + 1.0f) * 32768.0f), 0, 65535);
  state.y = std::clamp(static_cast<int32_t>((frame.axisB + 1.0f) * 32768.0f), 0, 65535);
  const bool press = (frame.commands & kUsePowerUp) && !gRecording.powerUpButtonDown;
  if (press) state.buttons[kPowerUpButton] = platform::kButtonDown;
  gRecording.powerUpButtonDown = press;
  platform::JoystickScriptSetState(kCabinetWheel, state);
}

// The player's race is over for the run once his car, seen on the grid
// of this race, has driven its first lap, is out of time or out of the
// race (the car's record holds the last race's end until its process
// starts it again).
bool PlayerRaceOver() {
  const Car& car = gCars[0];
  if (!gRecording.playerOnTheGrid) {
    gRecording.playerOnTheGrid = car.lapsCompleted <= 0 && car.lapState != kLapStateOutOfTime &&
                                 gRacePhase != kRacePhaseFinished;
    return false;
  }
  return car.lapsCompleted >= 1 || car.lapState == kLapStateOutOfTime || gRacePhase == kRacePhaseFinished;
}

// The frame's controls: after the game's own, the demo driver's frame on
// record 1 in the race, or on the wheel in a player's race; the demo race
// chosen at the first front-end frame (a player's race started on the
// legal notice), and the game ended once the race scene is over. Every
// race frame counts the demo car's put-backs.
void RecordingControls() {
  if (gRecording.player && gRecording.raceSetUp && gSceneCount == gRecording.raceScene && gCars[0].process)
    TurnTheWheel(DriveDemoCar(gCars[0], gRecording.style));
  UpdatePlayerControls();
  if (!gRecording.raceSetUp) {
    // A player's race starts from the legal notice, where a START would
    // lead to the selection pages, once the front end shows it.
    if (!gRecording.player)
      SetUpDemoRace();
    else if (OnTheLegalNotice() && !gPendingPage && UiIsPageShown() && !gAttractNextPage)
      LeaveForThePlayerRace();
    return;
  }
  if (gSceneCount > gRecording.raceScene) {
    if (!gRecording.quitAsked) QuitGame();
    gRecording.quitAsked = true;
    return;
  }
  if (gSceneCount != gRecording.raceScene) return;
  const bool respawning = (gCars[0].flags() & kCarRespawning) != 0;
  if (respawning && !gRecording.respawning) ++gRecording.putBack;
  gRecording.respawning = respawning;
  if (gRecording.record) {
    PlayerControl& control = gPlayerControls[kDemoCarRecord];
    control.output = DriveDemoCar(gCars[0], gRecording.style);
    control.frameValid = 1;
  }
  const bool over = gRecording.player && gCars[0].process && PlayerRaceOver();
  if (!gRecording.quitAsked && (over || (gRecording.probe && gRecording.probe()))) {
    QuitGame();
    gRecording.quitAsked = true;
  }
}

// Nothing is drawn, but for the frames a test asks to see, of the attract
// pages and of the race: the game's logic runs the same without pictures.
// The front end's overlay pass still counts its frames, as the page switch
// and the loading page wait for them.
int RecordingDisplayPass() {
  if (gRecording.drawEvery > 0 && ++gRecording.frames % gRecording.drawEvery == 0)
    return gRecording.displayPass();
  if (IsRenderPassEnabled(kOverlayRenderPass)) UiDrawUnseen();
  return 0;
}

// The player car's process starts the recording before its first read of
// record 1, as the race start would with recording on.
uint32_t RecordingCarEntry(Process* p) {
  RecordingCommand(kDemoCarRecord, kRecordStart);
  return gRecording.carEntry(p);
}

// The child process: the game, headless and without waits, plays the demo
// race of the track, with the demo driver at the wheel recording it, or
// playing back its recording; the demo car's end writes to the pipe.
[[noreturn]] void RaceInChild(const fs::path& root, const fs::path& home, int32_t track, int rate, bool record,
                              int style, const DemoRaceLook& look, int pipe, bool player, uint32_t playerCar) {
  gRecording = Recording{};
  gRecording.probe = look.probe;
  gRecording.drawEvery = look.drawEvery;
  gRecording.record = record;
  gRecording.player = player;
  gRecording.car = playerCar;
  gRecording.style = kDrivingStyles[std::clamp(style, 0, kDrivingStyleCount - 1)];
  gRecording.track = track;
  gRecording.rate = rate;
  if (!EnterHeadlessGame(root, home)) _exit(3);
  gRunOptions.frameLimit = look.frameLimit;
  if (player) {
    // The cabinet's wheel and pedals, with its four buttons.
    platform::JoystickSetSource(platform::JoystickSource::kScripted);
    platform::JoystickScriptClear();
    platform::JoystickInfo wheel;
    wheel.name = "Cabinet Wheel";
    wheel.type = platform::JoystickType::kWheel;
    wheel.buttons = 4;
    if (platform::JoystickScriptAdd(wheel) != kCabinetWheel) _exit(6);
  }

  InstallGameServices();
  // The game's pages run at the database's own rate until the demo race's
  // set-up; the attract copy they look up, and the one the race saves, are
  // the race's, as on a cabinet set to that rate. (The copy of the pages'
  // rate would put the set-up of another run in the race's place.)
  SetGameDbServices(GameDbServices{[] { return gRecording.rate; }});
  RaceSceneServices scene = GetRaceSceneServices();
  gRecording.carEntry = scene.carProcessEntry;
  if (!gRecording.carEntry) _exit(4);
  if (record) scene.carProcessEntry = RecordingCarEntry;
  SetRaceSceneServices(scene);
  gSceneCalls.UpdatePlayerControls = RecordingControls;
  gRecording.displayPass = gSceneCalls.DisplayListPass;
  gSceneCalls.DisplayListPass = RecordingDisplayPass;

  ProgramInstance instance{platform::ExecutablePath()};
  WinMain(instance, nullptr, "", 1);
  const Car& car = gCars[0];
  const DemoRaceEnd end{car.lapsCompleted,
                        car.raceDistance,
                        car.body.centre.x,
                        car.body.centre.y,
                        car.body.centre.z,
                        gRecording.putBack,
                        car.lapState,
                        car.lapsCompleted >= 1 ? car.lapTimes[0] : 0.0f};
  const bool sent = write(pipe, &end, sizeof end) == ssize_t(sizeof end);
  _exit(gRecording.quitAsked && sent ? 0 : 5);
}

// Starts the run's race in a child process, its end to come down a pipe.
void ForkRace(DemoRaceRun& run, const fs::path& root, bool record, const DemoRaceLook& look, bool player,
              uint32_t car) {
  int ends[2];
  if (pipe(ends) != 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    RaceInChild(root, run.home, run.track, run.rate, record, run.style, look, ends[1], player, car);
  }
  close(ends[1]);
  if (child < 0) {
    close(ends[0]);
    return;
  }
  run.child = child;
  run.pipe = ends[0];
}

}  // namespace

bool EnterHeadlessGame(const fs::path& root, const fs::path& home) {
  if (!platform::SetHomeFolder(home.string()) || !platform::SetGameFolder(root.string()) ||
      chdir(root.c_str()) != 0)
    return false;
  platform::PathsFlushCache();
  platform::DebugOutputSetQuiet(true);
  platform::DebugOutputSetFile(platform::HomePath("tyrovast.log"));
  gRunOptions = RunOptions{};
  gRunOptions.headless = true;
  gRunOptions.fast = true;
  platform::WindowSetBackend(platform::WindowBackend::kHeadless);
  platform::AudioSetBackend(platform::AudioBackend::kNull);
  // These runs are not the cabinet: they drive neither the LED display's
  // serial line nor the lamps' parallel port of the machine they run on.
  platform::SerialSetDevice("COM1", "none");
  platform::ParallelPortSetDevice("none");
  return true;
}

int DemoDrivingStyles() { return kDrivingStyleCount; }

DemoRaceRun StartDemoRace(const fs::path& root, const fs::path& home, int32_t track, int rate, bool record,
                          int style, const DemoRaceLook& look) {
  DemoRaceRun run{track, rate, style, home, -1, -1};
  std::error_code error;
  fs::create_directories(home, error);
  // A recording of the track already there would be played back instead.
  if (record) {
    const std::string name = GetAttractFileName(track, true);
    for (const std::string& file : {name + "." + std::to_string(rate), name + ".db." + std::to_string(rate)})
      fs::remove(root / "Data" / "replays" / file, error);
  }
  ForkRace(run, root, record, look, false, kDemoCar);
  return run;
}

DemoRaceRun StartPlayerRace(const fs::path& root, const fs::path& home, int32_t track, int rate, uint32_t car,
                            int style, const DemoRaceLook& look) {
  DemoRaceRun run{track, rate, style, home, -1, -1};
  std::error_code error;
  fs::create_directories(home, error);
  ForkRace(run, root, false, look, true, car);
  return run;
}

bool FinishDemoRace(DemoRaceRun& run, DemoRaceEnd* end, std::string* problem) {
  bool got = false;
  if (run.pipe >= 0) {
    got = read(run.pipe, end, sizeof *end) == ssize_t(sizeof *end);
    close(run.pipe);
  }
  int status = 0;
  const bool ended = run.child > 0 && waitpid(run.child, &status, 0) == run.child && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
  if (got && ended) return true;
  *problem = "the demo race of track " + std::to_string(run.track) + " at " + std::to_string(run.rate) +
             "/s did not run to its end (log in " + (run.home / "tyrovast.log").string() + ")";
  return false;
}

bool RecordAttractRaces(const std::string& folder, std::string* problem) {
  const fs::path root = folder;
  const fs::path replays = root / "Data" / "replays";
  std::error_code error;
  fs::create_directories(replays, error);
  // A recording or attract copy of an earlier build would be played back.
  for (const auto& entry : fs::directory_iterator(replays, error))
    if (entry.path().filename().string().rfind("Attract_", 0) == 0) fs::remove(entry.path(), error);
  const fs::path database = root / "Data" / "qz.db";
  const std::string written = [&] {
    std::string bytes;
    if (FILE* f = std::fopen(database.c_str(), "rb")) {
      char buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
      std::fclose(f);
    }
    return bytes;
  }();
  // The game saves its database at exit: every race starts from the one
  // written for the game folder, and it is put back at the end.
  const auto restoreDatabase = [&] {
    if (FILE* f = std::fopen(database.c_str(), "wb")) {
      std::fwrite(written.data(), 1, written.size(), f);
      std::fclose(f);
    }
  };
  char scratch[] = "/tmp/tyrovast-demo-race-XXXXXX";
  if (!mkdtemp(scratch)) {
    *problem = "no temporary folder for the demo races";
    return false;
  }
  // Two races at a time. Each recording is driven in the driver's styles in
  // turn until its demo car drives a whole lap without being put back; when
  // none does, the best drive (most laps, then fewest put-backs, then
  // farthest) is driven again, so that its recording is the one kept.
  struct Job {
    int32_t track;
    int rate;
    int style = 0;  // the style of the next drive
    int best = -1;  // the best drive's style so far, and its end
    DemoRaceEnd bestEnd;
    bool done = false;
  };
  const auto whole = [](const DemoRaceEnd& e) { return e.laps >= 1 && e.putBack == 0; };
  const auto better = [](const DemoRaceEnd& a, const DemoRaceEnd& b) {
    if (a.laps != b.laps) return a.laps > b.laps;
    if (a.putBack != b.putBack) return a.putBack < b.putBack;
    return a.raceDistance > b.raceDistance;
  };
  std::vector<Job> jobs;
  for (int32_t track : kDemoTracks)
    for (int rate : {30, 60}) jobs.push_back({track, rate, 0, -1, DemoRaceEnd{}, false});
  bool ok = true;
  while (ok) {
    std::vector<Job*> round;
    for (Job& job : jobs)
      if (!job.done && round.size() < 2) round.push_back(&job);
    if (round.empty()) break;
    restoreDatabase();
    // Each drive starts from a home folder of its own, as a first start of
    // the game does: a drive driven again runs as it ran.
    std::vector<DemoRaceRun> runs;
    for (const Job* job : round) {
      const fs::path home = fs::path(scratch) / (std::to_string(job->track) + "-" + std::to_string(job->rate) + "-" +
                                                 std::to_string(job->style) + (job->style == job->best ? "-again" : ""));
      runs.push_back(StartDemoRace(root, home, job->track, job->rate, true, job->style));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
      Job& job = *round[k];
      DemoRaceEnd end;
      const std::string name = GetAttractFileName(job.track, true) + "." + std::to_string(job.rate);
      if (!FinishDemoRace(runs[k], &end, problem)) {
        ok = false;
        continue;
      }
      if (!fs::exists(replays / name, error)) {
        *problem = "the demo race of track " + std::to_string(job.track) + " wrote no " + name;
        ok = false;
        continue;
      }
      std::printf("tyrovast-demo-data: %s, driving style %d: the demo car ran %d laps and %.0f samples and was put "
                  "back %d times\n",
                  name.c_str(), job.style, end.laps, end.raceDistance, end.putBack);
      // The best drive driven again, or a whole lap: its recording stands.
      if (job.style == job.best || whole(end)) {
        job.bestEnd = end;
        job.done = true;
        continue;
      }
      if (job.best < 0 || better(end, job.bestEnd)) {
        job.best = job.style;
        job.bestEnd = end;
      }
      if (++job.style == DemoDrivingStyles()) {
        job.done = job.best == job.style - 1;
        job.style = job.best;
      }
    }
  }
  // How far each demo car got, one line a recording: its name, laps,
  // samples of the line run and times put back, for the build's log and its
  // checks.
  std::string report;
  for (const Job& job : jobs) {
    char line[160];
    std::snprintf(line, sizeof line, "%s\t%d\t%.0f\t%d\r\n",
                  (GetAttractFileName(job.track, true) + "." + std::to_string(job.rate)).c_str(), job.bestEnd.laps,
                  job.bestEnd.raceDistance, job.bestEnd.putBack);
    report += line;
  }
  restoreDatabase();
  if (ok) {
    if (FILE* f = std::fopen((root / kAttractRacesReport).c_str(), "wb")) {
      std::fwrite(report.data(), 1, report.size(), f);
      std::fclose(f);
    }
    fs::remove_all(scratch, error);
  }
  return ok;
}

}  // namespace tools
