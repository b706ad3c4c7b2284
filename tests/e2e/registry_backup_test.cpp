// What the cabinet keeps, through stops of the real game at its durable
// writes. The game is stopped with SIGKILL, as a power cut would stop it,
// right after it wrote a coin, a START, a record, or while game over writes
// the backup, and started again on the same home folder: it keeps every
// credit, record and statistic the registry held at the stop, gains none,
// and removes what the stopped write left. SIGTERM and Ctrl-C end the game
// with the backup equal to the registry.
#include <gtest/gtest.h>
#include <fcntl.h>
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
#include "tests/small_disk.h"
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

// The game folder of a cabinet on a small filesystem: the built folder's
// entries linked, but Data a folder of its own with its files copied, and
// the folders the game writes into (ghosts, replays) of their own with
// their files linked. Every file the game writes there (a durable write
// replaces the link) lands on the small filesystem, which holds no more
// than those files.
void SmallGameFolder(const fs::path& to) {
  const fs::path from = TYROVAST_GAME_DIR;
  for (const auto& entry : fs::directory_iterator(from))
    if (entry.path().filename() != "Data") fs::create_symlink(entry.path(), to / entry.path().filename());
  fs::create_directory(to / "Data");
  for (const auto& entry : fs::directory_iterator(from / "Data")) {
    const fs::path target = to / "Data" / entry.path().filename();
    if (!entry.is_directory()) {
      fs::copy_file(entry.path(), target);
    } else if (entry.path().filename() == "ghosts" || entry.path().filename() == "replays") {
      fs::create_directory(target);
      for (const auto& file : fs::directory_iterator(entry.path()))
        fs::create_symlink(file.path(), target / file.path().filename());
    } else {
      fs::create_symlink(entry.path(), target);
    }
  }
}

// Where a cabinet keeps what it writes: the disks of the machine (a copy of
// the game folder, or one of links that its writes replace), or for each of
// the home and the game folder a small filesystem of its own.
enum class Disks { kMachines, kLinked, kSmall };

// The time tables' start time of the cabinets' races: the journey's pedal
// drives the first lap in about 35 to 39 seconds, under the day before's
// record, and no lap adds time, so that whatever the computer cars do the
// race ends out of time after a record first lap and game over follows.
constexpr int kRaceStartSeconds = 46;

// A cabinet: its own copy of the game folder (with the time tables above)
// and a home folder with the score table the Code page looks codes up in.
// The registry of the day before is written with the game's own store, and
// backed up.
struct Cabinet {
  TempFolder scratch;
  fs::path game, home, script, errors;
  std::string log;
  // Unmounted before the scratch folder goes.
  SmallDisk homeDisk, gameDisk;
  // Why the small filesystems could not be made (the test then skips).
  std::string noSmallDisks;

