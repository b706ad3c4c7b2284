#include "tools/demo_data.h"
#include "tools/attract_recordings.h"
#include "tools/effect_texture_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fs/file_api.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "race/credits_roll.h"
#include "race/player_controls.h"
#include "race/race_start.h"
#include "tests/fs/temp_folder.h"

namespace {

std::map<std::string, std::string> ReadTree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[std::filesystem::relative(entry.path(), root).string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

class DemoDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    saved_ = platform::GameFolder();
  }
  void TearDown() override {
    platform::SetGameFolder(saved_);
    platform::DebugOutputSetQuiet(false);
  }
  std::string saved_;
};

TEST_F(DemoDataTest, TheSetIsCompleteAndTheSameOnEveryBuild) {
  TempFolder a, b;
  const std::string before = platform::GameFolder();
  std::string problem;
  ASSERT_TRUE(tools::BuildDemoData(a.path(), &problem)) << problem;
  ASSERT_TRUE(tools::BuildDemoData(b.path(), &problem)) << problem;
  auto first = ReadTree(a.path());
  auto second = ReadTree(b.path());
  for (const char* name : {"Data/pleaseWait.bmp", "Data/Tyrovast.qzz", "Data/qz.db", "TimesP.txt",
                           "TimesI.txt", "TimesT.txt", "TimesS.txt", "Textures.txt"})
    EXPECT_TRUE(first.count(name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(a.path() + "/Data/replays"));
  // The builder must write the same bytes every time.
  EXPECT_EQ(first.size(), second.size());
  for (const auto& [name, bytes] : first) {
    auto other = second.find(name);
    EXPECT_TRUE(other != second.end() && other->second == bytes) << name << " differs between builds";
  }
  // The builder leaves the process's game folder as it found it.
  EXPECT_EQ(platform::GameFolder(), before);
}

TEST_F(DemoDataTest, TheGameReadsWhatTheBuilderWrote) {
  TempFolder folder;
  std::string problem;
  ASSERT_TRUE(tools::BuildDemoData(folder.path(), &problem)) << problem;
  ASSERT_TRUE(platform::SetGameFolder(folder.path()));
  platform::PathsFlushCache();

  auto db = std::make_unique<GameDb>();
  EXPECT_TRUE(db->Load(kGameDbPath));

  Archive* archive = ArchiveMount("Data\\Tyrovast.qzz", "");
  ASSERT_NE(archive, nullptr);
  Stream* readme = FileOpen("data\\readme.txt");
  EXPECT_NE(readme, nullptr);
  FileClose(readme);
  ArchiveUnmount(archive);

  // The race's effect textures in every variant a device asks for, the
  // worlds' set pieces and skies with their clouds, and the tracks' own
  // sprite and emitter pictures, found by the game's own names.
  for (const char* name :
       {"data\\textures\\spark.bmp", "data\\textures\\spark_ck.bmp", "data\\textures\\spark_alpha.tga",
        "data\\textures\\smoke_alpha.tga", "data\\textures\\shadow_ck.bmp", "data\\textures\\HUD\\nitro2.bmp",
        "data\\textures\\Shield_alpha.tga", "data\\models\\tracks\\thePole\\environmentMap.bmp",
        "data\\models\\bg_anims\\HaemoDisk.qz4", "data\\models\\bg_anims\\ship2.qz4",
        "data\\models\\bg_anims\\MarsShip.qz4", "data\\models\\tracks\\theCity\\L_energy.bmp",
        "data\\models\\UI\\trophy\\trophy_2.qz4", "data\\models\\UI\\trophy\\trophy_3.qz4",
        "data\\models\\UI\\trophy\\trophy_5.qz4", "data\\textures\\trophy_gold.bmp",
        "data\\textures\\trophy_silver.bmp", "data\\textures\\trophy_bronze.bmp",
        "data\\models\\UI\\trophy\\trophy_gold.bmp", "data\\models\\UI\\trophy\\trophy_plinth.bmp",
        "data\\models\\tracks\\TheKeys\\Titanium\\sky\\sky.lst", "data\\models\\bg_anims\\start.qz4",
        "data\\textures\\keys_start.bmp", "data\\models\\tracks\\TheKeys\\Titanium\\sky\\clouds.tga",
        "data\\textures\\beacon.bmp", "data\\textures\\steam_alpha.tga"})
    EXPECT_GT(FileSize(name), 0) << name;
  // A keyed picture is green wherever the glow is faint.
  tools::Image glow = tools::EffectPicture("halo");
  EXPECT_LT(glow.At(0, 0).a, 96);
  EXPECT_GT(glow.At(16, 16).a, 200);

  tools::Image picture = tools::PleaseWaitPicture();
  EXPECT_EQ(picture.width, 640u);
  EXPECT_EQ(picture.height, 480u);

  // The credits roll, on a demo race that shows it, moves on every drawn
  // frame up to the demo's time limit, at the faster of the two frame rates.
  CreditsLoad();
  gAttractDemoCounter = 1;
  RewindCredits();
  const int demoFrames = int(kDemoRaceSeconds) * 60;
  int stood = 0;
  for (int frame = 0; frame < demoFrames; ++frame) {
    const int32_t line = CreditsFirstLine(), scroll = CreditsScroll();
    CreditsDraw();
    stood += CreditsFirstLine() == line && CreditsScroll() == scroll;
  }
  EXPECT_EQ(stood, 0) << "the roll of " << CreditsLineCount() << " lines stands " << stood << " of "
                      << demoFrames << " frames";
  gAttractDemoCounter = 0;

  // Twelve tracks per table, each line a name, a TAB, the start time, a TAB
  // and the bonus time.
  std::string table = tools::TimeTableText(0);
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 12);
  EXPECT_EQ(table.rfind("TheCity_0\t50\t20\r\n", 0), 0u) << table;
}

