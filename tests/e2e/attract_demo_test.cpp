// The attract loop's demo race to its end, as the cabinet runs it: the real
// executable, headless, with scripted buttons. The demo race (with the
// credits roll of the first attract cycle) ends on the record page, whose
// tables show, and the legal notice comes back; the database saved at the
// end loads again.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/gamedb.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "tests/bmp_file.h"
#include "tests/e2e/cabinet_devices.h"
#include "tests/e2e/game_folder.h"
#include "tests/engine/frame_png.h"
#include "tests/temp_folder.h"
#include "tests/wav_file.h"

namespace {

namespace fs = std::filesystem;

// The demo race runs from about logic frame 2000, its countdown from about
// 2100 and its racing from about 2460; VIEW ends it, VIEW on the record page
// shows its next table twice over, to the points ranking, and Esc leaves the
// record page for the legal notice.
constexpr int kDemoCountdown = 2100;
constexpr int kViewAt = 3600;
constexpr int kRankingViewAt = 3780;
constexpr int kRankingShown = 3840;
constexpr int kEscapeAt = 3900;
constexpr int kFrames = 3960;
constexpr int kEvery = 60;

// The cars' tyres made magenta in the run's game folder: a frame shows a car
// where it has magenta pixels, which nothing else of the demo race has once
// the track's wall video (a turning colour wheel) is taken away.
void MagentaTyres(const fs::path& game) {
  for (const auto& entry : fs::recursive_directory_iterator(game / "Data" / "models" / "car")) {
    if (entry.path().filename() != "tyre.bmp") continue;
    const std::string bytes = ReadWholeFile(entry.path());
    ASSERT_GE(bytes.size(), 26u) << entry.path();
    BmpFile tyre;
    for (int i = 0; i < 4; ++i) {
      tyre.width |= int32_t(uint8_t(bytes[18 + i])) << (8 * i);
      tyre.height |= int32_t(uint8_t(bytes[22 + i])) << (8 * i);
    }
    tyre.pixels.assign(size_t(tyre.width) * size_t(tyre.height), 0xFF00FF);
    tyre.Write(entry.path().string());
  }
  ASSERT_TRUE(fs::remove(game / "Data" / "fmv" / "qz_wall.vtc"));
}

int MagentaPixels(const FramePng& frame) {
  int magenta = 0;
  for (size_t i = 0; i + 2 < frame.rgb.size(); i += 3) {
    const int r = frame.rgb[i], g = frame.rgb[i + 1], b = frame.rgb[i + 2];
    magenta += r >= 60 && b >= 60 && 3 * g < std::min(r, b) && 3 * std::abs(r - b) < std::max(r, b);
  }
  return magenta;
}

// The record page's texts: its backdrop and panels have nothing as bright.
int RecordTextPixels(const FramePng& frame, int x0, int y0, int x1, int y1) {
  return BrightPixels(frame, x0, y0, x1, y1, 200);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AttractDemo, TheDemoRaceEndsOnTheRecordPageAndTheLegalNoticeComesBack) {
  TempFolder scratch;
  const fs::path game = fs::path(scratch.path()) / "game", home = fs::path(scratch.path()) / "home",
                 shots = fs::path(scratch.path()) / "shots", script = fs::path(scratch.path()) / "input.txt",
                 wavPath = fs::path(scratch.path()) / "mix.wav";
  fs::create_directories(home);
  fs::create_directories(shots);
  fs::copy(TYROVAST_GAME_DIR, game, fs::copy_options::recursive);
  ASSERT_NO_FATAL_FAILURE(MagentaTyres(game));
  std::ofstream(home / "HKEY_CURRENT_USER.reg")
      << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n\"DemoSound\"=dword:00000001\n";
  std::ofstream(script) << kViewAt << " key V press\n"
                        << (kViewAt + kRankingViewAt) / 2 << " key V press\n"
                        << kRankingViewAt << " key V press\n"
                        << kEscapeAt << " key Esc press\n";
  const std::string command = "cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + (game / "tyrovast").string() +
                              "' --headless --fast --frames " + std::to_string(kFrames) + " --home '" + home.string() +
                              "' --input '" + script.string() + "' --screenshot-every " + std::to_string(kEvery) +
                              " '" + shots.string() + "' --audio-out '" + wavPath.string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  const std::string log = ReadFile(home / "tyrovast.log");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;

  // The pages in order: the attract cycle, the demo race, its record page
  // with three of its tables and the legal notice again.
  const char* const pages[] = {"License Screen",       "Demosplash Screen",    "Loading Screen",
                               "Loading Empty Screen", "Best Lap Time Screen", "Best Lap Time Screen",
                               "Best Lap Time Screen", "License Screen"};
  size_t at = 0;
  for (const char* page : pages) {
    const size_t found = log.find(std::string("Page: ") + page + "\n", at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << page << "\n" << log;
    at = found + 1;
  }
  EXPECT_EQ(log.find("no race end is installed"), std::string::npos) << log;
  EXPECT_EQ(log.find("has no glyph for"), std::string::npos) << log;
  // The demo track's pick-up places hold pods the manager animates.
  EXPECT_NE(log.find("Race: 12 pick-up places\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("pick-up pods are not animated"), std::string::npos) << log;

  // The record page's tables differ from the demo race's picture, and every
  // frame shows something.
  std::vector<fs::path> frames;
  for (const auto& entry : fs::directory_iterator(shots)) frames.push_back(entry.path());
  std::sort(frames.begin(), frames.end());
  ASSERT_EQ(frames.size(), size_t(kFrames / kEvery));
  const std::string demo = ReadFile(frames[kViewAt / kEvery - 2]);
  const std::string record = ReadFile(frames[(kViewAt + kEscapeAt) / 2 / kEvery]);
  EXPECT_NE(demo, record) << "the record page shows its own picture";
  for (const fs::path& frame : frames) {
    FramePng png;
    ASSERT_TRUE(ReadFramePng(frame.string(), &png)) << frame;
    bool drawn = false;
    for (size_t i = 3; i < png.rgb.size() && !drawn; ++i) drawn = png.rgb[i] != png.rgb[i % 3];
    EXPECT_TRUE(drawn) << frame.filename() << " shows nothing";
  }

  // The demo race's trackside cameras show the cars they serve: from the
  // countdown's shot of the grid to VIEW, nearly every frame has a car.
  int withCar = 0, demoFrames = 0;
  for (int frame = kDemoCountdown; frame < kViewAt; frame += kEvery) {
    FramePng shot;
    ASSERT_TRUE(ReadFramePng(frames[frame / kEvery - 1].string(), &shot)) << frame;
    ++demoFrames;
    withCar += MagentaPixels(shot) >= 50;
  }
  EXPECT_GE(withCar * 5, demoFrames * 4) << withCar << " of " << demoFrames << " demo race frames show a car";

  // The points ranking: its tenth place "10TH" stands on one line, with
  // nothing of it below, and the header words stand over their columns,
  // "Points" and "Price" over the points and the prizes at the right.
  FramePng ranking;
  ASSERT_TRUE(ReadFramePng(frames[kRankingShown / kEvery - 1].string(), &ranking));
  EXPECT_GT(RecordTextPixels(ranking, 100, 328, 175, 344), 20) << "no tenth place";
  EXPECT_EQ(RecordTextPixels(ranking, 100, 345, 200, 362), 0) << "the tenth place breaks over two lines";
  EXPECT_GT(RecordTextPixels(ranking, 395, 118, 480, 134), 50) << "no header over the points and prizes";

  // The demo race is heard through its last seconds before VIEW (60 frames
  // a second, the sound by the frames run); nothing reaches full scale.
  StereoWav wav;
  ASSERT_TRUE(ReadStereoWav(wavPath.string(), &wav));
  const size_t viewTenth = kViewAt / 6;
  const auto music = LongestHeard(wav, viewTenth - 62, viewTenth - 2);
  EXPECT_EQ(music.second - music.first, 60u) << "the demo race is not heard";
  EXPECT_LT(Peak(wav, 0, wav.Frames()), 32767) << "the mix reaches full scale";
  EXPECT_LT(LongestRunAtTheLimit(wav), 2u) << "the mix is clipped";

  // The database saved at the end, after the demo ran on its attract copy,
  // loads again.
  const std::string saved = platform::GameFolder();
  ASSERT_TRUE(platform::SetGameFolder(game.string()));
  platform::PathsFlushCache();
  platform::DebugOutputSetQuiet(true);
  auto db = std::make_unique<GameDb>();
  EXPECT_TRUE(db->Load(kGameDbPath));
  EXPECT_EQ(db->attractCopyLoaded, 0);
  platform::DebugOutputSetQuiet(false);
  platform::SetGameFolder(saved);
  platform::PathsFlushCache();
}

// A cabinet left alone: its log has grown past its bound, the track's wall video
// is gone from its game folder, and the demo race runs silent (the
// operator's setting) when a coin comes. The log files stay within their
// bound, the missing video is logged once rather than every frame, and the
// coin turns the sound on only for what comes after it: the coin sound, not
// everything the silent race played before.
TEST(AttractDemo, LeftAloneTheCabinetKeepsItsLogBoundedAndACoinInTheSilentDemoIsNoBurst) {
  constexpr int kCoinAt = 2300, kViewAt = 2400, kFrames = 2460;
  TempFolder scratch;
  const fs::path game = fs::path(scratch.path()) / "game", home = fs::path(scratch.path()) / "home",
                 script = fs::path(scratch.path()) / "input.txt", wavPath = fs::path(scratch.path()) / "mix.wav";
  fs::create_directories(home);
  CopyGameFolder(TYROVAST_GAME_DIR, game);
  ASSERT_TRUE(fs::remove(game / "Data" / "fmv" / "qz_wall.vtc"));
  {
    std::ofstream old(home / "tyrovast.log", std::ios::binary);
    const std::string line = "an old line of the log, long enough to fill it soon enough.....\n";
    for (uint64_t written = 0; written < platform::kDebugLogBound + (8u << 20); written += line.size()) old << line;
  }
  // The coin thread counts the coin within its 100 ms, which can be many
  // frames of a fast run: the frame after the coin is held until it has been
  // counted (the count writes the home's export file, which a new home lacks).
  std::ofstream(script) << kCoinAt << " key C press\n"
                        << kCoinAt + 1 << " wait 60 " << (home / "Blazecore.reg").string() << "\n"
                        << kViewAt << " key V press\n";
  const std::string command = "cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + (game / "tyrovast").string() +
                              "' --headless --fast --frames " + std::to_string(kFrames) + " --home '" + home.string() +
                              "' --input '" + script.string() + "' --audio-out '" + wavPath.string() +
                              "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  const std::string log = ReadFile(home / "tyrovast.log");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  size_t at = 0;
  for (const char* page : {"Loading Screen", "Loading Empty Screen", "Best Lap Time Screen"}) {
    const size_t found = log.find(std::string("Page: ") + page + "\n", at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << page << "\n" << log;
    at = found + 1;
  }
  EXPECT_NE(ReadFile(home / "HKEY_CURRENT_USER.reg").find("\"Credits\"=dword:00000001"), std::string::npos)
      << "the coin was not counted";

  // The home's log files: the old log's last lines as the one before, and
  // this run's log.
  const uint64_t kept = fs::file_size(home / "tyrovast.log.1"), now = fs::file_size(home / "tyrovast.log");
  EXPECT_LE(kept + now, 2 * platform::kDebugLogBound);
  EXPECT_GT(kept, 0u);
  EXPECT_EQ(log.find("an old line"), std::string::npos) << "the new log starts over";
  int videoLines = 0;
  for (size_t found = log.find("qz_wall"); found != std::string::npos; found = log.find("qz_wall", found + 1))
    ++videoLines;
  EXPECT_GE(videoLines, 1) << "the missing video is said";
  EXPECT_LE(videoLines, 3) << log;

  // The mix, from the coin on (60 frames a second, the sound by the frames
  // run): the coin sound is heard, and nothing near full scale.
  StereoWav wav;
  ASSERT_TRUE(ReadStereoWav(wavPath.string(), &wav));
  const size_t coin = size_t(kCoinAt) * wav.rate / 60;
  EXPECT_GT(Peak(wav, coin, coin + wav.rate / 2), 1000) << "the coin is not heard";
  EXPECT_LT(Peak(wav, coin, wav.Frames()), 16384) << "the coin lets out a burst";
}

}  // namespace

// The attract loop heard as the operator set it, the track's wall video in
// place: "Sound during DEMO" off (the factory setting) leaves the whole
// loop with its demo race silent, the wall's sound too; on, the demo race
// is heard from its countdown on, the wall's sound with it.
TEST(AttractDemo, TheDemoIsSilentUnlessTheOperatorAsksForItsSound) {
  constexpr int kFrames = 2700;
  constexpr char kWallSound[] = "Video: the video sound buffer plays the sound of the scene's video";
  for (const int demoSound : {0, 1}) {
    TempFolder scratch;
    const fs::path game = fs::path(scratch.path()) / "game", home = fs::path(scratch.path()) / "home",
                   wavPath = fs::path(scratch.path()) / "mix.wav";
    fs::create_directories(home);
    CopyGameFolder(TYROVAST_GAME_DIR, game);
    std::ofstream(home / "HKEY_CURRENT_USER.reg")
        << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n\"DemoSound\"=dword:0000000" << demoSound
        << "\n";
    const std::string command = "cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" +
                                (game / "tyrovast").string() + "' --headless --fast --frames " +
                                std::to_string(kFrames) + " --home '" + home.string() + "' --audio-out '" +
                                wavPath.string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    const std::string log = ReadFile(home / "tyrovast.log");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    ASSERT_NE(log.find("Race: green light\n"), std::string::npos) << "the demo race did not start\n" << log;
    EXPECT_EQ(log.find(kWallSound) != std::string::npos, demoSound == 1) << "DemoSound " << demoSound << "\n" << log;

    StereoWav wav;
    ASSERT_TRUE(ReadStereoWav(wavPath.string(), &wav));
    if (demoSound == 0) {
      EXPECT_EQ(Peak(wav, 0, wav.Frames()), 0) << "the silent attract loop is heard";
    } else {
      // The demo race, 60 frames a second, the sound by the frames run.
      const auto heard = LongestHeard(wav, kDemoCountdown / 6, kFrames / 6);
      EXPECT_GE(heard.second - heard.first, size_t(kFrames - kDemoCountdown) / 6 - 20) << "the demo is not heard";
    }
  }
}
