// The debugger output's lines as the log keeps them.
#include "platform/debug_output.h"

#include <gtest/gtest.h>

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

}  // namespace
