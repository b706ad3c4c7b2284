/*
 * Runs the configured reboot command at once or, where none is set, leaves a recorded request that
 * later makes the process replace itself with a fresh start of the game. PowerRequestReboot sets
 * the flags that PowerRestartIfRequested reads at the program's end, so the command and the
 * restart arguments have to be set before those calls. The lists are copied out under gMutex, so
 * the lock is not held while a child runs or the process is replaced.
 */
#include "platform/power.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/signals.h"

extern char** environ;

namespace platform {
namespace {

std::mutex gMutex;
std::vector<std::string> gCommand;
std::vector<std::string> gRestart;  // the program, then its arguments
std::atomic<bool> gRequested{false};
// Outcome of the latest request's command. It stays false while no command is configured.
std::atomic<bool> gCommandFailed{false};

// The pointers lead into the strings of args, so args must stay alive and unchanged while they are
// used. The null at the end marks the end of the list for the spawn and exec calls.
std::vector<char*> ArgPointers(std::vector<std::string>& args) {
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Every descriptor but stdin, stdout and stderr is closed when the program
// is run again, whoever opened it (the game's own are opened so already;
// libraries may not be): the new image opens what it needs itself.
void CloseAllOnExec() {
  // Descriptors are only marked here, not closed, so they still work if execv fails. Where the
  // call is refused, the loop below marks them one by one.
  if (close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor of this listing, which
    // closedir closes.
    if (end == entry->d_name || *end || fd < 3 || fd == own) continue;
    const int flags = fcntl(int(fd), F_GETFD);
    if (flags >= 0) fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  closedir(dir);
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
  // Recorded before the command is tried, so a command that cannot start still makes
  // PowerRestartIfRequested report a failure.
  gRequested.store(true);
  gCommandFailed.store(false);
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
  // The command starts with the signals the game ignores (SIGPIPE among
  // them) as the system has them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const SignalRule& rule : SignalTable())
    if (rule.action == SignalAction::kIgnore) sigaddset(&defaults, rule.signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so the message below uses error and not errno.
  int error = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    DebugPrintf("Cannot run the reboot command %s: %s\n", argv[0], std::strerror(error));
    gCommandFailed.store(true);
    return false;
  }
  int status = 0;
  // Blocks the caller until the command ends; a wait broken off by a signal is taken up again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) DebugPrintf("The reboot command %s failed\n", argv[0]);
  gCommandFailed.store(!ok);
  return ok;
}

bool PowerRebootRequested() { return gRequested.load(); }

void PowerClearRequest() {
  gRequested.store(false);
  gCommandFailed.store(false);
}

void PowerSetRestart(const std::string& program, const std::vector<std::string>& arguments) {
  std::lock_guard<std::mutex> lock(gMutex);
  // The program becomes element 0, as argv expects: "/g/game" with {"-w"} gives {"/g/game", "-w"}.
  gRestart.assign(1, program);
  gRestart.insert(gRestart.end(), arguments.begin(), arguments.end());
}

bool PowerRestartIfRequested() {
  std::vector<std::string> args;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gRequested.load()) return true;
    // With a command configured the game does not restart itself; only the command's outcome
    // counts.
    if (!gCommand.empty()) {
      if (gCommandFailed.load()) DebugOutput("The reboot command failed: the game ends with a failure\n");
      return !gCommandFailed.load();
    }
    args = gRestart;
  }
  if (args.empty() || args[0].empty()) {
    DebugOutput("Cannot restart the game: the program it was started as is not known\n");
    return false;
  }
  DebugPrintf("Restarting the game: %s\n", args[0].c_str());
  DebugOutputFlush();
  // A successful execv drops unwritten stdio buffers and runs no exit handlers, so output has to
  // be flushed first.
  std::fflush(nullptr);
  // The new image finds the real stderr on fd 2 and captures it itself.
  DebugOutputReleaseStderr();
  CloseAllOnExec();
  std::vector<char*> argv = ArgPointers(args);
  // Returns only on failure. Unlike the reboot command, the program is not searched on PATH.
  execv(argv[0], argv.data());
  DebugPrintf("Cannot restart the game: %s: %s\n", args[0].c_str(), std::strerror(errno));
  return false;
}

}  // namespace platform