  explicit Cabinet(const std::function<void()>& dayBefore, Disks disks = Disks::kMachines) {
    game = fs::path(scratch.path()) / "game";
    home = fs::path(scratch.path()) / "home";
    script = fs::path(scratch.path()) / "script.txt";
    errors = fs::path(scratch.path()) / "stderr.txt";
    if (disks == Disks::kSmall) {
      if (!homeDisk.Mount(home.string(), 4 << 20, &noSmallDisks) ||
          !gameDisk.Mount(game.string(), 8 << 20, &noSmallDisks))
        return;
      SmallGameFolder(game);
      // The score table is not one of the files this cabinet's disks hold.
      ScoreTable(home, scratch.path());
    } else {
      if (disks == Disks::kLinked)
        LinkGameFolder(game);
      else
        CopyGameFolder(TYROVAST_GAME_DIR, game);
      fs::create_directories(home);
      ScoreTable(home);
    }
    ShortTimeTables(game, kRaceStartSeconds);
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
  int Run(const std::string& text, int frames, const std::string& stopAt = "") {
    const size_t logged = ReadWholeFile(home / "tyrovast.log").size();
    const pid_t child = Start(text, frames, stopAt);
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    log = ReadWholeFile(home / "tyrovast.log").substr(logged);
    UseHome();
    return status;
  }

  // Starts the game as Run does, its stderr to the file errors.
  pid_t Start(const std::string& text, int frames, const std::string& stopAt) {
    WriteScript(text);
    std::vector<std::string> arguments = {(game / "tyrovast").string(), "--headless", "--fast", "--frames",
                                          std::to_string(frames), "--home", home.string(), "--input", script.string(),
                                          "--data", game.string()};
    std::vector<std::string> environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "SPINDLE_THREADS=1"};
    if (!stopAt.empty()) environment.push_back("TYROVAST_STOP_AT=" + stopAt);
    AddInheritedEnvironment(&environment);
    const std::string errorsFile = errors.string();
    return StartQuietly(arguments, environment, [&errorsFile] {
      dup2(open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600), 2);
    });
  }

  std::string Errors() const { return ReadWholeFile(errors); }

  // The script the game reads as it starts (@HOME@ the home folder).
  void WriteScript(std::string text) const {
    for (size_t at; (at = text.find("@HOME@")) != std::string::npos;) text.replace(at, 6, home.string());
    std::ofstream(script) << "device wheel \"Cabinet Wheel\" buttons 4\n" << text;
  }

  // What the test does where the game stopped itself (signal STOP) before
  // or after one of its writes.
  enum class AtStop {
    kFillUntilRefused,  // the disk fills up; once the game has named the
                        // write it refused, the disk has room again
    kFill,              // the disk fills up; a later stop gives the room back
    kEmpty,             // the disk has room again
  };
  struct FullDiskStop {
    const char* stop;  // the stop point: kind:NAME:N:STOP
    bool home;         // the home's disk, or the game folder's
    AtStop action;
    const char* file;  // the file whose refused write kFillUntilRefused waits for
    // When given, the script is this from the stop on: the game that the
    // daily restart runs in the same process reads it.
    const char* script = nullptr;
  };

  // Runs the game as Run does, stopped at each of the stops in turn (the
  // order the game reaches them); the wait status.
  int RunThroughFullDisks(const std::string& text, int frames, const std::vector<FullDiskStop>& stops) {
    std::string setting;
    for (const FullDiskStop& at : stops) setting += (setting.empty() ? "" : ",") + std::string(at.stop);
    const pid_t child = Start(text, frames, setting);
    int status = -1;
    size_t next = 0;
    while (child > 0 && waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status)) {
      if (next == stops.size()) {
        ADD_FAILURE() << "the game stopped where no stop was asked for\n" << Errors();
        kill(child, SIGKILL);
        continue;
      }
      const FullDiskStop& at = stops[next++];
      EXPECT_NE(Errors().find(StopLine(at.stop)), std::string::npos) << at.stop << "\n" << Errors();
      SmallDisk& disk = at.home ? homeDisk : gameDisk;
      if (at.script) WriteScript(at.script);
      const size_t seen = Errors().size();
      if (at.action == AtStop::kEmpty)
        disk.Empty();
      else
        disk.Fill();
      kill(child, SIGCONT);
      if (at.action != AtStop::kFillUntilRefused) continue;
      // The game goes on with the disk full until it has named the refusal.
      const std::string refused = std::string(at.file) + " could not be written";
      int changed = 0;
      while (Errors().find(refused, seen) == std::string::npos) {
        if (waitpid(child, &changed, WNOHANG | WUNTRACED) == child) break;
        usleep(10000);
      }
      disk.Empty();
      if (changed == 0) continue;
      ADD_FAILURE() << at.stop << ": the game stopped or ended before it refused a write of " << at.file << "\n"
                    << Errors();
      if (!WIFSTOPPED(changed)) return changed;
      kill(child, SIGKILL);
    }
    EXPECT_EQ(next, stops.size()) << Errors();
    UseHome();
    return status;
  }

  // The line the game writes as it stops at the stop point kind:NAME:N:SIGNAL.
  static std::string StopLine(const std::string& stop) {
    const size_t name = stop.find(':') + 1, count = stop.find(':', name) + 1;
    return "Stop point: " + stop.substr(0, name - 1) + " " + stop.substr(name, count - 1 - name) + ", write " +
           stop.substr(count, stop.find(':', count) - count) + ":";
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

// The attract demo's recording and attract copy of track 5, the journey's,
// as a headless run writes them.
constexpr char kTrack5Recording[] = "Attract_ThePole_Medium.Joy.60";
constexpr char kTrack5AttractCopy[] = "Attract_ThePole_Medium.Joy.db.60";

// Checks that every write the game named as refused in its stderr was made
// once the disk had room; how many were refused.
int RefusalsAllWritten(const std::string& errors) {
  int refusals = 0;
  for (size_t at = 0; (at = errors.find(" could not be written", at)) != std::string::npos; ++at, ++refusals) {
    const std::string file = errors.substr(errors.rfind('\n', at) + 1, at - errors.rfind('\n', at) - 1);
    EXPECT_NE(errors.find(file + " is written", at), std::string::npos) << file << "\n" << errors;
  }
  return refusals;
}

// After the runs and a restart of each: the cabinet whose disks were full at
// its writes has the registry, the backup and the game database of the one
// that had room.
void ExpectKeptAsWithRoom(const Cabinet& withRoom, const Cabinet& full) {
  const Values expected = withRoom.Registry(), kept = full.Registry();
  for (const auto& [name, value] : expected) {
    const auto it = kept.find(name);
    ASSERT_NE(it, kept.end()) << name << " is gone\n" << full.Errors();
    EXPECT_EQ(Describe(it->second), Describe(value)) << name << "\n" << full.Errors();
  }
  EXPECT_EQ(kept.size(), expected.size());
  full.UseHome();
  EXPECT_EQ(full.Backup(), BuildRegistryExport());
  EXPECT_TRUE(ReadWholeFile(full.game / "Data" / "qz.db") == ReadWholeFile(withRoom.game / "Data" / "qz.db"));
}

// The journey without its coin: the day before left the credit.
std::string PaidJourney() {
  std::string journey = kJourneyScript;
  journey.erase(0, journey.find("40 key S press"));
  return journey;
}

// The journey's race to its results: the pedal stays down, the test hook
// gives the car a shield every second as a pod would, from the pedal
// through the countdown and the race up to a second or two before it runs
// out of time, so that no fight wrecks the car before its record first
// lap; button 3 held runs the results' countdown fast.
std::string Raced(std::string journey) {
  for (int frame = 450; frame < 450 + (kRaceStartSeconds + 8) * 60; frame += 60)
    journey += std::to_string(frame) + " hook powerup 6\n";
  return journey + "2000 button 0 3 down\n";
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
    ASSERT_TRUE(Killed(cabinet.Run(Raced(PaidJourney()), 6000, stop.at))) << cabinet.log;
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
    EXPECT_NE(cabinet.log.find(std::string("Stop signal SIG") + signal + ": the game is closing"), std::string::npos)
        << cabinet.log;
    EXPECT_EQ(Dword(cabinet.Registry(), "Track5Payed"), 1u);
    EXPECT_EQ(cabinet.Backup(), BuildRegistryExport());
  }
}

