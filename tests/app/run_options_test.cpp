// The run modes' argument list: every folder and file an option names is
// made absolute against the folder the program was started from, in the
// fields and in the list the daily restart gives the program again.
#include "app/run_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

RunArguments Parse(const Args& args, const std::string& startFolder, std::string* problem = nullptr) {
  std::vector<const char*> argv = {"tyrovast"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  RunArguments out;
  std::string refused;
  const bool ok = ParseRunArguments(int(argv.size()), argv.data(), startFolder, &out, &refused);
  if (problem) *problem = ok ? "" : refused;
  return out;
}

TEST(RunArguments, EveryFolderAndFileBecomesAbsoluteInTheFieldsAndTheList) {
  const RunArguments a = Parse({"--headless", "--frames", "30", "--home", "home", "--data", "../game", "--input",
                                "/abs/script.txt", "--screenshot-every", "5", "shots", "--audio-out", "out.wav",
                                "/tThePole", "/W"},
                               "/start");
  EXPECT_EQ(a.home, "/start/home");
  EXPECT_EQ(a.data, "/start/../game");
  EXPECT_EQ(a.inputScript, "/abs/script.txt");
  EXPECT_EQ(a.screenshotDir, "/start/shots");
  EXPECT_EQ(a.screenshotEvery, 5);
  EXPECT_EQ(a.audioOut, "/start/out.wav");
  EXPECT_EQ(a.commandLine, "/tThePole /W");
  EXPECT_EQ(a.arguments, (Args{"--headless", "--frames", "30", "--home", "/start/home", "--data", "/start/../game",
                               "--input", "/abs/script.txt", "--screenshot-every", "5", "/start/shots",
                               "--audio-out", "/start/out.wav", "/tThePole", "/W"}));
  // Read again, from anywhere, the list names the same places.
  const RunArguments again = Parse(a.arguments, "/elsewhere");
  EXPECT_EQ(again.arguments, a.arguments);
  EXPECT_EQ(again.home, a.home);
  EXPECT_EQ(again.commandLine, a.commandLine);
  // The frames counted per scene: the option keeps its name in the list.
  const RunArguments scenes = Parse({"--screenshot-scene-every", "5", "shots"}, "/start");
  EXPECT_FALSE(a.screenshotPerScene);
  EXPECT_TRUE(scenes.screenshotPerScene);
  EXPECT_EQ(scenes.arguments, (Args{"--screenshot-scene-every", "5", "/start/shots"}));
}

// Without the folder it was started from (it was removed) a relative path
// names nothing: the start is refused, saying which; absolute paths go on.
TEST(RunArguments, ARelativePathWithoutAStartFolderIsRefused) {
  std::string problem;
  Parse({"--home", "/abs/home", "--data", "game"}, "", &problem);
  EXPECT_EQ(problem, "--data game: the folder it is relative to cannot be read");
  const RunArguments a = Parse({"--home", "/abs/home", "--headless"}, "", &problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(a.home, "/abs/home");
}

}  // namespace
