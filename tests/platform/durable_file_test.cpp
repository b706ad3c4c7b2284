// Replacing a file durably: the new bytes or the old file, and the
// temporary file never one another writer could be using.
#include "platform/durable_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "tests/small_disk.h"
#include "tests/temp_folder.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DurableFile, WritesBesideAnotherWritersTemporaryFileWithoutTouchingIt) {
  TempFolder folder;
  const std::string path = folder.path() + "/qz.db";
  // Another instance sharing the game folder is halfway through its save.
  std::ofstream(path + ".tmp", std::ios::binary) << "theirs";
  ASSERT_TRUE(platform::WriteFileDurably(path, "mine", 4));
  EXPECT_EQ(Read(path), "mine");
  EXPECT_EQ(Read(path + ".tmp"), "theirs");
  // Nothing of ours is left beside the file.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);
}

TEST(DurableFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  TempFolder folder;
  platform::DebugOutputSetQuiet(true);
  // A folder where the file should be: the rename fails.
  std::filesystem::create_directories(folder.path() + "/blocked");
  EXPECT_FALSE(platform::WriteFileDurably(folder.path() + "/blocked", "x", 1));
  platform::DebugOutputSetQuiet(false);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

// A group is written whole or not at all: a file of it that cannot be
// replaced leaves the others as they were, and no temporary file.
TEST(DurableFile, AGroupIsReplacedTogetherOrNotAtAll) {
  TempFolder folder;
  platform::DebugOutputSetQuiet(true);
  const std::string first = folder.path() + "/recording", second = folder.path() + "/copy";
  std::ofstream(first) << "old";
  std::filesystem::create_directories(second);
  EXPECT_FALSE(platform::WriteFilesDurably({{first, "new", 3}, {second, "new", 3}}));
  EXPECT_EQ(Read(first), "old");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);
  std::filesystem::remove(second);
  EXPECT_TRUE(platform::WriteFilesDurably({{first, "new", 3}, {second, "pair", 4}}));
  EXPECT_EQ(Read(first), "new");
  EXPECT_EQ(Read(second), "pair");
  platform::DebugOutputSetQuiet(false);
}

// A stop between a write's temporary file and its rename leaves the
// temporary file: the next start removes those of the files it writes, in
// the home and in the game folder, and nothing else.
TEST(DurableFile, TheTemporaryFilesOfStoppedWritesAreRemovedByTheirPattern) {
  TempFolder folder;
  platform::DebugOutputSetQuiet(true);
  std::filesystem::create_directory(folder.path() + "/data");
  struct Case {
    const char* name;
    bool removed;
  } cases[] = {
      {"HKEY_CURRENT_USER.reg.Ab12Cd", true}, {"Blazecore.reg.x9Y8z7", true},
      {"Blazecore.reg", false},               {"HKEY_CURRENT_USER.reg", false},
      {"qz.db.Ab12Cd", false},                {"Blazecore.reg.Ab12C", false},
      {"Blazecore.reg.Ab12Cde", false},       {"Blazecore.reg.Ab-2Cd", false},
      {".reg.Ab12Cd", false},                 {"notes.reg.txt", false},
      // A hive the game does not write, and one named in another case.
      {"world.reg.Ab12Cd", false},            {"blazecore.reg.Ab12Cd", false},
      // The game folder's: the database and an attract copy are written
      // there; the recording beside the copy and the archive are data.
      {"data/qz.db.Qw3rty", true},            {"data/Attract_ThePole_Long.Joy.db.60.000000", true},
      {"data/qz.db", false},                  {"data/Attract_ThePole_Long.Joy.60", false},
      {"data/Attract_ThePole_Long.Joy.60.Ab12Cd", false}, {"data/Tyrovast.qzz.Ab12Cd", false},
  };
  for (const Case& c : cases) std::ofstream(folder.path() + "/" + c.name) << "x";
  // A folder of that pattern is not a file the game wrote.
  std::filesystem::create_directory(folder.path() + "/data/qz.db.ABCDEF");
  const std::vector<std::string> written = {
      folder.path() + "/HKEY_CURRENT_USER.reg", folder.path() + "/Blazecore.reg",
      folder.path() + "/data/qz.db", folder.path() + "/data/Attract_ThePole_Long.Joy.db.60",
      // A folder that is not there has nothing to remove.
      folder.path() + "/ghosts/Local_ThePole_Long.ghost"};
  EXPECT_EQ(platform::RemoveInterruptedWrites(written), 4);
  platform::DebugOutputSetQuiet(false);
  for (const Case& c : cases)
    EXPECT_EQ(!std::filesystem::exists(folder.path() + "/" + c.name), c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() + "/data/qz.db.ABCDEF"));
}