// A plain glow is black where it is faint, so that adding it leaves the
// frame as it is; the scorch mark and the tyre mark multiply the frame by
// their pictures, which are white there (on black they drew black squares
// and bands).
TEST(DemoEffectPictures, PlainPicturesLeaveTheFrameAsItIsWhereTheyAreFaint) {
  struct Case {
    const char* name;
    int faint;  // each channel at the picture's corner
  };
  for (const Case& c : {Case{"halo", 0}, Case{"smoke", 0}, Case{"crater", 255}, Case{"skid", 255}}) {
    const tools::Image plain = tools::PlainVariant(c.name, tools::EffectPicture(c.name));
    const tools::Rgba corner = plain.At(0, 0), centre = plain.At(16, 16);
    EXPECT_EQ(corner.r, c.faint) << c.name;
    EXPECT_EQ(corner.b, c.faint) << c.name;
    EXPECT_NE(centre.g, c.faint) << c.name << " shows nothing";
  }
}

// The attract loop's tracks.
constexpr int32_t kDemoTracks[] = {4, 5, 6, 3, 8, 9, 10, 7};

// The built game folder holds, for each demo track and frame rate, the
// recording of the whole 75 s demo race with the database's attract copy
// beside it: a header whose grid puts each of the 20 entrants in one place,
// then control frames that steer; and the demo car it recorded drove a
// whole lap of the track without once being put back on it.
TEST_F(DemoDataTest, TheBuiltGameHasADrivenRecordingOfEveryDemoRace) {
  ASSERT_TRUE(platform::SetGameFolder(TYROVAST_GAME_DIR));
  platform::PathsFlushCache();
  // The builder's report: each recording's name, laps, samples run and
  // times put back.
  struct Drive {
    int laps = 0;
    float samples = 0.0f;
    int putBack = 0;
  };
  std::map<std::string, Drive> driven;
  {
    std::ifstream report(std::filesystem::path(TYROVAST_GAME_DIR) / tools::kAttractRacesReport);
    std::string name;
    Drive drive;
    while (report >> name >> drive.laps >> drive.samples >> drive.putBack) driven[name] = drive;
  }
  for (int32_t track : kDemoTracks)
    for (int rate : {30, 60}) {
      const std::string recording = GetAttractFileName(track, true) + "." + std::to_string(rate);
      ASSERT_TRUE(driven.count(recording)) << recording << " is missing from the builder's report";
      EXPECT_GE(driven[recording].laps, 1) << recording << ": the demo car drove no whole lap ("
                                           << driven[recording].samples << " samples)";
      EXPECT_EQ(driven[recording].putBack, 0) << recording << ": the demo car was put back on the track";
      const std::string name = "data\\replays\\" + GetAttractFileName(track, true) + "." + std::to_string(rate);
      EXPECT_GT(FileSize(("data\\replays\\" + GetAttractFileName(track, true) + ".db." + std::to_string(rate)).c_str()), 0)
          << name;
      Stream* file = FileOpen(name.c_str());
      ASSERT_NE(file, nullptr) << name;
      // One frame for each read of the demo car, which reads none while it
      // is being put back on the track: up to the 75 s of the demo.
      std::vector<uint8_t> bytes(kRecordingHeaderBytes + 16 * 76 * rate);
      const size_t read = FileRead(bytes.data(), 1, bytes.size(), file);
      FileClose(file);
      ASSERT_GT(read, size_t(kRecordingHeaderBytes)) << name;
      EXPECT_EQ((read - kRecordingHeaderBytes) % 16, 0u) << name;
      const size_t frames = (read - kRecordingHeaderBytes) / 16;
      EXPECT_GE(frames, size_t(50 * rate)) << name;
      EXPECT_LE(frames, size_t(75 * rate) + 1) << name;
      std::vector<int32_t> grid(kGridEntrants);
      std::memcpy(grid.data(), bytes.data() + kRecordingHeaderBytes - 4 * (kGridEntrants + 1), 4 * kGridEntrants);
      std::sort(grid.begin(), grid.end());
      for (int i = 0; i < kGridEntrants; ++i) EXPECT_EQ(grid[i], i) << name;
      int left = 0, right = 0;
      for (size_t f = 0; f < frames; ++f) {
        float steering;
        std::memcpy(&steering, bytes.data() + kRecordingHeaderBytes + 16 * f + 4, 4);
        left += steering < -0.1f;
        right += steering > 0.1f;
      }
      EXPECT_GT(left, 0) << name;
      EXPECT_GT(right, 0) << name;
    }
}

