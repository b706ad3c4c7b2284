// The whole game, as the cabinet runs it: the real executable in a copy of
// the built game folder (the game writes its database there), headless,
// through the start-up (archive, database, choice of the "Spindle Glide"
// device, display), its scenes and the shut-down, writing the frames the
// software device draws as PNG.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gamedata/gamedb.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "tests/e2e/game_folder.h"
#include "tests/engine/frame_png.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Long enough to pass the attract pages (the legal notice 10 s, the three
// splash pages 5, 5 and 10 s) and the loading pages into the demo race.
constexpr int kFrames = 2400;
constexpr int kEvery = 200;
// The first logic frame by which the demo race is drawn.
constexpr int kRaceShownBy = 2000;

// One run in a fresh copy of the game folder with a fresh home folder.
struct GameRun {
  TempFolder scratch;
  fs::path game, home, shots;
  int exitCode = -1;
  std::string log;

  GameRun() {
    game = fs::path(scratch.path()) / "game";
    home = fs::path(scratch.path()) / "home";
    shots = fs::path(scratch.path()) / "shots";
    CopyGameFolder(TYROVAST_GAME_DIR, game);
    fs::create_directories(home);
    fs::create_directories(shots);
    // Started from another folder: the game finds its files by its own.
    std::string command = "cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + (game / "tyrovast").string() +
                          "' --headless --fast --frames " + std::to_string(kFrames) + " --home '" + home.string() +
                          "' --screenshot-every " + std::to_string(kEvery) + " '" + shots.string() +
                          "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    log = ReadWholeFile(home / "tyrovast.log");
  }
  // The frames written, by name, in order.
  std::vector<fs::path> Frames() const {
    std::vector<fs::path> frames;
    for (const auto& entry : fs::directory_iterator(shots)) frames.push_back(entry.path());
    std::sort(frames.begin(), frames.end());
    return frames;
  }
};

TEST(WholeGame, StartsRunsItsScenesAndShutsDownWritingStableFrames) {
  GameRun first;
  ASSERT_EQ(first.exitCode, 0) << first.log;

  // The log tells the start-up, the device chosen and opened at 640 x 480,
  // the frames run and the exit, in that order.
  const std::string expected[] = {
      "tyrovast: game folder " + first.game.string() + ", home folder " + first.home.string() + "\n",
      "Select 3D Graphics Driver: ",
      "\"Spindle Glide.so\" (Spindle Glide ",
      "640 x 480 x 16\n",
      "GameMain: quit after " + std::to_string(kFrames) + " frames\n",
      "tyrovast: exit 0\n",
  };
  size_t at = 0;
  for (const std::string& line : expected) {
    size_t found = first.log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << first.log;
    at = found + line.size();
  }
  // Nothing on the way failed: no file missing or refused, no device
  // operation lacking, nothing left unsaved.
  for (const char* trouble :
       {"cannot", "could not", "rejected", "refused", "not loaded", "lacks", "failed", "has no glyph"})
    EXPECT_EQ(first.log.find(trouble), std::string::npos) << trouble << "\n" << first.log;
  // The demo data reaches the parts of the game made for it: on the
  // palettised device the car looks' textures are palette clones.
  for (const char* reached : {"Race: the stealth and antimatter looks are palette clones of the shield texture\n"})
    EXPECT_NE(first.log.find(reached), std::string::npos) << reached << "\n" << first.log;
  // The demo race has its computer cars, each with its car record.
  for (const char* missing : {"without the computer car", "has no car record"})
    EXPECT_EQ(first.log.find(missing), std::string::npos) << missing << "\n" << first.log;

  // The choice of device is kept for the next start, and the database the
  // game saved at shut-down loads again.
  EXPECT_NE(ReadWholeFile(first.home / "HKEY_LOCAL_MACHINE.reg").find("\"N3D_DeviceInfo\""), std::string::npos);
  {
    const std::string saved = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(first.game.string()));
    platform::PathsFlushCache();
    platform::DebugOutputSetQuiet(true);
    auto db = std::make_unique<GameDb>();
    EXPECT_TRUE(db->Load(kGameDbPath));
    platform::DebugOutputSetQuiet(false);
    platform::SetGameFolder(saved);
    platform::PathsFlushCache();
  }

  // Every K-th drawn frame, one per logic frame, each a whole 640 x 480
  // screen.
  std::vector<fs::path> frames = first.Frames();
  ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames / kEvery));
  for (int k = 0; k < kFrames / kEvery; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", (k + 1) * kEvery);
    EXPECT_EQ(frames[k].filename(), name);
  }
  for (int k = 0; k < int(frames.size()); ++k) {
    FramePng frame;
    ASSERT_TRUE(ReadFramePng(frames[k].string(), &frame)) << frames[k];
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
    // Every frame shows something: the attract pages their backdrops and
    // texts, the demo race (from kRaceShownBy) the track and its HUD.
    EXPECT_FALSE(FrameIsBlank(frame)) << frames[k].filename() << " shows nothing"
                                      << ((k + 1) * kEvery >= kRaceShownBy ? " of the demo race" : "");
  }

  // A second run from a fresh copy draws the very same frames.
  GameRun second;
  ASSERT_EQ(second.exitCode, 0) << second.log;
  std::vector<fs::path> again = second.Frames();
  ASSERT_EQ(again.size(), frames.size());
  for (size_t k = 0; k < frames.size(); ++k)
    EXPECT_EQ(ReadWholeFile(again[k]), ReadWholeFile(frames[k])) << frames[k].filename() << " differs between runs";
}

}  // namespace
