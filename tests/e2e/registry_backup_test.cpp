// What the cabinet keeps, through stops of the real game at its durable
// writes. The game is stopped with SIGKILL, as a power cut would stop it,
// right after it wrote a coin, a START, a record, or while game over writes
// the backup, and started again on the same home folder: it keeps every
// credit, record and statistic the registry held at the stop, gains none,
// and removes what the stopped write left. SIGTERM and Ctrl-C end the game
// with the backup equal to the registry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frontend/arcade/registry_files.h"
#include "frontend/arcade/registry_store.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/registry.h"
#include "tests/e2e/game_folder.h"
#include "tests/e2e/journey.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using Values = std::map<std::string, platform::RegistryValue>;

std::string Describe(const platform::RegistryValue& value) {
  static const char kHex[] = "0123456789abcdef";
  std::string text = "type " + std::to_string(value.type) + ":";
  for (uint8_t b : value.data) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

uint32_t Dword(const Values& values, const std::string& name) {
  const auto it = values.find(name);
  if (it == values.end() || it->second.data.size() != 4) return 0xffffffffu;
  const std::vector<uint8_t>& d = it->second.data;
  return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
}

// A text value without its terminator; "" when there is none.
std::string Text(const Values& values, const std::string& name) {
  const auto it = values.find(name);
  if (it == values.end() || it->second.data.empty()) return "";
  return std::string(it->second.data.begin(), it->second.data.end() - 1);
}

float Float(const Values& values, const std::string& name) {
  const uint32_t bits = Dword(values, name);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A cabinet: its own copy of the game folder and a home folder with the
// score table the Code page looks codes up in. The registry of the day
// before is written with the game's own store, and backed up.
struct Cabinet {
  TempFolder scratch;
  fs::path game, home, script;
  std::string log;

  explicit Cabinet(const std::function<void()>& dayBefore) {
    game = fs::path(scratch.path()) / "game";
    home = fs::path(scratch.path()) / "home";
    script = fs::path(scratch.path()) / "script.txt";
    CopyGameFolder(TYROVAST_GAME_DIR, game);
    fs::create_directories(home);
    ScoreTable(home);
    UseHome();
    dayBefore();
    EXPECT_TRUE(ExportRegistryFile());
  }
  ~Cabinet() { platform::DebugOutputSetQuiet(false); }

  // This process's registry store reads the cabinet's hives as the game
  // left them.
  void UseHome() const {
    platform::DebugOutputSetQuiet(true);
    ASSERT_TRUE(platform::SetHomeFolder(home.string()));
    ASSERT_TRUE(platform::RegistryOpenStore(home.string()));
  }

  // Runs the game for frames logic frames with the script (@HOME@ the home
  // folder), stopped at the stop point when one is given; the wait status.
  int Run(std::string text, int frames, const std::string& stopAt = "") {
    for (size_t at; (at = text.find("@HOME@")) != std::string::npos;) text.replace(at, 6, home.string());
    std::ofstream(script) << "device wheel \"Cabinet Wheel\" buttons 4\n" << text;
    std::vector<std::string> arguments = {(game / "tyrovast").string(), "--headless", "--fast", "--frames",
                                          std::to_string(frames), "--home", home.string(), "--input", script.string()};
    std::vector<std::string> environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "SPINDLE_THREADS=1"};
    if (!stopAt.empty()) environment.push_back("TYROVAST_STOP_AT=" + stopAt);
    AddInheritedEnvironment(&environment);
    const size_t logged = ReadWholeFile(home / "tyrovast.log").size();
    const pid_t child = StartQuietly(arguments, environment);
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    log = ReadWholeFile(home / "tyrovast.log").substr(logged);
    UseHome();
    return status;
  }

  // The arcade key as the hive on disk holds it.
  Values Registry() const {
    platform::RegistryStore disk;
    std::vector<platform::RegistryValue> values;
    EXPECT_TRUE(disk.Open(home.string()));
    disk.GetValues(platform::kRegistryCurrentUser, kArcadeRegistryKey, &values);
    Values out;
    for (platform::RegistryValue& value : values) out[value.name] = value;
    return out;
  }
  std::string Backup() const { return ReadWholeFile(home / "Blazecore.reg"); }
  // The temporary files of stopped writes in the home folder.
  std::vector<std::string> LeftOvers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home))
      if (entry.path().filename().string().find(".reg.") != std::string::npos)
        names.push_back(entry.path().filename().string());
    return names;
  }

  // After a stop: the game started again keeps what the registry held at
  // the stop, value for value (a value it did not hold may appear, as a
  // getter's default), removes the stopped writes' temporary files, and
  // ends with the backup equal to the registry.
  void ExpectRestartKeeps(const Values& atStop) {
    ASSERT_EQ(Run("", 30), 0) << log;
    const Values after = Registry();
    for (const auto& [name, value] : atStop) {
      const auto it = after.find(name);
      ASSERT_NE(it, after.end()) << name << " is gone\n" << log;
      EXPECT_EQ(Describe(it->second), Describe(value)) << name << " changed at the restart\n" << log;
    }
    EXPECT_TRUE(LeftOvers().empty()) << LeftOvers().front();
    EXPECT_EQ(Backup(), BuildRegistryExport());
  }
};