// The demo race played back in the game runs as it was recorded, bit for
// bit, and its demo car drives the track: recorded and played back on a
// copy of the built game at the cabinet's rate.
TEST_F(DemoDataTest, TheDemoRaceReplaysAsRecordedAndItsCarDrives) {
  TempFolder scratch;
  const std::filesystem::path game = std::filesystem::path(scratch.path()) / "game";
  std::filesystem::copy(TYROVAST_GAME_DIR, game, std::filesystem::copy_options::recursive);
  constexpr int32_t kTrack = 4;
  constexpr int kRate = 60;
  std::string problem;
  tools::DemoRaceEnd ends[2];
  for (int k = 0; k < 2; ++k) {
    const std::filesystem::path home = std::filesystem::path(scratch.path()) / (k == 0 ? "record" : "replay");
    tools::DemoRaceRun run = tools::StartDemoRace(game, home, kTrack, kRate, k == 0);
    ASSERT_TRUE(tools::FinishDemoRace(run, &ends[k], &problem)) << problem;
  }
  EXPECT_EQ(std::memcmp(&ends[0], &ends[1], sizeof ends[0]), 0)
      << "recorded " << ends[0].raceDistance << ", played back " << ends[1].raceDistance;
  // Not stuck: most of a lap in the demo's 75 s.
  EXPECT_GT(ends[1].raceDistance, 1000.0f);
  // The leader finished a lap within the demo: the running order is logged.
  std::ifstream log(std::filesystem::path(scratch.path()) / "replay" / "tyrovast.log");
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("Race order after lap 1: "), std::string::npos) << text;
}

TEST_F(DemoDataTest, AFolderThatCannotBeWrittenIsReported) {
  TempFolder folder;
  std::ofstream(folder.path() + "/Data") << "a file where the folder should be";
  std::string problem;
  EXPECT_FALSE(tools::BuildDemoData(folder.path(), &problem));
  EXPECT_NE(problem.find("Data"), std::string::npos) << problem;
}

}  // namespace