// The class of the writes above, on a home and a game folder that are each a
// small filesystem of their own. At each durable write the kill tests name
// (a coin, START's credit, the race's count, the lap record's insert, the
// points ranking's insert, game over's backup, the database at the end),
// in turn, the disk is full, and it has room again once the game has named
// the write it refused. The game keeps what the disk refused and writes it
// when the disk takes it: after the run and a restart, the registry (credits,
// coins, records, statistics, settings), its backup and the game database
// are those of the same run with room.
TEST(RegistryBackup, WhatAFullDiskRefusedReachesItOnceItHasRoom) {
  const auto dayBefore = [] {
    OneCreditLeft();
    ASSERT_EQ(RegSetInt("CoinsByCredit", 2), kRegResultOk);
    ASSERT_EQ(RegSetValues({{"BL_5_0", 50.0f}, {"BLN_5_0", "OLD"}, {"BLC_5_0", "TITANIUM"}}), kRegResultOk);
    ASSERT_EQ(RegSetValues({{"BPN_0", "ACE"}, {"BPP_0", 0}, {"BPN_1", "BEE"}, {"BPP_1", 0}}), kRegResultOk);
    ASSERT_EQ(RegSetInt("NbPayedPlays", 3), kRegResultOk);
    ASSERT_EQ(RegSetInt("Track5Payed", 2), kRegResultOk);
  };
  Cabinet withRoom(dayBefore, Disks::kSmall), full(dayBefore, Disks::kSmall);
  if (!full.noSmallDisks.empty()) GTEST_SKIP() << "no small filesystem for the test: " << full.noSmallDisks;
  // No backup yet: frame 2 of the journey waits for the coin's.
  for (const Cabinet* cabinet : {&withRoom, &full}) fs::remove(cabinet->home / "Blazecore.reg");
  const std::string journey = Raced(std::string(kJourneyScript).substr(std::string(kJourneyScript).find('\n') + 1));
  constexpr int kFrames = 6000;
  ASSERT_EQ(withRoom.Run(journey, kFrames), 0) << withRoom.Errors();
  using At = Cabinet::AtStop;
  const std::vector<Cabinet::FullDiskStop> stops = {
      {"set:Credits:1:STOP", true, At::kFillUntilRefused, "HKEY_CURRENT_USER.reg"},  // the coin
      {"set:Credits:2:STOP", true, At::kFillUntilRefused, "HKEY_CURRENT_USER.reg"},  // START
      {"set:Track5Payed:1:STOP", true, At::kFillUntilRefused, "HKEY_CURRENT_USER.reg"},
      {"set:BL_5_1:1:STOP", true, At::kFillUntilRefused, "HKEY_CURRENT_USER.reg"},
      {"set:BPN_1:1:STOP", true, At::kFillUntilRefused, "HKEY_CURRENT_USER.reg"},
      // The coin's backup, START's, then game over's.
      {"save:Blazecore.reg:3:STOP", true, At::kFillUntilRefused, "Blazecore.reg"},
      // The database as the game ends (the first start's choice of the 3D
      // driver saved it first): the room comes back while the end waits.
      {"save:qz.db:2:STOP", false, At::kFill, nullptr},
      {"refused:qz.db:1:STOP", false, At::kEmpty, nullptr},
  };
  const int status = full.RunThroughFullDisks(journey, kFrames, stops);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << full.Errors();
  EXPECT_GE(RefusalsAllWritten(full.Errors()), 7) << full.Errors();
  for (Cabinet* cabinet : {&withRoom, &full}) ASSERT_EQ(cabinet->Run("", 30), 0) << cabinet->Errors();
  const Values expected = withRoom.Registry();
  EXPECT_EQ(Dword(expected, "Credits"), 0u);
  EXPECT_EQ(Dword(expected, "Coins"), 1u);
  EXPECT_EQ(Text(expected, "BLN_5_0"), "AB");
  EXPECT_EQ(Text(expected, "BPN_0"), "AB");
  EXPECT_EQ(Dword(expected, "Track5Payed"), 3u);
  ExpectKeptAsWithRoom(withRoom, full);
}