bool Killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

// The journey without its coin: the day before left the credit.
std::string PaidJourney() {
  std::string journey = kJourneyScript;
  journey.erase(0, journey.find("40 key S press"));
  return journey;
}

void OneCreditLeft() {
  ASSERT_EQ(RegSetInt("RecordDemo", 0), kRegResultOk);
  ASSERT_EQ(RegSetInt("Credits", 1), kRegResultOk);
}

// A coin counted and a credit spent reach the registry before the backup:
// a stop between the two keeps the coin, and the credit stays spent. The
// coin that completes a credit (two coins a credit here) writes the credit
// and the coins it used up in one write.
TEST(RegistryBackup, ACoinAndAStartStoppedBeforeTheirBackupStayCounted) {
  Cabinet cabinet([] {
    OneCreditLeft();
    ASSERT_EQ(RegSetInt("CoinsByCredit", 2), kRegResultOk);
    ASSERT_EQ(RegSetInt("Coins", 1), kRegResultOk);
  });
  struct Step {
    const char* what;
    const char* script;
    uint32_t credits, coins;
  } steps[] = {
      // The coin thread counts the coin within its 100 ms; frame 2 waits
      // for a file that never comes, and the stop ends the wait.
      {"a coin", "1 key C press\n2 wait 60 @HOME@/never\n", 2, 0},
      {"START", "40 key S press\n", 1, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(Killed(cabinet.Run(step.script, 200, "value:Credits:1:KILL"))) << cabinet.log;
    const Values atStop = cabinet.Registry();
    EXPECT_EQ(Dword(atStop, "Credits"), step.credits);
    EXPECT_EQ(Dword(atStop, "Coins"), step.coins);
    cabinet.ExpectRestartKeeps(atStop);
  }
}

// A record, the race's statistics and the points ranking reach the backup
// only at game over: a stop inside the lap record's insert or the points
// ranking's, or while game over writes the backup, keeps them all, each
// table whole (an insert is one write: never an entry in two places, one
// lost, or a time under another holder's name). The day before left an
// older record of the track, two ranking entries and statistics in both.
TEST(RegistryBackup, ARecordAndTheGameOverStoppedBeforeTheirBackupAreKept) {
  struct Stop {
    const char* what;
    const char* at;
    bool ranked;  // the points ranking's insert came before the stop
  } stops[] = {
      // The insert's first value as the places move down.
      {"inside the lap record's insert", "value:BL_5_1:1:KILL", false},
      // The entry carried down from the player's new place.
      {"inside the points ranking's insert", "value:BPN_1:1:KILL", true},
      // Exports: START's, then game over's.
      {"game over's backup before its rename", "rename:Blazecore.reg:2:KILL", true},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.what);
    Cabinet cabinet([] {
      OneCreditLeft();
      ASSERT_EQ(RegSetValues({{"BL_5_0", 50.0f}, {"BLN_5_0", "OLD"}, {"BLC_5_0", "TITANIUM"}}), kRegResultOk);
      ASSERT_EQ(RegSetValues({{"BPN_0", "ACE"}, {"BPP_0", 0}, {"BPN_1", "BEE"}, {"BPP_1", 0}}), kRegResultOk);
      ASSERT_EQ(RegSetInt("NbPayedPlays", 3), kRegResultOk);
      ASSERT_EQ(RegSetInt("Track5Payed", 2), kRegResultOk);
    });
    // The pedal stays down; button 3 held runs the results' countdown fast.
    ASSERT_TRUE(Killed(cabinet.Run(PaidJourney() + "2000 button 0 3 down\n", 6000, stop.at))) << cabinet.log;
    const Values atStop = cabinet.Registry();
    // The new lap record at the top, the old one whole below it.
    EXPECT_LT(Float(atStop, "BL_5_0"), 50.0f);
    EXPECT_EQ(Text(atStop, "BLN_5_0"), "AB");
    EXPECT_EQ(Float(atStop, "BL_5_1"), 50.0f);
    EXPECT_EQ(Text(atStop, "BLN_5_1"), "OLD");
    EXPECT_EQ(Text(atStop, "BLC_5_1"), "TITANIUM");
    EXPECT_EQ(Float(atStop, "BL_5_2"), 36000.0f);
    EXPECT_EQ(Dword(atStop, "NbPayedPlays"), 4u);
    EXPECT_EQ(Dword(atStop, "Track5Payed"), 3u);
    // The ranking as the day before left it, or with the player on top and
    // both older entries below.
    const std::string ranking = Text(atStop, "BPN_0") + "," + Text(atStop, "BPN_1") + "," + Text(atStop, "BPN_2");
    EXPECT_EQ(ranking, stop.ranked ? "AB,ACE,BEE" : "ACE,BEE,");
    if (stop.ranked) {
      EXPECT_GT(Dword(atStop, "BPP_0"), 0u);
    }
    if (std::string(stop.at).starts_with("rename")) {
      EXPECT_EQ(cabinet.LeftOvers().size(), 1u);
    }
    cabinet.ExpectRestartKeeps(atStop);
  }
}

