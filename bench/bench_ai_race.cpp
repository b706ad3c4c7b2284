// A race of 20 computer cars on a demo track from the data builder (its
// racing lines, ground and walls), 3000 logic frames at 30 frames per
// second: the cars' processes, race control and the collision sweep, as a
// race frame runs them without drawing. Prints the logic frames per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gamedata/car_handling.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/display_list.h"
#include "kernel/frame_timing.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "math/random.h"
#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "physics/wall_grid.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "race/ai_brain.h"
#include "race/ai_car.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/racing_line.h"
#include "tools/demo_data.h"
#include "tools/racing_line_writer.h"
#include "tools/track_collision_writer.h"
#include "tools/track_generator.h"
#include "tools/zip_writer.h"

namespace {

// PrepareTrack fills at most 20 grid places, so a larger field would leave cars without a start
// position.
constexpr int kCars = 20;
constexpr int kFrames = 3000;

constexpr char kHandling[] =
    "mass 1200\nlength 4.4\nwidth 1.9\nheight 1.3\n"
    "FWradius 0.35\nFWwidth 0.25\nRWradius 0.37\nRWwidth 0.28\n"
    "FWplaceX 1.35\nFWplaceY 0.8\nFWplaceZ 0.35\nRWplaceX -1.35\nRWplaceY 0.8\nRWplaceZ 0.37\n"
    "changeUpRPM 6500\nchangeDownRPM 3000\nmaxRPM 7500\n";

// The track and the car record in a folder of their own; false when the
// builder or a reader failed.
bool PrepareTrack(const std::string& root) {
  // The same layout feeds the files written here and the track record filled further down, so the
  // lines, walls, ground and grid agree.
  const tools::TrackLayout t = tools::GenerateTrack(0, 0);
  std::filesystem::path folder = std::filesystem::path(root) / "Data" / "models" / "tracks" / t.circuit / t.length;
  std::filesystem::create_directories(folder);
  std::string problem;
  if (!tools::WriteRacingLines(folder, t, &problem)) return false;
  tools::WallGridFile walls;
  // The layout gives half the side of its square, the wall file wants the full side.
  walls.extentX = walls.extentY = 2.0f * t.halfExtent;
  for (const tools::TrackTriangle& w : t.walls)
    walls.AddTriangle({w.a.x, w.a.y, w.a.z}, {w.b.x, w.b.y, w.b.z}, {w.c.x, w.c.y, w.c.z});
  const std::string base = (folder / t.circuit).string();
  if (!tools::WriteHostFile(base + ".walls", walls.Finish())) return false;
  if (!tools::WriteHostFile(base + ".gnd", tools::TrackGroundFile(t))) return false;
  // The game folder must be set before the loads, whose names are relative to it.
  if (!platform::SetGameFolder(root)) return false;
  // The same base path as above in the game's own form, with backslashes and no extension; the
  // .walls and .gnd files are found from it.
  const std::string game = "data\\models\\tracks\\" + t.circuit + "\\" + t.length + "\\" + t.circuit;
  if (!LoadWalls(game.c_str()) || !LoadGround(game.c_str())) return false;

  // The reset comes first, because the grid, the start line and the car below are written into the
  // database's records.
  gGameDb.Reset();
  gGameDb.SetupRace("", 0, 0);
  TrackInfo& info = gGameDb.GetTrackRecord(0)->info;
  for (int i = 0; i < 20 && i < int(t.grid.size()); ++i)
    info.grid[i][0] = t.grid[i].x, info.grid[i][1] = t.grid[i].y, info.grid[i][2] = t.grid[i].z;
  info.startFinish[0] = t.startFinish.x, info.startFinish[1] = t.startFinish.y, info.startFinish[2] = t.startFinish.z;
  info.aiSpeed = t.aiSpeed;
  CarRecord& record = gGameDb.cars[0];
  const std::string file = root + "/qzcar.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before ReadCarParameters opens it.
  std::ofstream(file) << kHandling;
  if (!ReadCarParameters(&record.shape, &record.handling, file.c_str())) return false;
  // The box has the sizes of the handling text: 4.4 long (2.2 each way), 1.9 wide and 1.3 high.
  BuildBoxHull(record.shape, -2.2f, 2.2f, -0.95f, 0.95f, 0.0f, 1.3f);
  record.strength = 100;
  for (int i = 0; i < 4; ++i) record.ratings[i] = 60 + 10 * i;
  record.rating100 = 50;
  record.bodyModel = record.wheelModels[0] = record.wheelModels[1] = record.wheelModels[2] =
      record.wheelModels[3] = static_cast<uint32_t>(-1);
  // Car 0 is the one record filled above, so all entrants drive it.
  for (auto& entrant : gGameDb.entrants) entrant.car = 0;
  RecordingCommand(0, kRecordLoadRacingLines);
  return GetRailSampleCount(0) > 0;
}

// One race from the grid; the seconds its frames took.
double RunRace() {
  // The kernel systems must be up before the processes below are created; the calls after the
  // timed loop take them down again, so each race starts afresh.
  ProcessSystemStart(0);
  DisplayListStart();
  MobSystemStart();
  InitCollisions();
  RaceClockReset();
  RaceControlServices control;
  control.getRacingLine = GetRacingLine;
  control.getRacingLineCount = GetRacingLineCount;
  control.railLocate = RailLocate;
  control.aiForceRespawn = AiForceRespawn;
  control.resetAiHandOvers = ResetHandOverCount;
  control.setLeadGap = SetLeadGap;
  control.getCarMaxEnergy = [](CarBase* car) { return GetCarMaxEnergy(car); };
  SetRaceControlServices(control);
  gSceneFrameRate = 30;
  // A fixed seed gives each run the same random sequence, so that timings can be compared.
  SetRandSeed(0);
  gRaceSelection.gameMode = kGameModeSingle;
  for (int j = 0; j < kCars; ++j) {
    // Grid entry j carries the same process type that ProcessCreate gets below, which ties the
    // place on the grid to its car's process.
    gGameDb.raceSetup.grid[j] = {kAiCarProcessType + j, j};
    gRaceSelection.grid.order[j] = j;
    ProcessCreate(kAiCarProcessType + j, AiCarCreate);
  }
  ProcessCreate(-1, RaceTaskStart);
  // Set by hand after the processes are created, so that the first timed frame begins in the green
  // phase.
  gRacePhase = kRacePhaseGreen;

  // Only the frames are timed; creating the processes before and stopping the systems afterwards
  // stay outside.
  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < kFrames; ++f) {
    // The clock advances before the processes run, and the collision sweep follows once they have
    // had their turn in the frame.
    RaceClockTick();
    RunProcesses(0);
    UpdateCollisions();
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  ProcessNotifyStop();
  ProcessSystemStop();
  MobDestroyAll();
  DisplayListFree();
  return took.count();
}

void BM_ComputerCarRace(benchmark::State& state) {
  platform::DebugOutputSetQuiet(true);
  // mkdtemp writes the folder's real name over the X characters, so this has to be a writable
  // array.
  char root[] = "/tmp/tyrovast-bench-ai-XXXXXX";
  if (!mkdtemp(root)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  // Read before PrepareTrack changes the game folder, and put back below whether or not the
  // preparation worked.
  const std::string saved = platform::GameFolder();
  if (!PrepareTrack(root)) {
    state.SkipWithError("the demo track was not written or read");
  } else {
    for (auto _ : state) {
      const double seconds = RunRace();
      // A race that takes 1.5 seconds gives 3000 / 1.5 = 2000 frames per second.
      state.counters["logic_frames_per_second"] = kFrames / seconds;
      std::printf("%d computer cars, %d logic frames: %.0f logic frames per second\n", kCars, kFrames,
                  kFrames / seconds);
    }
  }
  FreeRacingLines();
  FreeGround();
  FreeWalls();
  platform::SetGameFolder(saved);
  std::filesystem::remove_all(root);
}
// One iteration is a whole race. The library's own time also covers RunRace's set-up and
// tear-down, so the counter is the figure for the frames alone.
BENCHMARK(BM_ComputerCarRace)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
