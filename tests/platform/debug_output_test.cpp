// The debugger output's lines as the log keeps them.
#include "platform/debug_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "tests/small_disk.h"
#include "tests/temp_folder.h"

namespace {

TEST(DebugOutput, ControlBytesFromDataFilesAreWrittenEscaped) {
  TempFolder folder;
  const std::string log = folder.path() + "/debug.log";
  platform::DebugOutputSetQuiet(true);
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  // A model name with a terminal escape and forged lines in it: a carriage
  // return and line ends that would begin a ledger line of their own.
  platform::DebugPrintf("model %s not loaded\n", "car\x1b[2J\rOK\x7f\tend\nCredit: 9 credits\n");
  platform::DebugOutputSetFile("");
  platform::DebugOutputSetQuiet(false);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "model car\\x1b[2J\\x0dOK\\x7f\tend\\x0aCredit: 9 credits\\x0a not loaded\n");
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

// A log rotator's moves on the log while lines come: whatever it does, every
// line lands in a file, once and in order, and the log holds no hole of NUL
// bytes. The log is on a small disk of its own, whose inodes the no-inode
// move takes.
TEST(DebugOutput, EveryLineLandsInAFileWhateverTheLogRotatorDoes) {
  TempFolder folder;
  SmallDisk disk;
  std::string why;
  const std::string dir = folder.path() + "/disk";
  if (!disk.Mount(dir, 4 << 20, &why, 64)) GTEST_SKIP() << "no small filesystem for the test: " << why;
  const std::string log = dir + "/tyrovast.log", rotated = log + ".1";
  struct Move {
    const char* what;
    void (*move)(const std::string& log, const std::string& rotated, SmallDisk& disk);
    void (*after)(SmallDisk& disk);  // between the second and the third batch of lines
    bool dropsTheFirstLines = false;   // the rotator deleted them with the file
  } moves[] = {
      {"rename and create",
       [](const std::string& log, const std::string& rotated, SmallDisk&) {
         std::rename(log.c_str(), rotated.c_str());
         close(open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
       },
       nullptr},
      {"rename", [](const std::string& log, const std::string& rotated, SmallDisk&) {
         std::rename(log.c_str(), rotated.c_str());
       },
       nullptr},
      {"delete", [](const std::string& log, const std::string&, SmallDisk&) { std::remove(log.c_str()); }, nullptr,
       true},
      {"copy and truncate",
       [](const std::string& log, const std::string& rotated, SmallDisk&) {
         std::ofstream(rotated, std::ios::binary) << ReadAll(log);
         truncate(log.c_str(), 0);
       },
       nullptr},
      {"rename with no inode left for the new log",
       [](const std::string& log, const std::string& rotated, SmallDisk& disk) {
         std::rename(log.c_str(), rotated.c_str());
         disk.FillInodes();
       },
       [](SmallDisk& disk) { disk.EmptyInodes(); }},
  };
  platform::DebugOutputSetQuiet(true);
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    std::remove(log.c_str());
    std::remove(rotated.c_str());
    ASSERT_TRUE(platform::DebugOutputSetFile(log));
    std::string written;
    auto lines = [&](int from, int to) {
      for (int i = from; i < to; ++i) {
        const std::string line = "Credit: line " + std::to_string(i) + "\n";
        platform::DebugOutput(line.c_str());
        written += line;
      }
    };
    lines(0, 10);
    if (m.dropsTheFirstLines) written.clear();
    m.move(log, rotated, disk);
    lines(10, 20);
    if (m.after) m.after(disk);
    lines(20, 30);
    platform::DebugOutputSetFile("");
    const std::string all = ReadAll(rotated) + ReadAll(log);
    EXPECT_EQ(all.find('\0'), std::string::npos) << "a hole in the log";
    // Every line once, in order; the log's own notes between them.
    std::string ledger;
    for (size_t at = 0, end; at < all.size(); at = end + 1) {
      end = all.find('\n', at);
      if (end == std::string::npos) end = all.size();
      const std::string line = all.substr(at, end - at);
      if (line.rfind("Credit: ", 0) == 0) ledger += line + "\n";
    }
    EXPECT_EQ(ledger, written) << all;
    if (m.after) {
      EXPECT_NE(all.find("cannot be made"), std::string::npos) << "the log says so";
    }
  }
  platform::DebugOutputSetQuiet(false);
}

// The engine's frame statistics are for a maintainer watching the game:
// they never reach the log file, whose bound the ledger needs.
TEST(DebugOutput, TheDebuggersOutputStaysOutOfTheLog) {
  TempFolder folder;
  const std::string log = folder.path() + "/tyrovast.log";
  platform::DebugOutputSetQuiet(true);
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  platform::DebuggerOutput("Polys drawn  120 ...\n");
  platform::DebugOutput("Credit: a coin is counted\n");
  platform::DebugOutputSetFile("");
  platform::DebugOutputSetQuiet(false);
  EXPECT_EQ(ReadAll(log), "Credit: a coin is counted\n");
}

// stderr is a pipe whose reader has stopped (a pager, a terminal held with
// Ctrl-S): the lines still come back at once, the log file gets every one,
// and once the reader goes on stderr gets the count of those it missed.
TEST(DebugOutput, AStderrNobodyReadsNeverHoldsTheCaller) {
  TempFolder folder;
  const std::string log = folder.path() + "/tyrovast.log";
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);
  const int savedStderr = dup(STDERR_FILENO);
  ASSERT_GE(savedStderr, 0);
  ASSERT_EQ(dup2(pipeEnds[1], STDERR_FILENO), STDERR_FILENO);
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  // Should a line wait for the reader, the reader goes on after a while,
  // and the case sees that it had to.
  std::mutex mutex;
  std::condition_variable done;
  bool linesBack = false;
  std::atomic<bool> readerWentOn{false};
  std::string read;
  std::thread reader([&] {
    {
      std::unique_lock<std::mutex> hold(mutex);
      if (!done.wait_for(hold, std::chrono::seconds(60), [&] { return linesBack; })) readerWentOn = true;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) read.append(buffer, size_t(n));
  });
  const std::string line(99, 'x');
  constexpr int kLines = 2 * platform::kStderrQueueBound / 100 + 100;
  for (int i = 0; i < kLines; ++i) platform::DebugPrintf("%05d %s\n", i, line.c_str());
  EXPECT_FALSE(readerWentOn) << "a line waited for stderr";
  {
    std::lock_guard<std::mutex> hold(mutex);
    linesBack = true;
  }
  done.notify_all();
  // The reader goes on: what was queued reaches it, then the count before
  // the next line.
  EXPECT_TRUE(platform::DebugOutputFlush(60000));
  platform::DebugOutput("after the stop\n");
  EXPECT_TRUE(platform::DebugOutputFlush(60000));
  platform::DebugOutputSetFile("");
  dup2(savedStderr, STDERR_FILENO);
  close(savedStderr);
  close(pipeEnds[1]);
  reader.join();
  close(pipeEnds[0]);
  const std::string kept = ReadAll(log);
  EXPECT_NE(kept.find(std::to_string(kLines - 1) + " " + line), std::string::npos) << "the log file lost lines";
  EXPECT_NE(kept.find("Log: stderr does not take the log's lines now"), std::string::npos);
  EXPECT_EQ(read.find("00000 " + line), 0u) << read.substr(0, 200);
  const size_t count = read.find(" lines of the log were not written here: stderr did not take them)\nafter the stop\n");
  EXPECT_NE(count, std::string::npos) << read.substr(read.size() > 300 ? read.size() - 300 : 0);
}

