#include "platform/home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/temp_folder.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Home, SetHomeCreatesNestedFolderAndBuildsPaths) {
  TempFolder folder;
  const std::string tmpl = folder.path();
  std::string dir = tmpl + "/a/b/";
  ASSERT_TRUE(platform::SetHomeFolder(dir));
  EXPECT_EQ(platform::HomeFolder(), tmpl + "/a/b");
  EXPECT_TRUE(IsFolder(platform::HomeFolder()));
  EXPECT_EQ(platform::HomePath("tyrovast.log"), tmpl + "/a/b/tyrovast.log");
  // A folder that cannot be made keeps the old one.
  EXPECT_FALSE(platform::SetHomeFolder("/proc/no/such/place"));
  EXPECT_EQ(platform::HomeFolder(), tmpl + "/a/b");
}

TEST(Home, GameFolderDefaultsToExecutableFolderAndChecksSetting) {
  std::string exe = platform::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(platform::GameFolder(), exe.substr(0, exe.rfind('/')));
  EXPECT_FALSE(platform::SetGameFolder("/no/such/folder"));
  EXPECT_TRUE(platform::SetGameFolder("/tmp/"));
  EXPECT_EQ(platform::GameFolder(), "/tmp");
}

}  // namespace
