// The cabinet's keyboard alone, with no wheel plugged in, in the real game:
// every page it opens from the attract loop it can leave by a key.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The polls a page change takes at most: the old page's fade-out and the
// new page's start.
constexpr int kFadePolls = 90;

// One run, one key a page: T opens the technical menu and Esc leaves it,
// VIEW opens the Best Lap Time page and Esc leaves it, a coin and START
// open the Code page and Esc leaves it (its credit goes back). Each key
// comes once its page has faded in and its first second has passed.
TEST(KeyboardPages, EveryPageTheKeyboardOpensFromTheAttractLoopItLeavesByAKey) {
  TempFolder scratch;
  const fs::path game = fs::path(scratch.path()) / "game", home = fs::path(scratch.path()) / "home";
  const fs::path marks = home / "marks";
  LinkGameFolder(game);
  fs::create_directories(home);
  std::ofstream(home / "HKEY_CURRENT_USER.reg")
      << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n\"RecordDemo\"=dword:00000000\n";
  const std::string m = marks.string() + "/";
  struct Leg {
    const char* open;     // the key that opens the page on the legal notice
    const char* page;     // its mark
    const char* leave;    // the key that leaves it
  } legs[] = {
      {"T", "Page__Options_Screen.1", "Esc"},
      {"V", "Page__Best_Lap_Time_Screen.1", "Esc"},
      {"S", "Page__Code_Screen.1", "Esc"},
  };
  std::string script = "0 hook marks 1\n1 key C press\n2 wait 60 " + m + "Credit__a_coin_is_counted__.1\n";
  int frame = 3, licence = 1;
  for (const Leg& leg : legs) {
    script += std::to_string(frame) + " hold 60 " + m + "Page__License_Screen." + std::to_string(licence++) + "\n";
    script += std::to_string(frame + 40) + " key " + leg.open + " press\n";
    script += std::to_string(frame + 41) + " hold 60 " + m + leg.page + "\n";
    script += std::to_string(frame + 141) + " key " + leg.leave + " press\n";
    frame += 142;
  }
  const fs::path end = marks / ("Page__License_Screen." + std::to_string(licence));
  std::ofstream(home / "keys.txt") << script;
  std::vector<std::string> environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  AddInheritedEnvironment(&environment);
  RunningGame run({TYROVAST_EXE, "--headless", "--fast", "--frames", "20000", "--home", home.string(), "--data",
                   game.string(), "--input", (home / "keys.txt").string()},
                  environment, home / "tyrovast.log");
  ASSERT_TRUE(run.Started());
  // The game runs until the last page the keys lead back to has opened.
  bool left = false;
  for (int tries = 0; tries < 12000 && !left; ++tries) {
    left = fs::exists(end);
    if (!left) usleep(10000);
  }
  run.Signal(SIGTERM);
  const int status = run.Wait();
  const std::string log = run.Log();
  ASSERT_TRUE(left) << log;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  const std::string expected[] = {
      "Page: License Screen\n",        "Page: Options Screen\n",
      "operator menu: left for the attract loop\n", "Page: License Screen\n",
      "Page: Best Lap Time Screen\n",  "Page: License Screen\n",
      "Credit: one spent on a game",   "Page: Code Screen\n",
      "Credit: given back, the game was left before its race", "Page: License Screen\n",
  };
  size_t at = 0;
  for (const std::string& line : expected) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << log;
    at = found + line.size();
  }
  // Each page was left by its key, not by a time of its own: the legal
  // notice came back within the fade after the key, which came 100 polls
  // after the page opened.
  const auto poll = [&](const std::string& mark) { return std::atoi(ReadWholeFile(marks / mark).c_str()); };
  for (size_t i = 0; i < std::size(legs); ++i) {
    SCOPED_TRACE(legs[i].page);
    const int back = poll("Page__License_Screen." + std::to_string(i + 2)) - poll(legs[i].page);
    EXPECT_GT(back, 100);
    EXPECT_LT(back, 100 + kFadePolls);
  }
}

}  // namespace
