// The operator's technical menu in the real game, headless, as an operator
// walks through it with the cabinet's buttons: the service key opens it
// from the attract loop, every page is shown, settings are changed, the
// wheel is calibrated from scripted readings, the LED display (on a
// pseudo-terminal) and the lamps (recorded by the parallel-port layer) are
// driven, and the menu returns to the attract loop. A second start with the
// same home folder finds the changed settings in the registry hives and the
// game database.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/gamedb.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "tests/e2e/game_folder.h"
#include "tests/engine/frame_png.h"
#include "tests/pty_pair.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The operator's walk as an input script: the cabinet's START ('S') and
// VIEW ('V') move the focus, the wheel's button 2 ("Right") changes and
// activates, button 3 ("Left") turns a value down.
constexpr int kEvery = 25;  // a screenshot every 25 frames

class Walk {
 public:
  Walk() { text_ = "device wheel \"Cabinet Wheel\" buttons 8\n0 axis 0 x 32768\n0 axis 0 y 32768\n"; }
  void Wait(int frames) { frame_ += frames; }
  void Key(char key) {
    Line(std::string("key ") + key + " press");
    frame_ += 3;
  }
  void View(int times) {
    for (int i = 0; i < times; ++i) Key('V');
  }
  void Start(int times) {
    for (int i = 0; i < times; ++i) Key('S');
  }
  // One press of a wheel button, held for one frame; an activation lands
  // four updates later.
  void Button(int b) {
    Line("button 0 " + std::to_string(b) + " down");
    ++frame_;
    Line("button 0 " + std::to_string(b) + " up");
    frame_ += 8;
  }
  void Right() { Button(2); }
  void Left() { Button(3); }
  // Holds the wheel and pedals at a reading for a few polls.
  void Reading(int x, int y) {
    Line("axis 0 x " + std::to_string(x));
    Line("axis 0 y " + std::to_string(y));
    frame_ += 8;
  }
  // A page change: the old page fades out, the new one fades in; the first
  // screenshot after that shows the page.
  void NextPage(const char* page) {
    frame_ += 90;
    frame_ = (frame_ + kEvery - 1) / kEvery * kEvery;
    shown_.push_back({frame_, page});
    ++frame_;
  }
  struct Shown {
    int frame;
    const char* page;
  };
  const std::vector<Shown>& ShownPages() const { return shown_; }
  int Frames() const { return frame_; }
  const std::string& Text() const { return text_; }

 private:
  void Line(const std::string& event) { text_ += std::to_string(frame_) + " " + event + "\n"; }
  int frame_ = 0;
  std::string text_;
  std::vector<Shown> shown_;
};

Walk OperatorWalk() {
  Walk w;
  w.Wait(90);
  w.Key('T');  // the service key on the legal-notice page
  w.NextPage("Options Screen");
  // Main page: the focus starts on "Exit technical menu"; VIEW goes round
  // to "game...".
  w.View(1);
  w.Right();
  w.NextPage("Options - Game Screen");
  // Game page: free play on, the LED test, then "ok".
  w.View(1);
  w.Right();
  w.View(8);  // to "Test LED Display"
  w.Right();
  w.Wait(40);  // a few of the test's frames; leaving the page ends it
  w.View(5);  // to "ok"
  w.Right();
  w.NextPage("Options Screen");
  // Sound page: effects one down, the demo with sound, "ok".
  w.View(2);
  w.Right();
  w.NextPage("Options - Sound Screen");
  w.View(2);
  w.Left();
  w.View(6);
  w.Right();
  w.View(1);
  w.Right();
  w.NextPage("Options Screen");
  // Controls, then the calibration.
  w.View(3);
  w.Right();
  w.NextPage("Option Controls");
  w.View(1);
  w.Right();
  w.NextPage("Option Calibrate");
  w.View(2);  // past "ok" to the instructions
  w.Right();  // sampling
  w.Reading(8000, 20000);
  w.Reading(60000, 50000);
  w.Reading(32768, 32768);
  w.Right();  // the range is stored; now the centre
  w.Reading(33000, 31000);
  w.Right();  // the centre is stored; the test step
  w.Reading(50000, 32768);
  w.Right();  // ready again, "ok" enabled
  w.Start(1);
  w.Right();
  w.NextPage("Option Controls");
  w.View(2);  // Controls page "ok"
  w.Right();
  w.NextPage("Options Screen");
  // Statistics and the monitor test.
  w.View(4);
  w.Right();
  w.NextPage("Options - Stat Screen");
  w.View(2);
  w.Right();
  w.NextPage("Options Screen");
  w.View(5);
  w.Right();
  w.NextPage("Options - Test Screen");
  w.View(1);
  w.Right();
  w.NextPage("Options Screen");
  // Network page: IPX, then back.
  w.View(6);
  w.Right();
  w.NextPage("Options - Network Screen");
  w.View(1);
  w.Right();
  w.View(2);
  w.Right();
  w.NextPage("Options Screen");
  // The price: 2 coins a credit; then leave the menu.
  w.Start(2);
  w.Right();
  w.View(2);
  w.Right();
  w.NextPage("License Screen");
  w.Wait(60);
  return w;
}

