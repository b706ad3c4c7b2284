// In a child process of a test, or between fork and exec of a game the test
// starts: the system refuses the process any new thread, as it does at the
// thread limit (`ulimit -u`). The limit does not hold for the root user's
// processes nor for one with CAP_SYS_RESOURCE or CAP_SYS_ADMIN, so a root
// test run's process takes another real user (its files stay root's) and
// gives those two up first.
#pragma once

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>

// The user whose processes the thread limit counts here: nobody's.
inline constexpr uid_t kThreadLimitUser = 65534;

// This process counts its threads against kThreadLimitUser's limit.
inline bool CountThreadsAsAnotherUser() {
  return geteuid() != 0 || getuid() != 0 || setresuid(kThreadLimitUser, 0, 0) == 0;
}

// This process: from now on, no new thread. False when it cannot be done.
inline bool RefuseNewThreads() {
  if (!CountThreadsAsAnotherUser()) return false;
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int capability : {CAP_SYS_RESOURCE, CAP_SYS_ADMIN}) {
    data[capability / 32].effective &= ~(1u << (capability % 32));
    data[capability / 32].permitted &= ~(1u << (capability % 32));
  }
  if (syscall(SYS_capset, &header, data) != 0) return false;
  const rlimit none = {0, 0};
  return setrlimit(RLIMIT_NPROC, &none) == 0;
}

// The program this process runs next (exec) is held to a thread limit set
// on it, then or later (prlimit). False when it cannot be done.
inline bool ExecHeldToTheThreadLimit() {
  if (!CountThreadsAsAnotherUser()) return false;
  for (int capability : {CAP_SYS_RESOURCE, CAP_SYS_ADMIN})
    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && prctl(PR_CAPBSET_READ, capability, 0, 0, 0) != 0)
      return false;
  return true;
}

// A game whose thread limit is lowered while it runs is all
// kThreadLimitUser's (its folders given to that user first), so that a
// process of the same user may lower it without CAP_SYS_RESOURCE.
inline void GiveFolderToTheThreadLimitUser(const std::filesystem::path& folder) {
  if (geteuid() != 0) return;
  lchown(folder.c_str(), kThreadLimitUser, kThreadLimitUser);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    lchown(entry.path().c_str(), kThreadLimitUser, kThreadLimitUser);
}
inline bool ExecAsTheThreadLimitUser() {
  return geteuid() != 0 || (setresgid(kThreadLimitUser, kThreadLimitUser, kThreadLimitUser) == 0 &&
                            setresuid(kThreadLimitUser, kThreadLimitUser, kThreadLimitUser) == 0);
}
// Lowers the running game's limit from a process of the game's user.
inline bool LowerLimitAsTheThreadLimitUser(pid_t game, int resource, rlim_t value) {
  const pid_t helper = fork();
  if (helper == 0) {
    const rlimit low = {value, value};
    _exit(ExecAsTheThreadLimitUser() && prlimit(game, __rlimit_resource(resource), &low, nullptr) == 0 ? 0 : 1);
  }
  int status = 0;
  return helper > 0 && waitpid(helper, &status, 0) == helper && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
