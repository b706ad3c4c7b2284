// Replacing a file durably: the new bytes or the old file, and the
// temporary file never one another writer could be using.
#include "platform/durable_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/debug_output.h"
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

}  // namespace
