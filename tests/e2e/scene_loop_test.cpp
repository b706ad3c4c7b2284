// The real executable runs its scene loop headless and quits through the
// normal shut-down after the frames asked for; the coin counters it reads
// at start-up are on disk afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/cabinet_devices.h"
#include "tests/e2e/game_folder.h"
#include "../temp_folder.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SceneLoopRun, QuitsAfterTheFramesThroughTheNormalShutDown) {
  for (const char* mode : {"--fast", ""}) {
    TempFolder home;
    const std::string game = LinkGameFolder(home.path() + "/game");
    std::string command = "cd / && '" TYROVAST_EXE "' --headless --home '" + home.path() + "' --data '" + game +
                          "' --frames 12 " + mode + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << mode;
    std::string log = ReadFile(home.path() + "/tyrovast.log");
    EXPECT_NE(log.find("GameMain: quit after 12 frames\n"), std::string::npos) << log;
    std::string hive = ReadFile(home.path() + "/HKEY_CURRENT_USER.reg");
    EXPECT_NE(hive.find("\"Credits\"=dword:00000000"), std::string::npos) << hive;
  }
}

}  // namespace
