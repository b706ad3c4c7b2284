#include "platform/debug_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "platform/thread.h"

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define TYROVAST_SANITIZER_REPORTS 1
#endif

namespace platform {
namespace {

// The log's state is made once and never destroyed, as the queue and the
// pipe below: their threads may still write a line as the process ends,
// after its objects have been taken down.
std::mutex& gMutex = *new std::mutex;
int gFd = -1;  // the log file, opened for appending
std::string& gPath = *new std::string;
uint64_t gBound = kDebugLogBound;
uint64_t gSize = 0;  // bytes in the file
// Lines no file took (the log deleted and no new one can be made, the disk
// full): written first once a file takes lines again.
std::string& gHeld = *new std::string;
uint64_t gHeldDropped = 0;  // lines of it given up, past its bound
bool gNoFileSaid = false;
bool gQuiet = false;
DebugLineObserver gObserver = nullptr;

// Where the queue's lines go: the real stderr, which is a descriptor of its
// own once fd 2 is the game's pipe (DebugOutputCaptureStderr).
std::atomic<int> gRealStderr{STDERR_FILENO};

// Names read from data files, the registry and the folders reach these
// lines: control bytes other than the tab, and a line end anywhere but at
// the end of the text, are written as \xNN, so a name can never send a
// terminal escape sequence nor make a line of its own in the log.
std::string Escaped(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const bool lineEnd = *p == '\n' && p[1] == 0;
    if ((*p < 0x20 && *p != '\t' && !lineEnd) || *p == 0x7f) {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02x", *p);
      out += code;
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

// The last bound bytes of the file at path, from the first line that starts
// within them, as path + ".1" (written aside and renamed over the one
// before). False when that cannot be done.
bool KeepTail(const std::string& path, uint64_t size, uint64_t bound) {
  FILE* in = std::fopen(path.c_str(), "rbe");
  if (!in) return false;
  const std::string aside = path + ".1.new";
  FILE* out = std::fopen(aside.c_str(), "wbe");
  bool ok = out && fseeko(in, off_t(size - bound), SEEK_SET) == 0;
  bool lineStarted = false;
  char buffer[65536];
  size_t n = 0;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    size_t from = 0;
    if (!lineStarted) {
      const void* end = std::memchr(buffer, '\n', n);
      if (!end) continue;
      from = size_t(static_cast<const char*>(end) - buffer) + 1;
      lineStarted = true;
    }
    ok = std::fwrite(buffer + from, 1, n - from, out) == n - from;
  }
  ok = ok && !std::ferror(in);
  std::fclose(in);
  if (out && std::fclose(out) != 0) ok = false;
  ok = ok && std::rename(aside.c_str(), (path + ".1").c_str()) == 0;
  if (!ok) std::remove(aside.c_str());
  return ok;
}

// Writes the text to the descriptor, again after an interrupted write;
// returns the bytes it took, and in error (when given) why it took no more
// (0 when it took them all).
size_t WriteFully(int fd, const std::string& text, int* error) {
  size_t done = 0;
  if (error) *error = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (error) *error = n < 0 ? errno : ENOSPC;
      break;
    }
  }
  return done;
}

// The lines on their way to stderr, and the thread that writes them. Made
// once and never destroyed: at program exit the thread may still stand in
// a write that a stopped reader does not take.
class StderrQueue {
 public:
  // Queues the line; false when it was dropped (the queue is full, or no
  // thread can write it). firstDrop: this drop begins a run of them.
  bool Add(const std::string& line, bool* firstDrop) {
    std::lock_guard<std::mutex> hold(lock_);
    *firstDrop = false;
    if (!started_ && !Start()) return Drop(firstDrop);
    std::string text;
    if (dropped_ > 0) {
      char note[128];
      std::snprintf(note, sizeof note, "(%llu lines of the log were not written here: stderr did not take them)\n",
                    static_cast<unsigned long long>(dropped_));
      text = note;
    }
    text += line;
    if (bytes_ + text.size() > kStderrQueueBound) return Drop(firstDrop);
    dropped_ = 0;
    bytes_ += text.size();
    lines_.push_back(std::move(text));
    wake_.notify_one();
    return true;
  }

  bool Flush(uint32_t waitMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return drained_.wait_for(hold, std::chrono::milliseconds(waitMs),
                             [this] { return lines_.empty() && !writing_; });
  }