// The same at the writes that end a paid race recorded as an attract demo
// (its recording with its attract copy, both or neither) and at the daily
// restart's backup, the restart running the game again in its process: the
// pair the disk refused is written once it has room, so the demo of the
// track plays the new recording against its own copy, and the backup made
// as the restart began reaches the disk before the restarted game reads it.
TEST(RegistryBackup, WhatAFullDiskRefusedAtARecordingAndAtTheDailyRestartReachesIt) {
  const auto dayBefore = [] {
    OneCreditLeft();
    ASSERT_EQ(RegSetInt("RecordDemo", 1), kRegResultOk);
  };
  Cabinet withRoom(dayBefore, Disks::kSmall), full(dayBefore, Disks::kSmall);
  if (!full.noSmallDisks.empty()) GTEST_SKIP() << "no small filesystem for the test: " << full.noSmallDisks;
  // The daily restart is taken at the legal notice after the game; the
  // pedal stays down and button 3 held runs the results' countdown fast.
  const std::string journey = Raced("1 hook dailyreboot 1\n" + PaidJourney());
  constexpr int kFrames = 6000;
  const fs::path recording = fs::path("Data") / "replays" / kTrack5Recording;
  const fs::path copy = fs::path("Data") / "replays" / kTrack5AttractCopy;
  using At = Cabinet::AtStop;
  // The game the restart runs reads no script; with room the stops change
  // nothing else.
  for (At action : {At::kEmpty, At::kFillUntilRefused}) {
    Cabinet& cabinet = action == At::kEmpty ? withRoom : full;
    const std::vector<Cabinet::FullDiskStop> stops = {
        {"save:Attract_ThePole_Medium.Joy.60:1:STOP", false, action, kTrack5Recording},
        // Exports: START's, the game over's of the race and of the bonus
        // race, then the daily restart's.
        {"save:Blazecore.reg:4:STOP", true, action, "Blazecore.reg", ""},
    };
    const int status = cabinet.RunThroughFullDisks(journey, kFrames, stops);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cabinet.Errors();
    EXPECT_NE(cabinet.Errors().find("Restarting the game"), std::string::npos) << cabinet.Errors();
  }
  EXPECT_GE(RefusalsAllWritten(full.Errors()), 2) << full.Errors();
  for (Cabinet* cabinet : {&withRoom, &full}) ASSERT_EQ(cabinet->Run("", 30), 0) << cabinet->Errors();
  EXPECT_EQ(Dword(withRoom.Registry(), "Track5Payed"), 1u);
  ExpectKeptAsWithRoom(withRoom, full);
  const fs::path built = TYROVAST_GAME_DIR;
  EXPECT_FALSE(ReadWholeFile(withRoom.game / recording) == ReadWholeFile(built / recording));
  for (const fs::path& file : {recording, copy})
    EXPECT_TRUE(ReadWholeFile(full.game / file) == ReadWholeFile(withRoom.game / file)) << file;
}

