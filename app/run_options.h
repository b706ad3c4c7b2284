// The run modes of the executable: for tests and demos only; none of them
// changes how the game behaves.
//
//   --headless   no window and no sound output
//   --frames N   the game quits after N frames (every frame it runs and
//                draws: logic, paused and modal frames)
//   --fast       frame deadlines are never waited for
//   --home DIR   where the game writes (platform/home.h)
//   --data DIR   the game folder (platform/home.h)
//   --input FILE keys and joystick readings by frame (platform/input.h)
//   --screenshot-every K DIR  every K-th drawn frame is written to DIR as
//                PNG by the device library (N3D_SetFrameDump)
//   --screenshot-scene-every K DIR  the same with the frames counted from
//                each scene's start and named by scene and frame, so that
//                runs whose scenes start at different frames can be
//                compared moment by moment
//   --audio-out FILE  what the game's sound mixes is written to FILE as WAV
//                instead of going to the sound card (platform/audio.h); with
//                --fast it plays by the frames run
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RunOptions {
  bool headless = false;
  bool fast = false;
  // Logic frames to run before quitting; 0 runs until the game quits.
  int64_t frameLimit = 0;
};

extern RunOptions gRunOptions;

// What the executable's argument list asks for: the run modes, the folders
// and files they name, and the game's own switches joined by blanks into
// one command-line text (every argument that does not start with "--").
struct RunArguments {
  RunOptions options;
  bool help = false;  // --help or -h: the rest is not read
  std::string home, data, inputScript, audioOut, commandLine;
  int64_t screenshotEvery = 0;  // 0: no screenshots
  bool screenshotPerScene = false;
  std::string screenshotDir;
  // The arguments as read, in their order, each folder or file of --home,
  // --data, --input, --audio-out and the screenshot options as above: what
  // the daily restart gives the program again.
  std::vector<std::string> arguments;
};
// Reads argv[1..argc-1]; false, with the problem in words, for an unknown
// "--" option or one whose value is missing or no count. A relative folder
// or file of an option is made absolute against startFolder (the folder the
// program was started from), so that it names the same place after the
// program has moved into its game folder and when the daily restart runs it
// again from there; with no startFolder a relative one is refused.
bool ParseRunArguments(int argc, const char* const* argv, const std::string& startFolder, RunArguments* out,
                       std::string* problem);

// The scene loop calls this once per frame that ran its logic or, paused,
// its UI, and a modal loop's frame (RunFrame) once per frame; not a frame
// the network held. True once the frame limit is reached: the caller then
// quits the game (QuitGame) as the operator would.
bool RunFrameCounted();
// Frames counted so far.
int64_t RunFramesDone();
// Starts the count again (tests).
void RunFramesReset();