  // The lines dropped, and those still queued.
  uint64_t Missed() {
    std::lock_guard<std::mutex> hold(lock_);
    return missed_ + lines_.size() + inFlight_;
  }

 private:
  bool Drop(bool* firstDrop) {
    *firstDrop = dropped_ == 0;
    ++dropped_;
    ++missed_;
    return false;
  }

  bool Start() {
    if (!StartThread([this] { Serve(); })) return false;
    started_ = true;
    std::atexit([] { DebugOutputFlush(kStderrExitWaitMs); });
    return true;
  }

  // A stderr that is closed or gone takes no more: the lines go.
  static void WriteAll(const std::string& text) { WriteFully(gRealStderr.load(), text, nullptr); }

  void Serve() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [this] { return !lines_.empty(); });
      std::string text;
      inFlight_ = lines_.size();
      while (!lines_.empty()) {
        text += lines_.front();
        lines_.pop_front();
      }
      bytes_ = 0;
      writing_ = true;
      hold.unlock();
      WriteAll(text);
      hold.lock();
      writing_ = false;
      inFlight_ = 0;
      if (lines_.empty()) drained_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::deque<std::string> lines_;
  size_t bytes_ = 0;
  uint64_t dropped_ = 0;  // since the last line that got in
  uint64_t missed_ = 0;   // in all
  size_t inFlight_ = 0;   // lines of the write under way
  bool started_ = false;
  bool writing_ = false;
};

StderrQueue& Stderr() {
  static StderrQueue* const queue = new StderrQueue;
  return *queue;
}

// fd 2 as a pipe the game reads: what the system libraries and a device
// library write to stderr comes out here, is cut into lines and goes the
// way of the game's own lines (the log file, and the queue to the real
// stderr). Its reader never waits for the real stderr, so a write to fd 2
// waits at most for the reader to take it. Made once and never destroyed,
// as the queue.
class StderrPipe {
 public:
  bool Capture() {
    std::lock_guard<std::mutex> hold(lock_);
    if (readEnd_ >= 0) return true;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    // Room for a burst of lines while the reader is busy with the file.
    fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);
    const int real = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    bool ok = real >= 0;
    if (ok) {
      readEnd_ = ends[0];
      ok = static_cast<bool>(StartThread([this] { Serve(); }));
    }
    if (ok) ok = dup2(ends[1], STDERR_FILENO) == STDERR_FILENO;
    close(ends[1]);
    if (!ok) {
      // No reader, or fd 2 could not be replaced: stderr stays as it was.
      if (real >= 0) close(real);
      if (readEnd_ < 0) close(ends[0]);
      return false;
    }
    gRealStderr = real;
    // What the pipe holds at the end reaches the log and stderr.
    std::atexit([] { DebugOutputFlush(kStderrExitWaitMs); });
#ifdef TYROVAST_SANITIZER_REPORTS
    // The checked build's reports go straight to the real stderr: the
    // process may end before the reader has taken them.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(real)));
#endif
    return true;
  }

  // fd 2 is the real stderr again (what the pipe still holds is taken
  // first); the reader goes on until the last writer of the pipe is gone.
  void Release() {
    Drain(true);
    std::lock_guard<std::mutex> hold(lock_);
    if (readEnd_ < 0 || gRealStderr.load() == STDERR_FILENO) return;
    std::fflush(stderr);
    dup2(gRealStderr.load(), STDERR_FILENO);
  }

  // Takes what the pipe holds now, as whole lines; a line cut off by the
  // end of what came waits for the rest, unless it is too long to wait or
  // ended says the writers are done. False once every writer has gone.
  bool Drain(bool ended = false) {
    std::lock_guard<std::mutex> hold(lock_);
    if (readEnd_ < 0) return false;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(readEnd_, buffer, sizeof buffer);
      if (n > 0) {
        partial_.append(buffer, size_t(n));
        Forward(false);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        Forward(true);
        return false;
      }
      if (ended) Forward(true);
      return true;  // EAGAIN: all taken
    }
  }

 private:
  static constexpr int kPipeBytes = 1 << 20;
  static constexpr size_t kLongestLine = 4096;

  void Forward(bool all) {
    size_t from = 0;
    for (;;) {
      const size_t end = partial_.find('\n', from);
      if (end == std::string::npos) break;
      DebugOutput(partial_.substr(from, end + 1 - from).c_str());
      from = end + 1;
    }
    partial_.erase(0, from);
    if (!partial_.empty() && (all || partial_.size() >= kLongestLine)) {
      DebugOutput((partial_ + "\n").c_str());
      partial_.clear();
    }
  }

  void Serve() {
    pollfd waiting{readEnd_, POLLIN, 0};
    for (;;) {
      if (poll(&waiting, 1, -1) < 0 && errno != EINTR) return;
      if (!Drain()) return;
    }
  }

  std::mutex lock_;
  int readEnd_ = -1;
  std::string partial_;
};