// A group (a recording and its attract copy) stopped between its renames is
// made new throughout at the start; one stopped before its first rename
// keeps its old files. What is left then goes to RemoveInterruptedWrites.
TEST(DurableFile, AGroupStoppedBetweenItsRenamesIsMadeNewThroughout) {
  struct Case {
    const char* what;
    const char* recording;      // the recording on disk at the stop
    const char* temporaries[2];  // the temporary files the stop left
    const char* expected;       // the recording and the copy after the start
  } cases[] = {
      {"between the renames", "new recording", {"copy.Ab12Cd", nullptr}, "new recording+new copy"},
      {"before the first rename", "old recording", {"recording.Xy34Zw", "copy.Ab12Cd"}, "old recording+old copy"},
      {"as the first temporary file was written", "old recording", {"recording.Xy34Zw", nullptr},
       "old recording+old copy"},
      {"no write", "old recording", {nullptr, nullptr}, "old recording+old copy"},
  };
  platform::DebugOutputSetQuiet(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const std::string recording = folder.path() + "/recording", copy = folder.path() + "/copy";
    std::ofstream(recording) << c.recording;
    std::ofstream(copy) << "old copy";
    for (const char* temporary : c.temporaries)
      if (temporary)
        std::ofstream(folder.path() + "/" + temporary)
            << (std::string(temporary).starts_with("copy") ? "new copy" : "new recording");
    platform::FinishInterruptedGroups({{recording, copy}});
    platform::RemoveInterruptedWrites({recording, copy});
    EXPECT_EQ(Read(recording) + "+" + Read(copy), c.expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
  }
  platform::DebugOutputSetQuiet(false);
}

// A write the disk refuses is kept, the newest bytes of each file, and made
// once the disk has room; a newer write that reaches the disk first drops
// what was kept, so an older never follows it. Here on a small filesystem
// made full.
TEST(DurableFile, AWriteAFullDiskRefusedIsKeptAndMadeOnceItHasRoom) {
  TempFolder folder;
  SmallDisk disk;
  std::string why;
  if (!disk.Mount(folder.path() + "/disk", 256 << 10, &why))
    GTEST_SKIP() << "no small filesystem for the test: " << why;
  platform::DebugOutputSetQuiet(true);
  const std::string hive = folder.path() + "/disk/HKEY_CURRENT_USER.reg";
  const std::string backup = folder.path() + "/disk/Blazecore.reg";
  ASSERT_TRUE(platform::WriteFileDurablyOrKeep(hive, "credits 1", 9));
  disk.Fill();
  EXPECT_FALSE(platform::WriteFileDurablyOrKeep(hive, "credits 2", 9));
  EXPECT_FALSE(platform::WriteFileDurablyOrKeep(backup, "backup 2", 8));
  EXPECT_FALSE(platform::WriteFileDurablyOrKeep(hive, "credits 3", 9));
  EXPECT_EQ(platform::KeptFileWrites(), 2u);
  // Still full: nothing changes on disk, and nothing is left beside the files.
  EXPECT_EQ(platform::WriteKeptFiles(), 2u);
  EXPECT_EQ(Read(hive), "credits 1");
  EXPECT_FALSE(std::filesystem::exists(backup));
  for (const auto& entry : std::filesystem::directory_iterator(folder.path() + "/disk"))
    EXPECT_TRUE(entry.path() == hive || entry.path().filename() == ".filled") << entry.path();
  disk.Empty();
  EXPECT_EQ(platform::WriteKeptFiles(), 0u);
  EXPECT_EQ(Read(hive), "credits 3");
  EXPECT_EQ(Read(backup), "backup 2");
  // A kept write, then a newer one that the disk takes: the kept one is
  // dropped, never made after it.
  disk.Fill();
  EXPECT_FALSE(platform::WriteFileDurablyOrKeep(hive, "credits 4", 9));
  disk.Empty();
  EXPECT_TRUE(platform::WriteFileDurablyOrKeep(hive, "credits 5", 9));
  EXPECT_EQ(platform::KeptFileWrites(), 0u);
  EXPECT_EQ(platform::WriteKeptFiles(), 0u);
  EXPECT_EQ(Read(hive), "credits 5");
  // A group (a recording with its attract copy) is kept and made whole.
  const std::string recording = folder.path() + "/disk/recording", copy = folder.path() + "/disk/copy";
  disk.Fill();
  EXPECT_FALSE(platform::WriteFilesDurablyOrKeep({{recording, "frames", 6}, {copy, "copy", 4}}));
  EXPECT_EQ(platform::WriteKeptFiles(), 1u);
  EXPECT_FALSE(std::filesystem::exists(recording));
  disk.Empty();
  EXPECT_EQ(platform::WriteKeptFiles(), 0u);
  EXPECT_EQ(Read(recording) + Read(copy), "framescopy");
  // At the end the kept writes are tried for the time given, then named as
  // lost (the test's clock moves only with the waits).
  platform::ManualClock clock;
  platform::ClockInstall(&clock);
  disk.Fill();
  EXPECT_FALSE(platform::WriteFileDurablyOrKeep(hive, "credits 6", 9));
  EXPECT_FALSE(platform::WriteKeptFilesBeforeExit(5000));
  EXPECT_GE(clock.Now(), 5000 * 1000);
  disk.Empty();
  EXPECT_TRUE(platform::WriteKeptFilesBeforeExit(5000));
  platform::ClockInstall(nullptr);
  platform::DebugOutputSetQuiet(false);
  EXPECT_EQ(Read(hive), "credits 6");
}

}  // namespace
