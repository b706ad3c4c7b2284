// The systemd unit the README gives an operator: it starts the game by
// absolute paths with its home and game folder, restarts it whenever it
// ends with a failure and never gives up, and systemd reads it without a
// complaint.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/e2e/cabinet_devices.h"
#include "tests/e2e/game_folder.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUnit[] = TYROVAST_SOURCE_DIR "/scripts/tyrovast.service";

std::string Setting(const std::string& unit, const std::string& key) {
  std::smatch found;
  return std::regex_search(unit, found, std::regex("(^|\n)" + key + "=([^\n]*)")) ? found[2].str() : "";
}

TEST(SystemdUnit, StartsTheGameByAbsolutePathsAndBringsItBackAfterAFailure) {
  const std::string unit = ReadWholeFile(kUnit);
  ASSERT_FALSE(unit.empty()) << kUnit;
  const std::string start = Setting(unit, "ExecStart");
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(start, parts, std::regex("(/[^ ]+)/tyrovast --home (/[^ ]+) --data (/[^ ]+)")))
      << start;
  const std::string game = parts[1], home = parts[2];
  EXPECT_EQ(parts[3].str(), game) << "the game folder is the executable's";
  EXPECT_EQ(home, "/var/lib/" + Setting(unit, "StateDirectory")) << "systemd makes the home folder";
  EXPECT_EQ(Setting(unit, "Restart"), "on-failure");
  EXPECT_EQ(Setting(unit, "StartLimitIntervalSec"), "0");

  if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) GTEST_SKIP() << "no systemd-analyze";
  // The unit as installed on this machine: the built game folder in place
  // of the operator's.
  TempFolder folder;
  std::string installed = unit;
  const std::string built = TYROVAST_GAME_DIR;
  for (size_t at = 0; (at = installed.find(game, at)) != std::string::npos; at += built.size())
    installed.replace(at, game.size(), built);
  const fs::path file = fs::path(folder.path()) / "tyrovast.service";
  std::ofstream(file) << installed;
  const fs::path said = fs::path(folder.path()) / "said.txt";
  const std::string command = "systemd-analyze verify '" + file.string() + "' >'" + said.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile(said);
  EXPECT_EQ(ReadWholeFile(said), "") << installed;
}

}  // namespace