// A stop between the database's temporary file and its rename (its save as
// the game ends) leaves the temporary file in the game folder: the next
// start removes it, and those of the other files the game writes there,
// and keeps the game's data however alike its name.
TEST(RegistryBackup, TheStartRemovesWhatStoppedWritesLeftInTheGameFolderAndNothingElse) {
  Cabinet cabinet([] {});
  ASSERT_TRUE(Killed(cabinet.Run("", 30, "rename:qz.db:1:KILL"))) << cabinet.log;
  const fs::path data = cabinet.game / "Data";
  std::vector<fs::path> leftOvers;
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.path().filename().string().starts_with("qz.db.")) leftOvers.push_back(entry.path());
  ASSERT_EQ(leftOvers.size(), 1u);
  // An attract copy's and an input recording's, written as a pair.
  for (const char* name : {"Attract_GrandKeys_Long.Joy.db.30.Zz9Yy8", "Attract_GrandKeys_Long.Joy.30.Ab12Cd"}) {
    leftOvers.push_back(data / "replays" / name);
    std::ofstream(leftOvers.back()) << "x";
  }
  const fs::path alike[] = {data / "replays" / "Attract_GrandKeys_Long.Joy.30.Ab12C", data / "Tyrovast.qzz.Ab12Cd"};
  for (const fs::path& file : alike) std::ofstream(file) << "x";
  ASSERT_EQ(cabinet.Run("", 30), 0) << cabinet.log;
  for (const fs::path& file : leftOvers) {
    EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_NE(cabinet.log.find("Removed " + file.string()), std::string::npos) << cabinet.log;
  }
  for (const fs::path& file : alike) EXPECT_TRUE(fs::exists(file)) << file;
}

// The operator's stop (SIGTERM) and Ctrl-C end the game through its
// shut-down: the backup is made equal to the registry, here with the race's
// statistics that START's backup did not have.
TEST(RegistryBackup, SigtermAndCtrlCLeaveTheBackupEqualToTheRegistry) {
  for (const char* signal : {"TERM", "INT"}) {
    SCOPED_TRACE(signal);
    Cabinet cabinet(OneCreditLeft);
    const int status = cabinet.Run(PaidJourney(), 1000, std::string("value:Track5Payed:1:") + signal);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cabinet.log;
    EXPECT_NE(cabinet.log.find("Stop signal: the game is closing"), std::string::npos) << cabinet.log;
    EXPECT_EQ(Dword(cabinet.Registry(), "Track5Payed"), 1u);
    EXPECT_EQ(cabinet.Backup(), BuildRegistryExport());
  }
}

}  // namespace