// What other libraries write to stderr themselves (a device library's
// complaint, SDL's, a line cut off without its end), with the real stderr
// a pipe whose reader has stopped, full from the start: once fd 2 is the
// game's, every write comes back at once and each line is in the log. In a
// child process of its own, whose fd 2 the case may take.
TEST(DebugOutput, WritesOfOtherLibrariesToStderrJoinTheLogAndNeverWait) {
  TempFolder folder;
  const std::string log = folder.path() + "/tyrovast.log", done = folder.path() + "/done";
  int stalled[2];
  ASSERT_EQ(pipe2(stalled, O_CLOEXEC), 0);
  fcntl(stalled[1], F_SETPIPE_SZ, 4096);
  fcntl(stalled[1], F_SETFL, O_NONBLOCK);
  const std::string fill(4096, '.');
  while (write(stalled[1], fill.data(), fill.size()) > 0) {
  }
  fcntl(stalled[1], F_SETFL, 0);
  constexpr int kLines = 3000;  // far more than the stopped pipe holds
  const pid_t child = fork();
  if (child == 0) {
    dup2(stalled[1], STDERR_FILENO);
    if (!platform::DebugOutputSetFile(log) || !platform::DebugOutputCaptureStderr()) _exit(2);
    for (int i = 0; i < kLines; ++i) std::fprintf(stderr, "Spindle: line %04d of a library, %s\n", i, fill.c_str() + 4000);
    const char cut[] = "a line without its end";
    if (write(STDERR_FILENO, cut, sizeof cut - 1) != sizeof cut - 1) _exit(3);
    platform::DebugOutputFlush(0);
    std::ofstream(done) << "";
    _exit(0);
  }
  ASSERT_GT(child, 0);
  // Should a write wait for the stopped reader, the reader goes on after a
  // while, and the case sees that it had to.
  int status = -1;
  bool ended = false;
  for (int tries = 0; tries < 6000 && !ended; ++tries) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) usleep(10000);
  }
  const bool wentOnItself = ended;
  char buffer[65536];
  fcntl(stalled[0], F_SETFL, O_NONBLOCK);
  while (!ended) {
    while (read(stalled[0], buffer, sizeof buffer) > 0) {
    }
    ended = waitpid(child, &status, WNOHANG) == child;
    usleep(10000);
  }
  close(stalled[0]);
  close(stalled[1]);
  EXPECT_TRUE(wentOnItself) << "a write to stderr waited for its reader";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string kept = ReadAll(log);
  EXPECT_NE(kept.find("Spindle: line 0000 of a library, " + fill.substr(4000) + "\n"), std::string::npos);
  EXPECT_NE(kept.find("\nSpindle: line " + std::to_string(kLines - 1) + " of a library"), std::string::npos)
      << kept.substr(kept.size() > 300 ? kept.size() - 300 : 0);
  EXPECT_NE(kept.find("\na line without its end\n"), std::string::npos)
      << kept.substr(kept.size() > 300 ? kept.size() - 300 : 0);
}

// A process that ends with exit() while other libraries' lines still pass
// through the log's stderr pipe: the pipe's thread goes on with them as the
// process's objects are taken down, and never makes a file but the log's
// (nor reads freed memory, which the checked build would stop at).
TEST(DebugOutput, LinesThatComeAsTheProcessEndsGoToTheLogAlone) {
  for (int run = 0; run < 10; ++run) {
    TempFolder folder;
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(folder.path().c_str()) != 0) _exit(2);
      // A log whose folder is not there yet: each line tries to make it.
      platform::DebugOutputSetFile(folder.path() + "/logs/tyrovast.log");
      if (!platform::DebugOutputCaptureStderr()) _exit(3);
      // A library's thread that goes on writing while the process ends.
      std::thread([] {
        char line[64];
        for (int i = 0; i < 3000; ++i) {
          const int n = std::snprintf(line, sizeof line, "Spindle: line %d of a library\n", i);
          if (write(STDERR_FILENO, line, size_t(n)) != n) return;
        }
      }).detach();
      usleep(2000);
      std::exit(0);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << ": wait status " << status;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      ADD_FAILURE() << "run " << run << " made " << entry.path();
    if (HasFailure()) return;
  }
}

}  // namespace
