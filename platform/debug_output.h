// The debugger output: start-up diagnostics, render statistics and the lines
// the game writes for a maintainer. Goes to stderr and, once a log file is
// set, to that file too (one line per call as given; nothing is added). A
// call makes one line at most: a line end inside the text, as a name from
// outside may hold, is written as \x0a like the other control bytes.
//
// No caller ever waits for stderr: its lines go into a queue of at most
// kStderrQueueBound bytes that a thread of its own writes out, so a reader
// that stops (a pager, a terminal held with Ctrl-S, a hung logger) never
// stops the game. While the queue is full, lines are dropped for stderr and
// counted; the next line that gets in is preceded by the count, and the log
// file says when stderr stopped taking lines. The log file itself is written
// at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace platform {

void DebugOutput(const char* text);
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The debugger's output alone: stderr (through the same queue), never the
// log file, so that what is written for a maintainer watching the game (the
// engine's frame statistics, a line every 128 frames) cannot crowd the
// cabinet's ledger out of the log's bound.
void DebuggerOutput(const char* text);
// The most a log file holds. With the one before it (path + ".1") the log
// so takes at most twice as much: room for more than a month of a busy
// cabinet's ledger (bench_log_retention measures it).
constexpr uint64_t kDebugLogBound = 12u << 20;

// Appends every later line to this file as well; empty path stops it. The
// lines follow the path: a log rotator that renames or deletes the file
// gets the next line in a new file of that name, and one that copies and
// cuts it gets the lines at its new end. While no file of the name can be
// made (no room, no inode), the lines go on in the file it was as long as
// that has a name, else they are kept (1 MiB at most) until one can; the
// log and stderr say so once. The file stays within bound: a file found over it keeps only its last bound
// bytes (from a line's start), as path + ".1", replacing the one before,
// and starts over empty; a file that would grow past it while lines come
// becomes path + ".1" as it is and starts over the same way. The file is
// closed when the program runs another (the daily restart runs the game
// again: the new image opens the log itself).
bool DebugOutputSetFile(const std::string& path, uint64_t bound = kDebugLogBound);
// Tests can keep stderr quiet.
void DebugOutputSetQuiet(bool quiet);

constexpr size_t kStderrQueueBound = 256u << 10;
// From now on fd 2 is a pipe the game reads: every byte any part of the
// process writes to stderr (SDL, the graphics and sound libraries, a device
// library) becomes lines of the log as the game's own are, and reaches the
// real stderr through the queue. Once, at the start, before other threads
// write; false (stderr left as it was) when the pipe or its reader cannot
// be made.
bool DebugOutputCaptureStderr();
// fd 2 is the real stderr again, what the pipe held taken first: before
// the program runs another image in its place.
void DebugOutputReleaseStderr();
// Takes what was written to the captured fd 2 so far, then waits until
// stderr has taken every queued line, at most waitMs; false
// when it has not. Before the program ends or runs another (done at exit
// as well, with kStderrExitWaitMs); the log file then says how many lines
// stderr missed.
constexpr uint32_t kStderrExitWaitMs = 500;
bool DebugOutputFlush(uint32_t waitMs = kStderrExitWaitMs);

// Lines about what machines on the network do, each said once per key (who
// and why): a machine that repeats itself, or many that do the same, cannot
// fill the log. A set keeps at most kMostKeys keys; the first key past them
// says so in one line ("<what>: more than N, the rest are not logged") and
// the later ones go unsaid. One thread at a time.
class LogOncePerKey {
 public:
  static constexpr size_t kMostKeys = 256;
  explicit LogOncePerKey(const char* what) : what_(what) {}
  // True the first time the key is given: the caller writes its line.
  bool First(const std::string& key);

 private:
  const char* what_;
  std::set<std::string> keys_;
  bool fullSaid_ = false;
};

// Called with every line as it is written (as the log has it), the
// debugger's output too, from the thread that writes it and one line at a
// time; null stops it. For test runs (the input script's marks).
using DebugLineObserver = void (*)(const std::string& line);
void DebugOutputSetObserver(DebugLineObserver observer);

}  // namespace platform
