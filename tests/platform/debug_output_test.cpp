// The debugger output's lines as the log keeps them.
#include "platform/debug_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/temp_folder.h"

namespace {

TEST(DebugOutput, ControlBytesFromDataFilesAreWrittenEscaped) {
  TempFolder folder;
  const std::string log = folder.path() + "/debug.log";
  platform::DebugOutputSetQuiet(true);
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  // A model name with a terminal escape and a forged line in it.
  platform::DebugPrintf("model %s not loaded\n", "car\x1b[2J\rOK\x7f\tend");
  platform::DebugOutputSetFile("");
  platform::DebugOutputSetQuiet(false);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "model car\\x1b[2J\\x0dOK\\x7f\tend not loaded\n");
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The log and the one before it stay within twice the bound, whatever the
// log held at the start; what is kept is the newest, in whole lines.
TEST(DebugOutput, TheLogKeepsWithinItsBoundAtTheStartAndWhileLinesCome) {
  TempFolder folder;
  const std::string log = folder.path() + "/tyrovast.log", before = log + ".1";
  constexpr uint64_t kBound = 100;
  platform::DebugOutputSetQuiet(true);
  struct Case {
    const char* what;
    std::string atStart;    // the log found at the start
    std::string kept;       // then in tyrovast.log.1
    std::string logAfter;   // then in tyrovast.log
  } cases[] = {
      {"a log within the bound is appended to", "old line\n", "", "old line\nnew\n"},
      {"a log over it keeps its last lines, whole", std::string(150, 'x') + "\nline 1\nline 2\n",
       "line 1\nline 2\n", "new\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(before.c_str());
    std::ofstream(log, std::ios::binary) << c.atStart;
    ASSERT_TRUE(platform::DebugOutputSetFile(log, kBound));
    platform::DebugOutput("new\n");
    EXPECT_EQ(ReadAll(before), c.kept);
    EXPECT_EQ(ReadAll(log), c.logAfter);
  }
  // Lines that reach the bound start the log over; the full one replaces
  // the one before.
  std::string written;
  for (int i = 0; i < 50; ++i) {
    const std::string line = "frame " + std::to_string(i) + "\n";
    platform::DebugOutput(line.c_str());
    written += line;
    ASSERT_LE(ReadAll(log).size(), kBound);
    ASSERT_LE(ReadAll(before).size(), kBound);
  }
  const std::string now = ReadAll(before) + ReadAll(log);
  EXPECT_EQ(written.substr(written.size() - now.size()), now) << "the newest lines, in order";
  EXPECT_GT(ReadAll(before).size(), kBound - 10);
  platform::DebugOutputSetFile("");
  platform::DebugOutputSetQuiet(false);
}

}  // namespace
