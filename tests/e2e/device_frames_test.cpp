// The same runs of the real game on the two device libraries the operator
// can choose, "Spindle Glide" and "Spindle Software", compared frame by
// frame at the same moments: the player's journey into a race, and the
// attract loop's legal notice, pages and demo race. The software device's
// page fades end at once, so its scenes start earlier; the frames are
// counted from each scene's start (--screenshot-scene-every), which puts
// the same moment of a race under the same name on both devices.
//
// The devices differ where the game makes them differ and nowhere else by
// more than a small share of a frame: the software device draws its sky
// after the scene, behind it; it takes plain effect textures where the
// other takes palette clones; it reaches lower levels of detail sooner, has
// its own car shadow and no wheel dust; it puts small text on whole even
// pixels and does not pulse highlighted text; and it shows the title
// pages' flat picture instead of their 3D car, so those pages are not
// compared here.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/device_choice.h"
#include "tests/e2e/game_folder.h"
#include "tests/e2e/journey.h"
#include "tests/engine/frame_png.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The share of a frame's pixels that may differ between the devices beyond
// the named differences: the pixels that small text's even pixels, the
// highlights' missing pulse, the levels of detail and the car shadows
// change. The sky drawn over the scene changes a third of a race frame.
constexpr double kSmallShare = 0.03;
// A pixel differs when a channel differs by more than this.
constexpr int kChannelTolerance = 24;

// One run of the game on one device library, in copies of its own.
struct DeviceRun {
  std::string library;
  TempFolder scratch;
  fs::path game, home, shots, script;
  int exitCode = -1;
  std::string log;

  explicit DeviceRun(const std::string& name) : library(name) {
    game = fs::path(scratch.path()) / "game";
    home = fs::path(scratch.path()) / "home";
    shots = fs::path(scratch.path()) / "shots";
    script = fs::path(scratch.path()) / "input.txt";
    CopyGameFolder(TYROVAST_GAME_DIR, game);
    fs::create_directories(home);
    fs::create_directories(shots);
    StoreDeviceChoice(home, library);
  }
  void Run(const std::string& scriptText, int frames, int every) {
    std::string text = scriptText;
    for (size_t at; (at = text.find("@HOME@")) != std::string::npos;) text.replace(at, 6, home.string());
    std::ofstream(script) << text;
    const std::string command = "cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + (game / "tyrovast").string() +
                                "' --headless --fast --frames " + std::to_string(frames) + " --home '" +
                                home.string() + "' --input '" + script.string() + "' --screenshot-scene-every " +
                                std::to_string(every) + " '" + shots.string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    log = ReadWholeFile(home / "tyrovast.log");
  }
  bool Frame(int scene, int frame, FramePng* out) const {
    char name[48];
    std::snprintf(name, sizeof name, "scene_%02d_frame_%06d.png", scene, frame);
    return ReadFramePng((shots / name).string(), out);
  }
  // The lines of the log that begin with one of the prefixes, in order.
  std::string Lines(const std::vector<std::string>& prefixes) const {
    std::string kept;
    size_t at = 0;
    while (at < log.size()) {
      const size_t end = std::min(log.find('\n', at), log.size());
      const std::string line = log.substr(at, end - at);
      for (const std::string& prefix : prefixes)
        if (line.rfind(prefix, 0) == 0) {
          kept += line + "\n";
          break;
        }
      at = end + 1;
    }
    return kept;
  }
};

// Both libraries' runs of one script, side by side.
struct BothDevices {
  DeviceRun glide{"Spindle Glide"}, software{"Spindle Software"};
  BothDevices(const std::string& script, int frames, int every, bool gauges = false) {
    if (gauges)
      for (const DeviceRun* run : {&glide, &software})
        std::ofstream(run->home / "HKEY_CURRENT_USER.reg")
            << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n\"DisplayGauges\"=dword:00000001\n";
    std::thread other([&] { software.Run(script, frames, every); });
    glide.Run(script, frames, every);
    other.join();
  }
};

int ChannelDifference(const uint8_t* a, const uint8_t* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

double DifferingShare(const FramePng& a, const FramePng& b) {
  size_t differing = 0;
  for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) differing += ChannelDifference(&a.rgb[i], &b.rgb[i]) > kChannelTolerance;
  return double(differing) / double(a.width * a.height);
}

