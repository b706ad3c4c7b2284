// The daily restart of a cabinet started from its own folder with relative
// folders and files, by a path an update then replaces: the game runs again
// in the same process with the same home, game folder and input script, by
// the new file, keeps the credits, and holds one descriptor of its log. A
// restart that cannot run the game, and a reboot command that fails, end
// it with a failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/e2e/cabinet_devices.h"
#include "tests/e2e/game_folder.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The first image takes the daily reboot (the script forces it, then VIEW
// leaves the legal notice, where the reboot is taken) and waits at frame 2
// for the test to set up what the restart meets. The second image reads
// the script file again, rewritten meanwhile: one coin.
constexpr char kFirstScript[] = "1 hook dailyreboot 1\n2 wait 600 @TOP@/ready\n5 key V press\n";
constexpr char kSecondScript[] = "0 key C press\n";

// A cabinet started from its folder top as "game/tyrovast --home home
// --data game --input script.txt": the executable a link of the built one
// of its own, which the test can replace, in a game folder of linked
// entries; two credits in its registry.
class Cabinet {
 public:
  explicit Cabinet(const std::string& environment = "") {
    top_ = scratch_.path();
    LinkGameFolder(top_ / "game");
    fs::remove(top_ / "game" / "tyrovast");
    LinkExecutable(top_ / "game" / "tyrovast");
    fs::create_directories(top_ / "home");
    std::ofstream(top_ / "home" / "HKEY_CURRENT_USER.reg")
        << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n\"Credits\"=dword:00000002\n";
    std::string script = kFirstScript;
    script.replace(script.find("@TOP@"), 5, top_.string());
    std::ofstream(top_ / "script.txt") << script;
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(top_.c_str()) != 0) _exit(127);
      freopen("stderr.txt", "w", stderr);
      freopen("/dev/null", "w", stdout);
      const std::string command = environment + " exec game/tyrovast --headless --fast --frames 100000000 "
                                                "--home home --data game --input script.txt";
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Cabinet() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // A hard link of the built executable (a copy where links cannot be).
  static void LinkExecutable(const fs::path& to) {
    std::error_code error;
    fs::create_hard_link(TYROVAST_EXE, to, error);
    if (error) fs::copy_file(TYROVAST_EXE, to);
  }
  // Waits until the log holds text; false when it does not come or the
  // game has ended.
  bool WaitForLog(const std::string& text) { return WaitFor([&] { return Log().find(text) != std::string::npos; }); }
  bool WaitFor(const std::function<bool()>& done) {
    for (int tries = 0; tries < 30000; ++tries) {
      if (done()) return true;
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
        return done();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Ends the game (SIGTERM when it still runs); its exit code.
  int End(bool stop) {
    if (!ended_) {
      if (stop) kill(pid_, SIGTERM);
      waitpid(pid_, &status_, 0);
      ended_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  std::string Log() const { return ReadWholeFile(top_ / "home" / "tyrovast.log"); }
  std::string Hive() const { return ReadWholeFile(top_ / "home" / "HKEY_CURRENT_USER.reg"); }
  std::string Errors() const { return ReadWholeFile(top_ / "stderr.txt"); }
  // The descriptors the running game holds on files whose path has name.
  int DescriptorsOf(const std::string& name) const {
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", error)) {
      const fs::path target = fs::read_symlink(entry.path(), error);
      if (!error && target.string().find(name) != std::string::npos) ++count;
    }
    return count;
  }
  std::string Exe() const {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error).string();
  }
  const fs::path& top() const { return top_; }

 private:
  TempFolder scratch_;
  fs::path top_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

TEST(DailyRestart, RunsTheReplacedGameAgainOnTheSameHomeAndKeepsTheCredits) {
  Cabinet cabinet;
  const fs::path top = cabinet.top();
  ASSERT_TRUE(cabinet.WaitForLog("The input script waits at frame 2")) << cabinet.Log() << cabinet.Errors();
  // The update: a new entry moved over the running file (a link to the
  // built executable: the moved entry must be another file than the one
  // that runs).
  fs::create_symlink(TYROVAST_EXE, top / "game" / "tyrovast.new");
  fs::rename(top / "game" / "tyrovast.new", top / "game" / "tyrovast");
  EXPECT_EQ(cabinet.Exe(), (top / "game" / "tyrovast").string() + " (deleted)");
  std::ofstream(top / "script.txt") << kSecondScript;
  std::ofstream(top / "ready") << "";

  // The second image counted its coin over the two credits it found.
  ASSERT_TRUE(cabinet.WaitFor([&] { return cabinet.Hive().find("\"Credits\"=dword:00000003") != std::string::npos; }))
      << cabinet.Log() << cabinet.Errors() << cabinet.Hive();
  EXPECT_EQ(cabinet.Exe(), fs::canonical(TYROVAST_EXE).string());
  EXPECT_EQ(cabinet.DescriptorsOf("tyrovast.log"), 1);
  EXPECT_EQ(cabinet.End(true), 0) << cabinet.Log();

  const std::string log = cabinet.Log();
  const std::string started = "tyrovast: game folder " + (top / "game").string() + ", home folder " +
                              (top / "home").string() + "\n";
  const size_t first = log.find(started);
  const size_t restart = log.find("Restarting the game: " + (top / "game" / "tyrovast").string() + "\n");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(restart, std::string::npos) << log;
  EXPECT_GT(log.find(started, restart), restart) << log;
  EXPECT_FALSE(fs::exists(top / "game" / "home"));
}

// A restart that cannot run the game (its file was removed) and a reboot
// command that fails end the game with exit code 1 and say why, so that a
// supervisor that starts it again on failure does.
TEST(DailyRestart, ARestartOrRebootThatFailsEndsTheGameWithAFailure) {
  struct Case {
    const char* what;
    const char* environment;
    bool removeExecutable;
    const char* reason;
  } cases[] = {
      {"the game removed", "", true, "Cannot restart the game: "},
      {"a reboot command that fails", "TYROVAST_REBOOT_COMMAND=/bin/false", false,
       "The reboot command /bin/false failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cabinet cabinet(c.environment);
    ASSERT_TRUE(cabinet.WaitForLog("The input script waits at frame 2")) << cabinet.Log() << cabinet.Errors();
    if (c.removeExecutable) fs::remove(cabinet.top() / "game" / "tyrovast");
    std::ofstream(cabinet.top() / "ready") << "";
    EXPECT_EQ(cabinet.End(false), 1) << cabinet.Log();
    EXPECT_NE(cabinet.Log().find(c.reason), std::string::npos) << cabinet.Log();
    EXPECT_NE(cabinet.Log().find("tyrovast: exit 1\n"), std::string::npos) << cabinet.Log();
  }
}

// The cabinet stopped (SIGTERM) while it shuts down for the daily restart:
// the test run's stop point sends the signal as the daily reboot writes the
// backup, after the restart was decided. The game ends, as asked, and does
// not run again.
TEST(DailyRestart, AStopDuringTheRestartsShutDownEndsTheGame) {
  Cabinet cabinet("TYROVAST_STOP_AT=rename:Blazecore.reg:1:TERM");
  ASSERT_TRUE(cabinet.WaitForLog("The input script waits at frame 2")) << cabinet.Log() << cabinet.Errors();
  std::ofstream(cabinet.top() / "ready") << "";
  // It ends without running itself again.
  ASSERT_FALSE(cabinet.WaitForLog("Restarting the game")) << cabinet.Log();
  EXPECT_EQ(cabinet.End(false), 0) << cabinet.Log();
  const std::string log = cabinet.Log();
  EXPECT_NE(log.find("Reboot requested"), std::string::npos) << log;
  EXPECT_NE(log.find("tyrovast: stopped: the daily restart is not taken\n"), std::string::npos) << log;
}

}  // namespace