StderrPipe& Pipe() {
  static StderrPipe* const pipe = new StderrPipe;
  return *pipe;
}

// Opens the file at the path for appending, made when missing: every line
// goes to its end, wherever another program (a log rotator's copy and
// truncate) has left it.
int OpenForAppending(const std::string& path, bool startOver) {
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (startOver ? O_TRUNC : 0), 0644);
}

void CloseFile() {
  if (gFd >= 0) close(gFd);
  gFd = -1;
}

// Starts the file over, after what it held went to path + ".1".
bool StartOver() {
  CloseFile();
  gFd = OpenForAppending(gPath, true);
  gSize = 0;
  return gFd >= 0;
}

// Whether the open file is the one the path names: a log rotator renames or
// deletes it under the running game, and the lines must follow the path.
bool OpenFileIsAtPath() {
  struct stat atPath {}, open {};
  return gFd >= 0 && stat(gPath.c_str(), &atPath) == 0 && fstat(gFd, &open) == 0 &&
         atPath.st_dev == open.st_dev && atPath.st_ino == open.st_ino;
}

// Writes as much of the text as the open file takes, while the file still
// has a name (lines in a deleted file reach no file); returns the bytes
// written.
int gWriteError = 0;
size_t WriteOut(const std::string& text) {
  struct stat open {};
  gWriteError = ENOENT;
  if (gFd < 0 || fstat(gFd, &open) != 0 || open.st_nlink == 0) return 0;
  const size_t done = WriteFully(gFd, text, &gWriteError);
  gSize += done;
  return done;
}

// Says once, on stderr and in whatever file still takes lines, that the
// log's file cannot be made or written.
void SayNoFile(const char* what, int error) {
  if (gNoFileSaid) return;
  gNoFileSaid = true;
  char note[512];
  std::snprintf(note, sizeof note,
                "Log: %s %s (%s): the lines go on in the file it was while that has a name, else they are kept "
                "until the log can be written\n",
                gPath.c_str(), what, std::strerror(error));
  bool firstDrop = false;
  if (!gQuiet) Stderr().Add(note, &firstDrop);
  gHeld += note;
}

// Opens the file the path names when the open file is no longer it (renamed
// or deleted by a log rotator, or never opened); the old one stays in use
// while no new one can be made.
// True when the open file is the path's.
bool FollowPath() {
  if (OpenFileIsAtPath()) return true;
  const int fd = OpenForAppending(gPath, false);
  if (fd < 0) {
    SayNoFile("cannot be made", errno);
    return false;
  }
  CloseFile();
  gFd = fd;
  struct stat open {};
  gSize = fstat(gFd, &open) == 0 ? uint64_t(open.st_size) : 0;
  if (gNoFileSaid)
    gHeld.insert(0, "Log: the log can be written again: the lines of the time it could not are in the file it was "
                    "before, or follow here\n");
  return true;
}

constexpr size_t kHeldBound = 1u << 20;

// Keeps the text after the lines held, within their bound: past it the
// oldest go, counted.
void Hold(const std::string& text) {
  gHeld += text;
  size_t cut = 0;
  while (gHeld.size() - cut > kHeldBound) {
    const size_t end = gHeld.find('\n', cut);
    cut = end == std::string::npos ? gHeld.size() : end + 1;
    ++gHeldDropped;
  }
  gHeld.erase(0, cut);
}

