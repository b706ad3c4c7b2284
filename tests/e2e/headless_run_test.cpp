// Runs the real executable headless with a temporary home folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/home.h"
#include "platform/instance.h"
#include "tests/temp_folder.h"

namespace {

class HeadlessRun : public testing::Test {
 protected:
  void SetUp() override { home_ = folder_.path(); }

  // Starts the game from another folder than its own; returns its exit code.
  int Run(const std::string& args, const char* mode = "--headless") {
    std::string command = "cd / && SDL_VIDEODRIVER=dummy '" TYROVAST_EXE "' " + std::string(mode) +
                          " --home '" + home_ + "' " + args + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log() {
    std::ifstream in(home_ + "/tyrovast.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  TempFolder folder_;
  std::string home_;
};

TEST_F(HeadlessRun, RunsTheGivenFramesAndExitsCleanly) {
  EXPECT_EQ(Run("--frames 30 --fast"), 0);
  std::string log = Log();
  EXPECT_NE(log.find("game folder " TYROVAST_GAME_DIR), std::string::npos) << log;
  EXPECT_NE(log.find("quit after 30 logic frames"), std::string::npos) << log;
  EXPECT_NE(log.find("tyrovast: exit 0\n"), std::string::npos) << log;
}

TEST_F(HeadlessRun, FirstStartChoosesTheDeviceAndLaterStartsKeepIt) {
  ASSERT_EQ(Run("--frames 5"), 0);
  size_t firstRun = Log().size();
  EXPECT_NE(Log().find("Select 3D Graphics Driver"), std::string::npos) << Log();
  ASSERT_EQ(Run("--frames 5"), 0);
  std::string secondRun = Log().substr(firstRun);
  EXPECT_EQ(secondRun.find("Select 3D Graphics Driver"), std::string::npos) << secondRun;
  EXPECT_NE(secondRun.find("tyrovast: exit 0\n"), std::string::npos) << secondRun;
}

TEST_F(HeadlessRun, WindowedRunOnTheDummyDisplayExitsCleanly) {
  EXPECT_EQ(Run("--frames 5 /NO_MAXIMIZE", ""), 0);
  EXPECT_NE(Log().find("tyrovast: exit 0\n"), std::string::npos) << Log();
}

TEST_F(HeadlessRun, SecondInstanceIsRefused) {
  ASSERT_TRUE(platform::SetHomeFolder(home_));
  platform::InstanceLock running;
  ASSERT_TRUE(running.Acquire("tyrovast_semaphore"));
  EXPECT_EQ(Run("--frames 30"), 0);
  std::string log = Log();
  EXPECT_NE(log.find("tyrovast: exit 0\n"), std::string::npos) << log;
  // It stopped before the window: no start-up picture, no device selection.
  EXPECT_EQ(log.find("pleaseWait"), std::string::npos) << log;
}

TEST_F(HeadlessRun, UnknownOptionIsAUsageError) {
  EXPECT_EQ(Run("--no-such-option"), 2);
  EXPECT_EQ(Run("--frames many"), 2);
}

}  // namespace
