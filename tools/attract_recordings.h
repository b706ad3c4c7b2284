// The attract demo's recordings: one per track and frame rate, in
// data\replays\, made as the game makes them when it records a demo.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace tools {

// Where the demo car was when its race ended.
struct DemoRaceEnd {
  int32_t laps = 0;
  float raceDistance = 0.0f;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  int32_t putBack = 0;  // times the demo car was put back on the track
  int32_t lapState = 0;  // 11: out of time
  float firstLap = 0.0f;  // seconds; 0 until the first lap is done
};

// One demo race played in a child process: the game in the game folder
// root, with its home folder (registry, log "tyrovast.log") in home,
// headless and undrawn, runs the attract loop into the demo race of the
// track at the rate (30 or 60) and quits when the race ends. Recording, the
// demo driver drives in its driving style (0 .. DemoDrivingStyles () - 1)
// and the game records the race; otherwise the race plays back the track's
// recording as the attract loop does.
// A look into the demo race from inside its child process (tests): called
// at the start of every frame of the race scene, after the demo driver's
// controls; true ends the game there as the race's end would.
using DemoRaceProbe = bool (*)();
// What a test asks of a demo race beside the race: its probe; a frame limit
// above 0 that ends the game after that many logic frames (the attract
// pages' and the race's), so that a game that never reaches or leaves its
// race still ends (the race has then not run to its end); and every how
// many frames one is drawn through the game's own display list, of the
// attract pages and of the race (0: none is, as in a recording run).
struct DemoRaceLook {
  DemoRaceProbe probe = nullptr;
  int64_t frameLimit = 0;
  int drawEvery = 0;
};
struct DemoRaceRun {
  int32_t track;
  int rate;
  int style;
  std::filesystem::path home;
  pid_t child;
  int pipe;
};
DemoRaceRun StartDemoRace(const std::filesystem::path& root, const std::filesystem::path& home, int32_t track,
                          int rate, bool record, int style = 0, const DemoRaceLook& look = {});
// The same with a probe only.
inline DemoRaceRun StartDemoRace(const std::filesystem::path& root, const std::filesystem::path& home, int32_t track,
                                 int rate, bool record, int style, DemoRaceProbe probe) {
  return StartDemoRace(root, home, track, rate, record, style, DemoRaceLook{probe});
}
int DemoDrivingStyles();

// A player's race, played in a child process as a demo race is: from the
// legal notice the game starts a race as the gearbox page does (StartRace)
// on the track (0..11), in the car with the automatic gearbox, at the rate
// (30 or 60). The demo driver, in its driving style, drives the player's
// car through the cabinet's wheel: a scripted wheel whose readings take the
// game's own joystick poll and the player's controls, as the local profile
// binds them. The game ends once the car has driven its first lap, is out
// of time, or its race is over; FinishDemoRace then gives where it ended.
DemoRaceRun StartPlayerRace(const std::filesystem::path& root, const std::filesystem::path& home, int32_t track,
                            int rate, uint32_t car, int style = 0, const DemoRaceLook& look = {});

// Makes this process the game of the folder with the home folder, as a
// headless run without frame waits: the current folder, the log in the home
// folder (stderr kept quiet), no window, no sound output, no LED line and no
// lamp port. False when a folder cannot be used.
bool EnterHeadlessGame(const std::filesystem::path& root, const std::filesystem::path& home);
// Waits for the race's end; false with the reason when it did not end.
bool FinishDemoRace(DemoRaceRun& run, DemoRaceEnd* end, std::string* problem);

// Plays the demo race of each of the attract loop's eight tracks at 30 and
// at 60 frames per second in the game folder (written by BuildDemoData, with
// the device libraries beside it): the game itself runs headless in a child
// process, undrawn and without waits, with a driver on the demo car's
// controls that follows the racing line, and records the race with the
// game's own recording, "Attract_<Circuit>_<Length>.Joy.<rate>" and its
// attract copy of the database ".db.<rate>". The driver drives a race in
// its styles in turn until the demo car drives a whole lap without being
// put back, and keeps that drive (or, when none does, the best of them).
// The demo race replays those frames through the same race code, so it runs
// as recorded. The game folder's database is left as BuildDemoData wrote
// it. The same bytes every run.
// It also writes kAttractRacesReport in the folder: a line for each
// recording, its file name, a TAB, the demo car's laps, a TAB, the samples
// of the racing line it ran, a TAB and the times it was put back on the
// track.
bool RecordAttractRaces(const std::string& folder, std::string* problem);
constexpr char kAttractRacesReport[] = "AttractRaces.txt";

}  // namespace tools
