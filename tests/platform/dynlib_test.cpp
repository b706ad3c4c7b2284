#include "platform/dynlib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/debug_output.h"

namespace {

TEST(DynLib, ListFolderGivesSortedSharedObjectFilesOnly) {
  char pattern[] = "/tmp/tyrovast_dynlib_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  for (const char* name : {"b.so", "a.so", "notes.txt", "c.so.bak", ".so"})
    std::ofstream(dir + "/" + name) << "x";
  std::filesystem::create_directory(dir + "/folder.so");
  EXPECT_THAT(platform::DynLibListFolder(dir), ::testing::ElementsAre("a.so", "b.so"));
  EXPECT_TRUE(platform::DynLibListFolder(dir + "/missing").empty());

  // A file that is not a shared object does not open.
  platform::DebugOutputSetQuiet(true);
  EXPECT_EQ(platform::DynLibOpen(dir + "/a.so"), nullptr);
  EXPECT_EQ(platform::DynLibOpen(dir + "/none.so"), nullptr);
  platform::DebugOutputSetQuiet(false);
  EXPECT_EQ(platform::DynLibSymbol(nullptr, "Init"), nullptr);
  platform::DynLibClose(nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
