#include "platform/home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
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

// The path a restart runs the program by: the one it was started by when
// that names the running file (a link to it too, so that an update that
// moves a new file or link into place is what runs), else the running
// file's own path.
TEST(Home, TheExecutableAsStartedIsThePathItWasStartedBy) {
  TempFolder folder;
  const std::string exe = platform::ExecutablePath();
  const std::string link = folder.path() + "/bin/game";
  ASSERT_EQ(mkdir((folder.path() + "/bin").c_str(), 0755), 0);
  ASSERT_EQ(symlink(exe.c_str(), link.c_str()), 0);
  const std::string other = folder.path() + "/other";
  std::ofstream(other) << "another program";
  struct Case {
    std::string argv0, startFolder, expected;
  } cases[] = {
      {link, "/anywhere", link},
      {"bin/game", folder.path(), folder.path() + "/bin/game"},
      {"./bin/../bin/game", folder.path(), folder.path() + "/./bin/../bin/game"},
      {"tyrovast", folder.path(), exe},  // found on PATH
      {other, "", exe},                  // not the running program's file
      {folder.path() + "/none", "", exe},
      {"bin/game", "", exe},  // relative to a folder that is gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0);
    EXPECT_EQ(platform::ExecutablePathAsStarted(c.argv0, c.startFolder), c.expected);
  }
}

}  // namespace