// Appends the line to the log file, within its bound; gMutex is held.
void WriteToFile(const std::string& line) {
  if (!gPath.empty()) {
    bool atPath = FollowPath();
    // Another program may have cut the file (a rotator's copy and truncate).
    struct stat open {};
    if (gFd >= 0 && fstat(gFd, &open) == 0) gSize = uint64_t(open.st_size);
    if (gFd >= 0 && gSize > 0 && gSize + gHeld.size() + line.size() > gBound && OpenFileIsAtPath()) {
      CloseFile();
      std::rename(gPath.c_str(), (gPath + ".1").c_str());
      atPath = StartOver();
      if (!atPath) SayNoFile("cannot be made", errno);
    }
    if (gHeldDropped > 0 && gFd >= 0) {
      char note[160];
      std::snprintf(note, sizeof note, "Log: %llu lines could not be kept while the log could not be written\n",
                    static_cast<unsigned long long>(gHeldDropped));
      gHeld.insert(0, note);
    }
    // The lines held first, then this one; what no file takes waits. A
    // line costs what it writes, not a copy of all that is held.
    const size_t heldWritten = gHeld.empty() ? 0 : WriteOut(gHeld);
    const bool heldOut = heldWritten == gHeld.size();
    gHeld.erase(0, heldWritten);
    const size_t written = heldOut ? WriteOut(line) : 0;
    if (written == line.size()) {
      if (atPath) gNoFileSaid = false;
      gHeldDropped = 0;
    } else {
      SayNoFile("takes no more lines", gWriteError ? gWriteError : EIO);
      Hold(line.substr(written));
    }
  }
  if (gObserver) gObserver(line);
}

// The line to stderr and, unless it is the debugger's alone, to the log;
// the observer sees it either way.
void Output(const char* text, bool toLog) {
  if (!text) return;
  const std::string line = Escaped(text);
  std::lock_guard<std::mutex> lock(gMutex);
  bool firstDrop = false;
  if (!gQuiet && !Stderr().Add(line, &firstDrop) && firstDrop)
    WriteToFile("Log: stderr does not take the log's lines now: they go on in this file, and stderr gets a count "
                "of those it missed\n");
  if (toLog)
    WriteToFile(line);
  else if (gObserver)
    gObserver(line);  // the log's writes tell it of their own lines
}

}  // namespace

void DebugOutput(const char* text) { Output(text, true); }

void DebuggerOutput(const char* text) { Output(text, false); }

bool DebugOutputCaptureStderr() { return Pipe().Capture(); }

void DebugOutputReleaseStderr() { Pipe().Release(); }

bool DebugOutputFlush(uint32_t waitMs) {
  Pipe().Drain(true);
  if (Stderr().Flush(waitMs)) return true;
  char note[160];
  std::snprintf(note, sizeof note, "Log: stderr did not take %llu lines of this log\n",
                static_cast<unsigned long long>(Stderr().Missed()));
  std::lock_guard<std::mutex> lock(gMutex);
  WriteToFile(note);
  return false;
}

void DebugPrintf(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  DebugOutput(buffer);
}

bool DebugOutputSetFile(const std::string& path, uint64_t bound) {
  std::lock_guard<std::mutex> lock(gMutex);
  CloseFile();
  gPath = path;
  gBound = bound > 0 ? bound : 1;
  gSize = 0;
  gHeld.clear();
  gHeldDropped = 0;
  gNoFileSaid = false;
  if (path.empty()) return true;
  struct stat found {};
  if (stat(path.c_str(), &found) == 0 && uint64_t(found.st_size) > gBound) {
    // A log that cannot be cut is started over all the same: the bound
    // matters more than what it held.
    KeepTail(path, uint64_t(found.st_size), gBound);
    return StartOver();
  }
  gFd = OpenForAppending(path, false);
  if (gFd >= 0) gSize = stat(path.c_str(), &found) == 0 ? uint64_t(found.st_size) : 0;
  return gFd >= 0;
}

void DebugOutputSetQuiet(bool quiet) {
  std::lock_guard<std::mutex> lock(gMutex);
  gQuiet = quiet;
}

bool LogOncePerKey::First(const std::string& key) {
  if (keys_.count(key)) return false;
  if (keys_.size() >= kMostKeys) {
    if (!fullSaid_) DebugPrintf("%s: more than %zu, the rest are not logged\n", what_, kMostKeys);
    fullSaid_ = true;
    return false;
  }
  keys_.insert(key);
  return true;
}

void DebugOutputSetObserver(DebugLineObserver observer) {
  std::lock_guard<std::mutex> lock(gMutex);
  gObserver = observer;
}

}  // namespace platform
