#include "platform/power.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/debug_output.h"
#include "platform/signals.h"
#include "tests/temp_folder.h"

namespace {

TEST(Power, WithoutACommandTheRequestIsOnlyRecorded) {
  platform::PowerSetRebootCommand({});
  platform::PowerClearRequest();
  EXPECT_FALSE(platform::PowerRebootRequested());
  EXPECT_TRUE(platform::PowerRequestReboot());
  EXPECT_TRUE(platform::PowerRebootRequested());
  platform::PowerClearRequest();
}

TEST(Power, ConfiguredCommandRunsWithoutAShell) {
  std::string marker = "/tmp/power_test_" + std::to_string(getpid()) + " $(x);";
  std::remove(marker.c_str());
  // The argument reaches the program as it stands: no shell expands it.
  platform::PowerSetRebootCommand({"touch", marker});
  EXPECT_TRUE(platform::PowerRequestReboot());
  EXPECT_EQ(access(marker.c_str(), F_OK), 0);
  std::remove(marker.c_str());
  platform::PowerSetRebootCommand({"false"});
  EXPECT_FALSE(platform::PowerRequestReboot());
  platform::PowerSetRebootCommand({"/no/such/program"});
  EXPECT_FALSE(platform::PowerRequestReboot());
  EXPECT_TRUE(platform::PowerRebootRequested());
  platform::PowerSetRebootCommand({});
  platform::PowerClearRequest();
}

// The game ignores SIGPIPE and the signals table's other ignored signals;
// the reboot command it runs does not inherit that.
TEST(Power, TheCommandStartsWithTheIgnoredSignalsNotIgnored) {
  TempFolder folder;
  const std::string status = folder.path() + "/status";
  std::vector<std::pair<int, struct sigaction>> kept;
  uint64_t ignored = 0;
  for (const platform::SignalRule& rule : platform::SignalTable()) {
    if (rule.action != platform::SignalAction::kIgnore) continue;
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(rule.signal, &ignore, &old), 0) << rule.signal;
    kept.emplace_back(rule.signal, old);
    ignored |= 1ull << (rule.signal - 1);
  }
  ASSERT_NE(ignored & (1ull << (SIGPIPE - 1)), 0u);
  platform::PowerSetRebootCommand({"sh", "-c", "grep SigIgn /proc/self/status >" + status});
  EXPECT_TRUE(platform::PowerRequestReboot());
  for (auto& [signal, old] : kept) sigaction(signal, &old, nullptr);
  platform::PowerSetRebootCommand({});
  platform::PowerClearRequest();
  std::ifstream in(status);
  std::string label, mask;
  ASSERT_TRUE(in >> label >> mask);
  EXPECT_EQ(std::stoull(mask, nullptr, 16) & ignored, 0u) << mask;
}

TEST(Power, CommandSettingSplitsAtBlanks) {
  using V = std::vector<std::string>;
  EXPECT_EQ(platform::PowerParseCommandSetting("  /usr/bin/systemctl   reboot "),
            (V{"/usr/bin/systemctl", "reboot"}));
  EXPECT_EQ(platform::PowerParseCommandSetting(""), V{});
}

// A program standing in for the game: a script that writes its version,
// its arguments and whether the descriptor $LEAK reached it.
void WriteProgram(const std::string& path, const std::string& version) {
  std::ofstream(path) << "#!/bin/sh\n{ echo " << version << "; printf '%s\\n' \"$@\"; "
                      << "[ -e /proc/$$/fd/$LEAK ] && echo leaked; } > \"$0.out\"\nexit 0\n";
  chmod(path.c_str(), 0755);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The restart in a child process: it asks for the reboot and carries it
// out with the program and arguments given, holding a descriptor opened
// without close-on-exec. The child's exit status: the program's, or 10 and
// 11 when the restart returned true or false.
int RestartInChild(const std::string& program, const std::vector<std::string>& rebootCommand,
                   const std::string& leakFile) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    platform::DebugOutputSetQuiet(true);
    const int leak = open(leakFile.c_str(), O_RDONLY);
    setenv("LEAK", std::to_string(leak).c_str(), 1);
    platform::PowerSetRebootCommand(rebootCommand);
    platform::PowerSetRestart(program, {"--home", "/abs/home", "a b", ""});
    platform::PowerRequestReboot();
    _exit(platform::PowerRestartIfRequested() ? 10 : 11);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The restart runs the program by its path, with the arguments as they
// were and none of the old image's descriptors. One that cannot run it, or
// a reboot command that failed, is a failure the program ends with.
TEST(Power, TheRestartRunsTheProgramByItsPathOrIsAFailure) {
  TempFolder folder;
  const std::string program = folder.path() + "/game";
  WriteProgram(program, "again");
  EXPECT_EQ(RestartInChild(program, {}, program), 0);
  EXPECT_EQ(ReadAll(program + ".out"), "again\n--home\n/abs/home\na b\n\n");

  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> rebootCommand;
    int status;
  } cases[] = {
      {"no program at the path", folder.path() + "/gone", {}, 11},
      {"a program that cannot run", folder.path(), {}, 11},
      {"no program known", "", {}, 11},
      {"a reboot command that failed", program, {"false"}, 11},
      {"a reboot command that ran", program, {"true"}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((program + ".out").c_str());
    EXPECT_EQ(RestartInChild(c.program, c.rebootCommand, program), c.status);
    EXPECT_FALSE(std::filesystem::exists(program + ".out"));
  }
  // Without a request there is nothing to do.
  platform::PowerSetRebootCommand({});
  platform::PowerClearRequest();
  EXPECT_TRUE(platform::PowerRestartIfRequested());
}

}  // namespace
