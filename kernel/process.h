// The game's cooperative processes.
//
// The logic runs as processes on the window thread. A callback process is a
// function called once per scheduler pass while its wait condition allows; a
// coroutine process runs on a stack of its own and gives control back by
// waiting. RunProcesses makes one pass over the run list per frame, head to
// tail; new processes go to the head, so a process created during a pass
// first runs on the next pass. Race objects are callbacks that change state
// by replacing their function; the front end's page tasks are coroutines.
//
// Pools are fixed: 256 processes, 256 events, 255 coroutines (context 0 is
// the main stack). A creation from a full pool returns 0 and changes nothing.
// The pools are built at every world start and torn down at world stop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/context.h"

// Wake and wait bits.
constexpr uint32_t PROCESS_TIMER = 0x80000000u;       // the frame countdown reached 0
constexpr uint32_t PROCESS_MESSAGE = 0x40000000u;     // an event was posted to the process
constexpr uint32_t PROCESS_KILLED = 0x20000000u;      // free at the scheduler's next visit
constexpr uint32_t PROCESS_WANTS_STOP = 0x10000000u;  // (wait mask) run once more at world stop
constexpr uint32_t PROCESS_STOPPING = 0x08000000u;    // (wake bits) this is the final run

constexpr int kProcessCount = 256;
constexpr int kProcessEventCount = 256;
constexpr uint32_t kDefaultCoroutineStack = 4098;

// Process kinds.
constexpr int32_t kProcessCoroutine = 0;
constexpr int32_t kProcessCallback = 1;

struct Process;
// A process's function; it gets its process. Callbacks usually end with
// "return ProcessWait (p, PROCESS_TIMER, 0, 1)"; the result is not used.
using ProcessFunction = uint32_t (*)(Process* p);

// An event posted to a process (the sound library posts a voice's end to its
// owner). The kernel only stores events; their meaning is the poster's.
struct ProcessEvent {
  ProcessEvent* next;  // newer first
  intptr_t p1;
  int32_t code;
  intptr_t p2;
  intptr_t p3;
};

struct ProcessBlock;  // a ProcessAlloc block's links

struct Process {
  Process* next;  // run list (circular, with a sentinel) or free list
  Process* prev;
  ProcessBlock* ownedBlocks;
  int32_t type;            // the creator's tag; RunProcesses (type) filters by it
  int32_t kind;            // kProcessCoroutine or kProcessCallback
  uint32_t frameCountdown;  // frames until PROCESS_TIMER; 0 = not counting
  uint32_t wakeBits;       // raised since the process last waited
  uint32_t historyBits;    // every PROCESS_TIMER and PROCESS_MESSAGE ever raised
  uint32_t waitMask;       // 0 = runs on every pass
  ProcessEvent* events;    // newest first
  void* data;              // the owner's word (race code keeps its state here)
  union {
    ProcessFunction function;   // callback
    CoroutineContext* context;  // coroutine
  };
  // Kernel bookkeeping.
  ProcessEvent* delivered;  // first event already handed to the process
  uint32_t passVisited;     // serial of the last pass that visited it
  bool live;                // in the run list (not free)
  bool running;             // its function is executing now
  bool stopPending;         // to be freed by the world-stop pass under way
};

// Builds the event pool, the 256 process records and the contexts; the main
// context becomes current. defaultStack 0 means 4098 bytes. False when memory
// is short.
bool ProcessSystemStart(uint32_t defaultStack);
// The world-stop pass if not yet done, then frees every process, the
// records, the contexts and the events. Only on the main context.
void ProcessSystemStop();

// A callback process at the head of the run list, or 0 when the pool is
// full, the system is not started or the function is null.
Process* ProcessCreate(int32_t type, ProcessFunction function);
// A coroutine process (stack 0 = the default size) at the head of the run
// list, or 0 when no record, context or stack memory is left (or inside the
// main-stack bracket). Its function first runs when the scheduler next
// reaches it; its return kills the process.
Process* ProcessSpawn(int32_t type, ProcessFunction function, uint32_t stackSize);
// Replaces a callback's function: 1, or 0 when either is null or the
// process is a coroutine (whose record holds its context there).
int ProcessSetFunction(Process* p, ProcessFunction function);

