#include "platform/power.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/home.h"

extern char** environ;

namespace platform {
namespace {

std::mutex gMutex;
std::vector<std::string> gCommand;
std::vector<std::string> gRestartArgs;
std::atomic<bool> gRequested{false};

std::vector<char*> ArgPointers(std::vector<std::string>& args) {
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

void PowerSetRebootCommand(const std::vector<std::string>& command) {
  std::lock_guard<std::mutex> lock(gMutex);
  gCommand = command;
}

std::vector<std::string> PowerParseCommandSetting(const std::string& setting) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : setting) {
    if (c == ' ' || c == '\t') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool PowerRequestReboot() {
  gRequested.store(true);
  std::vector<std::string> command;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    command = gCommand;
  }
  if (command.empty()) {
    DebugOutput("Reboot requested: the game restarts when it exits\n");
    return true;
  }
  DebugPrintf("Reboot requested: running %s\n", command[0].c_str());
  std::vector<char*> argv = ArgPointers(command);
  pid_t pid = 0;
  int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    DebugPrintf("Cannot run the reboot command %s: %s\n", argv[0], std::strerror(error));
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) DebugPrintf("The reboot command %s failed\n", argv[0]);
  return ok;
}

bool PowerRebootRequested() { return gRequested.load(); }

void PowerClearRequest() { gRequested.store(false); }

void PowerSetRestartArguments(int argc, char** argv) {
  std::lock_guard<std::mutex> lock(gMutex);
  gRestartArgs.assign(argv, argv + argc);
}

void PowerRestartIfRequested() {
  std::vector<std::string> args;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gRequested.load() || !gCommand.empty() || gRestartArgs.empty()) return;
    args = gRestartArgs;
  }
  std::string exe = ExecutablePath();
  if (exe.empty()) return;
  DebugOutput("Restarting the game\n");
  std::vector<char*> argv = ArgPointers(args);
  execv(exe.c_str(), argv.data());
  DebugPrintf("Cannot restart the game: %s\n", std::strerror(errno));
}

}  // namespace platform