// A paid race recorded as an attract demo writes its recording and its
// attract copy together: stopped as their write begins, before the
// recording's rename or between the two renames, the game started again has
// both as they were or both new, never a recording against another race's
// copy, and nothing of the write left beside them. The daily restart after
// the game, stopped before its backup's rename, keeps the pair and the
// registry. Each keeps what the registry held at the stop.
TEST(RegistryBackup, ARecordingAndItsAttractCopyStoppedAtTheirWriteAreBothOldOrBothNew) {
  const auto dayBefore = [] {
    OneCreditLeft();
    ASSERT_EQ(RegSetInt("RecordDemo", 1), kRegResultOk);
  };
  const std::string journey = Raced(PaidJourney());
  constexpr int kFrames = 6000;
  const fs::path replays = fs::path("Data") / "replays";
  const auto pair = [&](const fs::path& game) {
    return ReadWholeFile(game / replays / kTrack5Recording) + "|" + ReadWholeFile(game / replays / kTrack5AttractCopy);
  };
  const std::string before = pair(TYROVAST_GAME_DIR);
  Cabinet withRoom(dayBefore, Disks::kLinked);
  ASSERT_EQ(withRoom.Run(journey, kFrames), 0) << withRoom.log;
  const std::string after = pair(withRoom.game);
  {
    std::string written;
    for (const auto& entry : fs::directory_iterator(withRoom.game / replays))
      if (!fs::is_symlink(entry.path())) written += entry.path().filename().string() + " ";
    ASSERT_FALSE(after == before) << written << "\n" << withRoom.log;
  }
  struct Stop {
    const char* what;
    std::string at;
    bool written;  // the new pair is the one kept
    const char* hook = "";  // the script's first lines
  } stops[] = {
      {"as the write begins", std::string("save:") + kTrack5Recording + ":1:KILL", false},
      {"before the recording's rename", std::string("rename:") + kTrack5Recording + ":1:KILL", false},
      {"between the two renames", std::string("rename:") + kTrack5AttractCopy + ":1:KILL", true},
      // Taken at the legal notice after the game; exports: START's, the game
      // over's of the race and of the bonus race, then the daily restart's.
      {"the daily restart's backup before its rename", "rename:Blazecore.reg:4:KILL", true, "1 hook dailyreboot 1\n"},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.what);
    Cabinet cabinet(dayBefore, Disks::kLinked);
    ASSERT_TRUE(Killed(cabinet.Run(stop.hook + journey, kFrames, stop.at))) << cabinet.log;
    cabinet.ExpectRestartKeeps(cabinet.Registry());
    EXPECT_TRUE(pair(cabinet.game) == (stop.written ? after : before)) << cabinet.log;
    // No temporary file beside the file it was written for.
    for (const auto& entry : fs::directory_iterator(cabinet.game / replays)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.size() > 7 && name[name.size() - 7] == '.' &&
                   fs::exists(cabinet.game / replays / name.substr(0, name.size() - 7)))
          << entry.path();
    }
  }
}

}  // namespace