struct Cabinet {
  TempFolder scratch;
  fs::path game, home, shots, lamps, script;

  Cabinet() {
    game = fs::path(scratch.path()) / "game";
    home = fs::path(scratch.path()) / "home";
    shots = fs::path(scratch.path()) / "shots";
    lamps = fs::path(scratch.path()) / "lamps.bin";
    script = fs::path(scratch.path()) / "walk.txt";
    fs::copy(TYROVAST_GAME_DIR, game, fs::copy_options::recursive);
    fs::create_directories(home);
    fs::create_directories(shots);
  }
  // Runs the game; what reaches the LED display's line is collected while
  // it runs.
  int Run(const std::string& walk, int frames, std::vector<uint8_t>* led) {
    std::ofstream(script) << walk;
    PtyPair pty;
    EXPECT_TRUE(pty.Ok());
    std::atomic<bool> running{true};
    std::thread reader([&] {
      while (running) {
        std::vector<uint8_t> bytes = pty.ReadAvailable();
        led->insert(led->end(), bytes.begin(), bytes.end());
      }
    });
    const std::string command =
        "cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TYROVAST_LED_PORT='" + pty.Slave() +
        "' TYROVAST_LAMP_RECORD='" + lamps.string() +
        "' TYROVAST_NETWORK_RESOURCES='Arcade Net/HALL/\\\\CAB1;Arcade Net/HALL/\\\\CAB2' '" +
        (game / "tyrovast").string() + "' --headless --fast --frames " + std::to_string(frames) +
        " --home '" + home.string() + "' --input '" + script.string() + "' --screenshot-every " + std::to_string(kEvery) + " '" +
        shots.string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    running = false;
    reader.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log() const { return ReadFile(home / "tyrovast.log"); }
};

// A 10-byte LED frame occurs in the bytes.
bool HasFrame(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& frame) {
  return std::search(bytes.begin(), bytes.end(), frame.begin(), frame.end()) != bytes.end();
}

// The game database of the cabinet's game folder.
std::unique_ptr<GameDb> LoadDatabase(const fs::path& game) {
  const std::string saved = platform::GameFolder();
  EXPECT_TRUE(platform::SetGameFolder(game.string()));
  platform::PathsFlushCache();
  platform::DebugOutputSetQuiet(true);
  auto db = std::make_unique<GameDb>();
  EXPECT_TRUE(db->Load(kGameDbPath));
  platform::DebugOutputSetQuiet(false);
  platform::SetGameFolder(saved);
  platform::PathsFlushCache();
  return db;
}

TEST(OperatorMenu, TheOperatorWalksEveryPageAndTheSettingsSurviveARestart) {
  Cabinet cabinet;
  const uint32_t effectsBefore = LoadDatabase(cabinet.game)->GetEffectsVolume();
  ASSERT_GT(effectsBefore, 0u);
  const Walk walk = OperatorWalk();
  std::vector<uint8_t> led;
  ASSERT_EQ(cabinet.Run(walk.Text(), walk.Frames(), &led), 0) << cabinet.Log();
  const std::string log = cabinet.Log();

  // Every page opened, in the operator's order, and the menu was left.
  const char* const pages[] = {
      "operator menu: Options Screen",          "operator menu: Options - Game Screen",
      "operator menu: Options Screen",          "operator menu: Options - Sound Screen",
      "operator menu: Options Screen",          "operator menu: Option Controls",
      "operator menu: Option Calibrate",        "operator menu: Option Controls",
      "operator menu: Options Screen",          "operator menu: Options - Stat Screen",
      "operator menu: Options Screen",          "operator menu: Options - Test Screen",
      "operator menu: Options Screen",          "operator menu: Options - Network Screen",
      "operator menu: 4 network resource lines", "operator menu: Options Screen",
      "operator menu: left for the attract loop",
  };
  size_t at = 0;
  for (const char* line : pages) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << log;
    at = found + 1;
  }
  EXPECT_EQ(log.find("not saved"), std::string::npos) << log;

  if (const char* keep = std::getenv("OPERATOR_MENU_SHOTS"))
    fs::copy(cabinet.shots, keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // Every page is drawn: its first frame after the fade-in shows
  // something (only the frames at the bottom of a page fade are blank).
  for (const Walk::Shown& shown : walk.ShownPages()) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", shown.frame);
    FramePng frame;
    ASSERT_TRUE(ReadFramePng((cabinet.shots / name).string(), &frame)) << name;
    EXPECT_FALSE(FrameIsBlank(frame)) << shown.page << " shows nothing in " << name;
  }

