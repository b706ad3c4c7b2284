// What the whole-game runs share: a copy of the built game folder for each
// run (the game saves its database into its folder) and reading back the
// files a run wrote.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/e2e/cabinet_devices.h"

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a game started by a test takes of this process's environment: the
// program path, the sanitizers' options and the cabinet's stand-in devices
// (never the machine's own ports).
inline void AddInheritedEnvironment(std::vector<std::string>* environment) {
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TYROVAST_LED_PORT", "TYROVAST_LAMP_RECORD"})
    if (const char* value = std::getenv(name)) environment->push_back(std::string(name) + "=" + value);
}

// Starts arguments[0] with the arguments and exactly the environment given,
// in the root folder, its output thrown away; the child's process id, or -1.
// inChild, when given, runs in the child just before: it may give the game
// other outputs, or end the child.
inline pid_t StartQuietly(std::vector<std::string> arguments, std::vector<std::string> environment,
                          const std::function<void()>& inChild = {}) {
  std::vector<char*> argv, envp;
  for (std::string& a : arguments) argv.push_back(a.data());
  for (std::string& e : environment) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    if (inChild) inChild();
    if (chdir("/") == 0) execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

// A game started with StartQuietly that a test follows by its log and ends
// or signals; killed at the end of the test if it still runs.
class RunningGame {
 public:
  RunningGame(std::vector<std::string> arguments, std::vector<std::string> environment, std::filesystem::path log,
              const std::function<void()>& inChild = {})
      : log_(std::move(log)), pid_(StartQuietly(std::move(arguments), std::move(environment), inChild)) {}
  ~RunningGame() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  RunningGame(const RunningGame&) = delete;
  RunningGame& operator=(const RunningGame&) = delete;
  std::string Log() const { return ReadWholeFile(log_); }
  // Waits until the log holds text after its first from bytes; false when
  // the game ends first (or has not written it in five minutes).
  bool WaitForLog(const std::string& text, size_t from = 0) {
    for (int tries = 0; tries < 30000; ++tries) {
      const std::string log = Log();
      if (log.size() > from && log.find(text, from) != std::string::npos) return true;
      if (ended_ || waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
        return Log().find(text, from) != std::string::npos;
      }
      usleep(10000);
    }
    return false;
  }
  void Signal(int signal) const {
    if (!ended_) kill(pid_, signal);
  }
  // Waits until the game has stopped (SIGSTOP, its own or sent); false when
  // it ended first.
  bool WaitUntilStopped() {
    int status = 0;
    if (ended_ || waitpid(pid_, &status, WUNTRACED) != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    status_ = status;
    ended_ = true;
    return false;
  }
  // The game's wait status once it has ended.
  int Wait() {
    if (!ended_ && pid_ > 0) waitpid(pid_, &status_, 0);
    ended_ = true;
    return status_;
  }
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

 private:
  std::filesystem::path log_;
  pid_t pid_;
  int status_ = -1;
  bool ended_ = false;
};

// Copies the built game folder. Other runs of the game may be saving into it
// meanwhile (a save writes a temporary file and renames it), so a file that
// is gone by the time it is copied was one of those and is left out.
inline void CopyGameFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  for (auto entry = fs::recursive_directory_iterator(from); entry != fs::recursive_directory_iterator(); ++entry) {
    fs::path target = to / fs::relative(entry->path(), from);
    std::error_code error;
    if (entry->is_directory(error)) {
      fs::create_directories(target);
    } else if (!fs::copy_file(entry->path(), target, error) && fs::exists(entry->path())) {
      ADD_FAILURE() << "cannot copy " << entry->path() << ": " << error.message();
    }
  }
}

// A game folder of its own for a run that plays races, without a copy: the
// built game folder's folders made anew and its files linked into them (the
// game is started on it with --data). The game refuses a second game on one
// game folder, so runs side by side each need one. The game saves a file by
// writing a new one and renaming it over the old, so what a run saves (its
// database, a race's recording and attract copy, a ghost lap) replaces the
// link in its own folder and the built folder's files stay as they are:
// other tests read them, the demo data's own among them.
inline std::string LinkGameFolder(const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  const fs::path from = TYROVAST_GAME_DIR;
  for (auto entry = fs::recursive_directory_iterator(from); entry != fs::recursive_directory_iterator(); ++entry) {
    const fs::path target = to / fs::relative(entry->path(), from);
    std::error_code error;
    if (entry->is_directory(error))
      fs::create_directories(target);
    else if (!fs::is_symlink(target))
      fs::create_symlink(entry->path(), target, error);
  }
  return to.string();
}

// The operator's time tables (one per car class, a start time and a lap's
// bonus time per course): 6 seconds (or the seconds given) to start with
// and no bonus, so that a car that does not reach the end of its lap runs
// out of time in a short run. A course whose lap no car could drive in that
// time and the 2 s a car has past it, at its top speed (200 units a second
// over the main line's samples, one unit apart), gets the time it could
// instead: the game takes no credit for a race that runs out before its
// first time extension. A table linked from the built folder is replaced,
// not written through.
inline void ShortTimeTables(const std::filesystem::path& game, int startSeconds = 6) {
  static const char* const kCircuits[] = {"TheCity", "ThePole", "TheKeys", "TheMoon"};
  static const char* const kLengths[] = {"Platinum", "Iridium", "Titanium"};
  std::string table;
  for (int track = 0; track < 12; ++track) {
    const std::filesystem::path rail = game / "Data" / "models" / "tracks" / kCircuits[track % 4] /
                                       kLengths[track / 4] / "tyrovas1.rail";
    std::error_code error;
    const auto bytes = std::filesystem::file_size(rail, error);
    const int samples = error ? 0 : int((bytes - 1) / 48);
    const int start = std::max(startSeconds, (samples + 199) / 200 - 2);
    table += std::string(kCircuits[track % 4]) + "_" + std::to_string(track / 4) + "\t" + std::to_string(start) +
             "\t0\r\n";
  }
  for (const char* file : {"TimesP.txt", "TimesI.txt", "TimesT.txt", "TimesS.txt"}) {
    std::filesystem::remove(game / file);
    std::ofstream(game / file, std::ios::binary) << table;
  }
}

// A registry that a damaged hive or an old backup could leave: every value
// the technical menu writes, and the network tuning values, far outside
// what the game's tables are made for. Written as the hive files of the
// home folder, so that the game reads them at its start.
inline void WriteHostileSettings(const std::filesystem::path& home) {
  static const char* const kOperator[][2] = {
      {"Credits", "7fffffff"},       {"Coins", "ffffffff"},          {"CoinsByCredit", "00000009"},
      {"Language", "00000007"},      {"FreePlay", "00000002"},       {"MultiPlayer", "00000007"},
      {"DisplayGauges", "00000003"}, {"Difficulty", "7fffffff"},     {"CarAI", "ffffffff"},
      {"Units", "00000009"},         {"RecordDemo", "00000005"},     {"WorldContest", "00000003"},
      {"NationalContest", "ffffffff"}, {"RegionalContest", "00000002"}, {"Protocol", "00000005"},
      {"DefaultNumber", "7fffffff"}, {"DemoSound", "00000009"},      {"EngineVolume", "00000015"},
      {"ExplosionsVolume", "ffffffff"}, {"ShootingsVolume", "000f4240"}, {"JoyMaxX", "ffffffff"},
      {"JoyMidX", "00011170"},       {"JoyMinX", "80000000"},        {"JoyMaxY", "00000000"},
      {"JoyMidY", "ffffffff"},       {"JoyMinY", "0000ffff"},        {"JoyDeadZone", "7fffffff"},
      {"JoySensitivity", "fffffff9"},
  };
  std::ofstream user(home / "HKEY_CURRENT_USER.reg", std::ios::binary);
  user << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n";
  for (const auto& value : kOperator) user << "\"" << value[0] << "\"=dword:" << value[1] << "\n";
  std::ofstream machine(home / "HKEY_LOCAL_MACHINE.reg", std::ios::binary);
  machine << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Grayfield Forge\\TyroVast\\Network]\n";
  for (const char* name : {"UseAuto", "Ratio", "Lead", "Timeout", "Retries", "KeepAliveTimeOut", "KeepAliveRetries",
                           "AntiNiggle", "UseFakeLatency", "FakeLatencyMs", "UseBumpUpEvents", "ClientWait",
                           "ClientSkipThresh"})
    machine << "\"" << name << "\"=dword:ffffffff\n";
}