// Sets what the process waits for and returns the wake bits:
//  1. mask has PROCESS_MESSAGE and events are pending: returns at once with
//     (wake bits | PROCESS_MESSAGE) & (mask | extra).
//  2. mask has PROCESS_TIMER: frames (if not 0) becomes the countdown; a
//     countdown of 0 returns at once with (mask | extra) & (wake | TIMER).
//  3. otherwise the mask joins the wait mask and the wake bits are cleared;
//     a callback gets 0 (the condition applies from the next pass), a
//     coroutine yields to the scheduler and, once resumed, gets the bits
//     that made it ready (its wait mask is then cleared).
// Immediate returns clear the wake bits and the wait mask. PROCESS_KILLED
// is never cleared by a wait.
//
// Events are consumed. A wait that returns PROCESS_MESSAGE, and a callback
// run because PROCESS_MESSAGE woke it, hand the pending events over: they
// stay readable in p->events (newest first) until the process's next
// ProcessWait, which frees them before it looks for new ones. Events posted
// after the hand-over are pending again. ProcessTakeEvent reads and frees
// one event at any time.
uint32_t ProcessWait(Process* p, uint32_t mask, uint32_t extra, uint32_t frames);

// Copies the oldest event of the process into out and frees it: 1, or 0
// when it has none.
int ProcessTakeEvent(Process* p, ProcessEvent* out);

// size bytes (zeroed) owned by the process and freed with it; 0 when memory
// is exhausted.
void* ProcessAlloc(Process* p, size_t size);

// Marks the process killed; the scheduler frees it when it next reaches it.
// A coroutine caller then gives up its turn if p is a coroutine: a coroutine
// that kills itself never runs again, one that kills another coroutine
// resumes at its next turn.
void ProcessKill(Process* p);
// Frees the process at once: owned blocks, events, run-list link, and a
// coroutine's context and stack. On the process that is running (or whose
// coroutine is the current context) freeing is deferred: it is killed as by
// ProcessKill and freed at the scheduler's next visit.
void ProcessDestroy(Process* p);
// Moves the process to the tail (toTail non-zero: it runs last in a pass) or
// the head of the run list. Safe during a pass, also on the running process:
// the pass goes on with the processes it has not yet visited, and no
// process runs twice in one pass.
void ProcessSetOrder(Process* p, int toTail);

// One scheduler pass over the processes of the type (0 = all). Only on the
// main context.
void RunProcesses(int32_t type);
// Runs a callback process's function once now, as a pass would, and counts
// it as visited by the pass under way: a creator that runs a new process's
// first frame at once (and moved it to the tail) does not see that frame
// run again later in the same pass. Nothing for a null, killed, running or
// coroutine process.
void ProcessRunNow(Process* p);

// Pushes an event on the process's list, raises PROCESS_MESSAGE in its
// history, and in its wake bits when it waits for messages. 1, or 0 when the
// event pool is empty or the process is not live.
int ProcessPostEvent(intptr_t p1, int32_t code, intptr_t p2, intptr_t p3, Process* p);

// The world-stop pass (main context only, once until the next creation):
// every process waiting with PROCESS_WANTS_STOP runs once more with
// PROCESS_STOPPING in its wake bits; then every process that existed when the
// pass began is freed. Processes created during the pass are left for
// ProcessSystemStop's second pass.
void ProcessNotifyStop();

// The first code of every coroutine: picks up the new process and its
// function, switches straight back to the creator, and on its first resume
// runs the function; when that returns the process is killed for good.
void ProcessEntry();

// Number of processes in the run list (for tests and statistics).
int ProcessCount();