  // The LED test went out on the display's line: the idle frame with a
  // game available, then 888 with three full levels.
  EXPECT_TRUE(HasFrame(led, {0xfd, 0x0a, 0x0a, 0x0a, 1, 1, 1, 0x0a, 0x0b, 0xfe}));
  bool tested = false;
  for (uint8_t fourth = 11; fourth <= 19; ++fourth)
    tested = tested || HasFrame(led, {0xfd, 0x12, 0x12, 0x12, 200, 200, 200, fourth, 0x0b, 0xfe});
  EXPECT_TRUE(tested);
  // Back in the attract loop the lamps were reset and, with free play on,
  // the START lamp lit.
  const std::string lampBytes = ReadFile(cabinet.lamps);
  ASSERT_FALSE(lampBytes.empty());
  EXPECT_NE(lampBytes.find(std::string("\x00\x01", 2)), std::string::npos);

  // The registry hive holds what the operator set.
  const std::string hive = ReadFile(cabinet.home / "HKEY_CURRENT_USER.reg");
  for (const char* value : {"\"FreePlay\"=dword:00000001", "\"DemoSound\"=dword:00000001",
                            "\"Protocol\"=dword:00000001", "\"CoinsByCredit\"=dword:00000002",
                            "\"JoyMaxX\"=dword:0000ea60", "\"JoyMidX\"=dword:000080e8"})
    EXPECT_NE(hive.find(value), std::string::npos) << value << "\n" << hive;

  // A restart with the same home folder and game folder: the settings are
  // read back, and the database keeps the sound levels.
  std::vector<uint8_t> ledAgain;
  Walk idle;
  idle.Wait(1);
  ASSERT_EQ(cabinet.Run(idle.Text(), 60, &ledAgain), 0) << cabinet.Log();
  const std::string hiveAgain = ReadFile(cabinet.home / "HKEY_CURRENT_USER.reg");
  EXPECT_NE(hiveAgain.find("\"FreePlay\"=dword:00000001"), std::string::npos);
  EXPECT_NE(hiveAgain.find("\"CoinsByCredit\"=dword:00000002"), std::string::npos);
  // Free play: the legal-notice page offers a game on the LED display.
  EXPECT_TRUE(HasFrame(ledAgain, {0xfd, 0x0a, 0x0a, 0x0a, 1, 1, 1, 0x0a, 0x0b, 0xfe}));
  auto db = LoadDatabase(cabinet.game);
  EXPECT_EQ(db->GetEffectsVolume() + 1, effectsBefore);
  const uint32_t e = db->GetEffectsVolume();
  EXPECT_EQ(db->GetMenuVolume(), std::min(20u, e + e / 4));
}

// A damaged hive: every setting the menu writes far out of its range. The
// game starts, logs each value it brings into range, and the operator walks
// every page as usual; what the pages store on the way is in range.
TEST(OperatorMenu, SettingsOutOfRangeAreBroughtIntoRangeAndEveryPageStillWorks) {
  Cabinet cabinet;
  WriteHostileSettings(cabinet.home);
  const Walk walk = OperatorWalk();
  std::vector<uint8_t> led;
  ASSERT_EQ(cabinet.Run(walk.Text(), walk.Frames(), &led), 0) << cabinet.Log();
  const std::string log = cabinet.Log();
  for (const char* line : {"Config: Language 7 is out of range, 0 used", "Config: CarAI -1 is out of range, 5 used",
                           "Config: EngineVolume 21 is out of range, 15 used", "Config: JoyMidY -1 is out of range",
                           "Config: JoyDeadZone 2147483647 is out of range, 5 used"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  size_t at = 0;
  for (const char* page : {"operator menu: Options - Game Screen", "operator menu: Options - Sound Screen",
                           "operator menu: Option Calibrate", "operator menu: Options - Stat Screen",
                           "operator menu: Options - Network Screen", "operator menu: left for the attract loop"}) {
    const size_t found = log.find(page, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << page << "\n" << log;
    at = found + 1;
  }
  const std::string hive = ReadFile(cabinet.home / "HKEY_CURRENT_USER.reg");
  auto stored = [&](const char* name) {
    const size_t found = hive.find("\"" + std::string(name) + "\"=dword:");
    return found == std::string::npos ? -1L : std::strtol(hive.c_str() + found + std::strlen(name) + 9, nullptr, 16);
  };
  const struct {
    const char* name;
    long low, high;
  } ranges[] = {{"Language", 0, 4},      {"CoinsByCredit", 1, 5}, {"Difficulty", 0, 10},   {"CarAI", 0, 10},
                {"Protocol", 0, 1},      {"EngineVolume", 0, 20}, {"ExplosionsVolume", 0, 20},
                {"ShootingsVolume", 0, 20}, {"DemoSound", 0, 1},  {"FreePlay", 0, 1}};
  for (const auto& r : ranges) {
    const long value = stored(r.name);
    EXPECT_TRUE(value >= r.low && value <= r.high) << r.name << " = " << value << "\n" << hive;
  }
}

}  // namespace
