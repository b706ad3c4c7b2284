#include "platform/instance.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/home.h"
#include "tests/temp_folder.h"

namespace {

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  TempFolder home;
  ASSERT_TRUE(platform::SetHomeFolder(home.path()));

  platform::InstanceLock first;
  ASSERT_TRUE(first.Acquire("tyrovast_semaphore"));
  platform::InstanceLock second;
  EXPECT_FALSE(second.Acquire("tyrovast_semaphore"));
  // Another process is refused as well.
  pid_t child = fork();
  if (child == 0) {
    platform::InstanceLock other;
    _exit(other.Acquire("tyrovast_semaphore") ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A different name is a different lock.
  platform::InstanceLock unrelated;
  EXPECT_TRUE(unrelated.Acquire("other_lock"));

  first.Release();
  EXPECT_TRUE(second.Acquire("tyrovast_semaphore"));
  // Names are plain file names.
  platform::InstanceLock bad;
  EXPECT_FALSE(bad.Acquire("../escape"));
  second.Release();
  unrelated.Release();
}

// The game folder's lock holds for the folder, whatever path names it.
TEST(InstanceLock, AFolderIsLockedWhateverPathNamesIt) {
  TempFolder root;
  const std::string game = root.path() + "/game";
  ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
  ASSERT_EQ(symlink(game.c_str(), (root.path() + "/link").c_str()), 0);
  platform::InstanceLock first;
  ASSERT_TRUE(first.AcquireFolder(game));
  for (const std::string& path : {game, root.path() + "/link", game + "/.", root.path() + "/link/../game"}) {
    SCOPED_TRACE(path);
    platform::InstanceLock second;
    EXPECT_FALSE(second.AcquireFolder(path));
    pid_t child = fork();
    if (child == 0) {
      platform::InstanceLock other;
      _exit(other.AcquireFolder(path) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process took it";
  }
  // Another folder is another lock; a folder that is not there has none.
  platform::InstanceLock unrelated;
  EXPECT_TRUE(unrelated.AcquireFolder(root.path()));
  platform::InstanceLock missing;
  EXPECT_FALSE(missing.AcquireFolder(root.path() + "/none"));
  first.Release();
  platform::InstanceLock next;
  EXPECT_TRUE(next.AcquireFolder(root.path() + "/link"));
}

// The daily restart runs the game again in the same process (exec): the
// locks it held end there, so the new image takes them again.
TEST(InstanceLock, TheLocksEndWhenTheGameRunsItselfAgain) {
  if (std::system("command -v flock >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs flock(1)";
  TempFolder home;
  ASSERT_TRUE(platform::SetHomeFolder(home.path()));
  const std::string game = home.path() + "/game";
  ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
  const std::string lockFile = home.path() + "/tyrovast_semaphore.lock";
  pid_t child = fork();
  if (child == 0) {
    platform::InstanceLock folder, instance;
    if (!folder.AcquireFolder(game) || !instance.Acquire("tyrovast_semaphore")) _exit(3);
    // flock(1) opens both anew: it gets them only if the exec let them go.
    const std::string both = "flock -n -x '" + game + "' flock -n -x '" + lockFile + "' true";
    execl("/bin/sh", "sh", "-c", both.c_str(), static_cast<char*>(nullptr));
    _exit(4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
