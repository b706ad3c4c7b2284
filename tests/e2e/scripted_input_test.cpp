// The real executable fed by an input script (--input).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/cabinet_devices.h"
#include "tests/e2e/game_folder.h"
#include "tests/temp_folder.h"

namespace {

// Writes an input script into a temporary folder, runs the game on it through the shell and waits
// for it to end. The log and registry file the game leaves in that same folder are read back
// afterwards, so Read is of use only after Run.
class ScriptedInputRun : public testing::Test {
 protected:
  int Run(const std::string& script, const std::string& args) {
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before the game starts.
    std::ofstream(folder_.path() + "/input.txt") << script;
    const std::string game = LinkGameFolder(folder_.path() + "/game");
    std::string command = "cd / && SDL_VIDEODRIVER=dummy '" TYROVAST_EXE "' --headless --home '" +
                          folder_.path() + "' --data '" + game + "' --input '" + folder_.path() + "/input.txt' " + args +
                          " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    // A shell that did not exit normally gives -1, which matches neither code expected below, 0 or
    // 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const std::string& name) {
    // A missing file reads as empty text, so the searches for a line in it fail.
    std::ifstream in(folder_.path() + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  TempFolder folder_;
};

TEST_F(ScriptedInputRun, ScriptedDevicesAndKeysReachTheGame) {
  // Frames run at their real pace, so the coin thread (every 100 ms) sees
  // the coin key pressed at frame 10.
  ASSERT_EQ(Run("device wheel \"Cabinet Wheel\" buttons 8\n10 key C press\n", "--frames 45"), 0);
  std::string log = Read("tyrovast.log");
  EXPECT_NE(log.find("Joystick 0 \"Cabinet Wheel\": kind 3, 8 buttons"), std::string::npos) << log;
  EXPECT_NE(Read("HKEY_CURRENT_USER.reg").find("\"Credits\"=dword:00000001"), std::string::npos);
}

TEST_F(ScriptedInputRun, AScriptThatDoesNotParseIsAUsageError) {
  EXPECT_EQ(Run("10 key NoSuchKey press\n", "--frames 5"), 2);
}

}  // namespace