// Dark pixels of a red, purple or green cast: a wheel drawn in its normals'
// colours (x red, y green, z blue over its dark tyre texture) has them;
// the demo tracks' road, walls, sky and cars are grey, white and blue.
int TintedDarkPixels(const FramePng& frame) {
  int tinted = 0;
  for (size_t i = 0; i + 2 < frame.rgb.size(); i += 3) {
    const int r = frame.rgb[i], g = frame.rgb[i + 1], b = frame.rgb[i + 2];
    if (std::max({r, g, b}) <= 150 && (r >= g + 24 || g >= std::max(r, b) + 24)) ++tinted;
  }
  return tinted;
}

// The right end of a line of near-white text within rows y0..y1 (screen
// rows from the top): the last column with a bright pixel, -1 for none.
int LineEnd(const FramePng& frame, int y0, int y1) {
  int end = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const uint8_t* p = &frame.rgb[(size_t(y) * frame.width + x) * 3];
      if (std::min({p[0], p[1], p[2]}) >= 130) end = std::max(end, x);
    }
  return end;
}

// Compares the frames both runs wrote of one scene, from every-th frame to
// last; each must differ in less than the small share, and a wheel drawn
// in colours shows as tinted pixels the other device does not have.
void ExpectSameScene(const BothDevices& runs, int scene, int every, int last) {
  for (int frame = every; frame <= last; frame += every) {
    SCOPED_TRACE("scene " + std::to_string(scene) + ", frame " + std::to_string(frame));
    FramePng glide, software;
    ASSERT_TRUE(runs.glide.Frame(scene, frame, &glide));
    ASSERT_TRUE(runs.software.Frame(scene, frame, &software));
    EXPECT_LT(DifferingShare(glide, software), kSmallShare);
    const int tinted = TintedDarkPixels(glide);
    EXPECT_LE(TintedDarkPixels(software), tinted + 40 + tinted / 10) << "tinted pixels on Spindle Glide: " << tinted;
  }
}

// The player's journey: the pages and the race come in the same order on
// both devices, and the race (its second scene, counted from the race's
// start: intro, grid, countdown and the first seconds of racing, with the
// computer cars' wheels and the walls and buildings under the sky) looks
// the same.
TEST(DeviceFrames, TheJourneysRaceLooksTheSameOnBothDevices) {
  constexpr int kEvery = 150, kRaceFrames = 750, kFrames = 1250;
  // The operator's gauges on: the race shows its speed, revolution, energy
  // and gun bars on both devices.
  BothDevices runs(kJourneyScript, kFrames, kEvery, true);
  ASSERT_EQ(runs.glide.exitCode, 0) << runs.glide.log;
  ASSERT_EQ(runs.software.exitCode, 0) << runs.software.log;
  const std::vector<std::string> story = {"Page: ", "StartRace: ", "Race: green light", "Race: a player's car"};
  EXPECT_EQ(runs.software.Lines(story), runs.glide.Lines(story));
  EXPECT_NE(runs.glide.Lines(story).find("Race: green light"), std::string::npos) << runs.glide.log;
  ExpectSameScene(runs, 1, kEvery, kRaceFrames);
}

// The attract loop: the legal notice, the splash pages and the demo race
// look the same on both devices; each line of the legal notice ends where
// it ends on the other device, its last character (a full stop, narrower
// than two pixels) drawn.
TEST(DeviceFrames, TheAttractLoopLooksTheSameOnBothDevices) {
  constexpr int kEvery = 300, kPageFrames = 1500, kDemoFrames = 600, kFrames = 2700;
  BothDevices runs("", kFrames, kEvery);
  ASSERT_EQ(runs.glide.exitCode, 0) << runs.glide.log;
  ASSERT_EQ(runs.software.exitCode, 0) << runs.software.log;
  const std::vector<std::string> story = {"Page: "};
  EXPECT_EQ(runs.software.Lines(story), runs.glide.Lines(story));
  EXPECT_NE(runs.glide.log.find("Page: Loading Empty Screen\n"), std::string::npos) << runs.glide.log;
  ExpectSameScene(runs, 0, kEvery, kPageFrames);
  ExpectSameScene(runs, 1, kEvery, kDemoFrames);

  FramePng glide, software;
  ASSERT_TRUE(runs.glide.Frame(0, kEvery, &glide));
  ASSERT_TRUE(runs.software.Frame(0, kEvery, &software));
  constexpr int kLegalLines[][2] = {{437, 451}, {452, 466}, {467, 480}};
  for (const auto& rows : kLegalLines) {
    const int end = LineEnd(glide, rows[0], rows[1]);
    ASSERT_GT(end, 100) << "no legal notice in rows " << rows[0] << ".." << rows[1];
    EXPECT_NEAR(LineEnd(software, rows[0], rows[1]), end, 2) << "rows " << rows[0] << ".." << rows[1];
  }
}

}  // namespace
