#include "kernel/process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/debug_output.h"

namespace {

// What ran, in order: each test process appends its letter (its data word).
std::string gTrace;
int gCounter = 0;

char Letter(Process* p) { return char(reinterpret_cast<intptr_t>(p->data)); }

uint32_t TraceEveryFrame(Process* p) {
  gTrace += Letter(p);
  return ProcessWait(p, PROCESS_TIMER, 0, 1);
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    gTrace.clear();
    gCounter = 0;
    ASSERT_TRUE(ProcessSystemStart(0));
  }
  void TearDown() override {
    ProcessSystemStop();
    EXPECT_EQ(gMainContext, nullptr);
    platform::DebugOutputSetQuiet(false);
  }

  static Process* Callback(char letter, ProcessFunction f = TraceEveryFrame) {
    Process* p = ProcessCreate(0, f);
    if (p) p->data = reinterpret_cast<void*>(intptr_t(letter));
    return p;
  }
  static Process* Coroutine(char letter, ProcessFunction f) {
    Process* p = ProcessSpawn(0, f, 0);
    if (p) p->data = reinterpret_cast<void*>(intptr_t(letter));
    return p;
  }
  static std::string Pass() {
    gTrace.clear();
    RunProcesses(0);
    return gTrace;
  }
};

// --- run order -------------------------------------------------------------

uint32_t CreatesD(Process* p) {
  gTrace += Letter(p);
  if (gCounter++ == 0) {
    Process* d = ProcessCreate(0, TraceEveryFrame);
    d->data = reinterpret_cast<void*>(intptr_t('D'));
  }
  return ProcessWait(p, PROCESS_TIMER, 0, 1);
}

TEST_F(ProcessTest, NewProcessesRunFirstFromTheNextPassAndTailRunsLast) {
  Callback('A');
  Process* b = Callback('B', CreatesD);
  Callback('C');
  EXPECT_EQ(Pass(), "CBA");  // head first; D, created by B, waits a pass
  EXPECT_EQ(Pass(), "DCBA");
  ProcessSetOrder(b, 1);
  EXPECT_EQ(Pass(), "DCAB");
  ProcessSetOrder(b, 0);
  EXPECT_EQ(Pass(), "BDCA");
}

uint32_t FiresShotToTail(Process* p) {
  gTrace += Letter(p);
  if (gCounter++ == 0) {
    Process* shot = ProcessCreate(0, TraceEveryFrame);
    shot->data = reinterpret_cast<void*>(intptr_t('s'));
    ProcessSetOrder(shot, 1);
  }
  return ProcessWait(p, PROCESS_TIMER, 0, 1);
}

TEST_F(ProcessTest, ProcessCreatedAndMovedToTheTailRunsInTheSamePass) {
  Callback('A');
  Callback('B', FiresShotToTail);
  EXPECT_EQ(Pass(), "BAs");  // a shot fired by a car moves in the frame it is fired
  EXPECT_EQ(Pass(), "BAs");
}

uint32_t RunsNewEffectAtOnce(Process* p) {
  gTrace += Letter(p);
  if (gCounter++ == 0) {
    Process* effect = ProcessCreate(0, TraceEveryFrame);
    effect->data = reinterpret_cast<void*>(intptr_t('e'));
    ProcessSetOrder(effect, 1);
    ProcessRunNow(effect);
  }
  return ProcessWait(p, PROCESS_TIMER, 0, 1);
}

TEST_F(ProcessTest, AFirstFrameRunAtOnceIsNotRunAgainByThePass) {
  Callback('A');
  Callback('B', RunsNewEffectAtOnce);
  EXPECT_EQ(Pass(), "BeA");  // at once, in B's turn, and not again at the tail
  EXPECT_EQ(Pass(), "BAe");
  // Outside a pass it simply runs; a killed process does not.
  Process* c = Callback('C');
  gTrace.clear();
  ProcessRunNow(c);
  ProcessKill(c);
  ProcessRunNow(c);
  ProcessRunNow(nullptr);
  EXPECT_EQ(gTrace, "C");
}

TEST_F(ProcessTest, TypeFilterVisitsOnlyThatType) {
  Process* a = ProcessCreate(7, TraceEveryFrame);
  a->data = reinterpret_cast<void*>(intptr_t('A'));
  Callback('B');
  gTrace.clear();
  RunProcesses(7);
  EXPECT_EQ(gTrace, "A");
}

// A running process that moves itself, or the process the pass visits
// next: the pass goes on with what it has not visited, nothing runs twice.
struct OrderCase {
  const char* name;
  char mover;    // the process that calls ProcessSetOrder while it runs
  char target;   // the process it moves
  int toTail;
  const char* firstPass;
  const char* secondPass;
};

OrderCase gOrderCase;
Process* gByLetter[128];

uint32_t MovesDuringRun(Process* p) {
  gTrace += Letter(p);
  if (Letter(p) == gOrderCase.mover && gCounter++ == 0)
    ProcessSetOrder(gByLetter[int(gOrderCase.target)], gOrderCase.toTail);
  return ProcessWait(p, PROCESS_TIMER, 0, 1);
}

TEST_F(ProcessTest, SetOrderDuringAPassKeepsThePassWhole) {
  const OrderCase cases[] = {
      {"running to tail", 'B', 'B', 1, "ABCD", "ACDB"},
      {"running to head", 'C', 'C', 0, "ABCD", "CABD"},
      {"next to tail", 'B', 'C', 1, "ABDC", "ABDC"},
      {"next to head", 'B', 'C', 0, "ABD", "CABD"},
      {"last to tail", 'C', 'D', 1, "ABCD", "ABCD"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessSystemStop();
    ASSERT_TRUE(ProcessSystemStart(0));
    gOrderCase = c;
    gCounter = 0;
    for (char l : std::string("DCBA")) gByLetter[int(l)] = Callback(l, MovesDuringRun);
    EXPECT_EQ(Pass(), c.firstPass);
    EXPECT_EQ(Pass(), c.secondPass);
  }
}

// --- waits -----------------------------------------------------------------

uint32_t gFrames;
uint32_t WaitsFrames(Process* p) {
  ++gCounter;
  return ProcessWait(p, PROCESS_TIMER, 0, gFrames);
}

TEST_F(ProcessTest, CallbackWaitingNFramesRunsEveryNthPass) {
  for (uint32_t frames : {1u, 3u}) {
    SCOPED_TRACE(frames);
    gFrames = frames;
    gCounter = 0;
    Process* p = ProcessCreate(0, WaitsFrames);
    for (int i = 0; i < 9; ++i) RunProcesses(0);
    EXPECT_EQ(gCounter, int(9 / frames));
    EXPECT_TRUE(p->historyBits & PROCESS_TIMER);
    ProcessDestroy(p);
  }
}

std::vector<uint32_t> gResults;
uint32_t WaitsZeroThenYields(Process* p) {
  for (;;) {
    for (int i = 0; i < 3; ++i) gResults.push_back(ProcessWait(p, PROCESS_TIMER, 0, 0));
    ++gCounter;
    gResults.push_back(ProcessWait(p, PROCESS_TIMER, 0, 1));
  }
}

TEST_F(ProcessTest, WaitWithZeroCountdownReturnsTimerAtOnce) {
  gResults.clear();
  Coroutine('A', WaitsZeroThenYields);
  RunProcesses(0);
  EXPECT_EQ(gCounter, 1);  // three immediate returns, then one yield
  ASSERT_EQ(gResults.size(), 3u);
  for (uint32_t r : gResults) EXPECT_EQ(r, PROCESS_TIMER);
  RunProcesses(0);
  EXPECT_EQ(gCounter, 2);
  EXPECT_EQ(gResults[3], PROCESS_TIMER);  // the resumed wait's wake bits
}

uint32_t RunsOnceAndEnds(Process* p) {
  ++gCounter;
  return 0;
}

TEST_F(ProcessTest, CoroutineEndingIsKilledFreedAndNeverResumed) {
  Process* p = Coroutine('A', RunsOnceAndEnds);
  EXPECT_EQ(gCounter, 0);  // spawn returns before the function runs
  RunProcesses(0);
  EXPECT_EQ(gCounter, 1);
  EXPECT_TRUE(p->wakeBits & PROCESS_KILLED);
  EXPECT_EQ(ProcessCount(), 1);
  RunProcesses(0);
  EXPECT_EQ(ProcessCount(), 0);
  RunProcesses(0);
  EXPECT_EQ(gCounter, 1);
  // Its context went back: all 255 can be spawned again.
  int spawned = 0;
  while (ProcessSpawn(0, RunsOnceAndEnds, 0)) ++spawned;
  EXPECT_EQ(spawned, 255);
}

uint32_t KillsItselfAfterWaitReturnsToWait(Process* p) {
  ++gCounter;
  ProcessKill(p);
  return ProcessWait(p, PROCESS_TIMER, 0, 1);  // must not undo the kill
}

TEST_F(ProcessTest, KilledCallbackStaysKilledThroughItsWait) {
  ProcessCreate(0, KillsItselfAfterWaitReturnsToWait);
  RunProcesses(0);
  RunProcesses(0);
  EXPECT_EQ(gCounter, 1);
  EXPECT_EQ(ProcessCount(), 0);
}

Process* gVictim;
uint32_t KillsVictimThenCounts(Process* p) {
  for (;;) {
    gTrace += 'k';
    ProcessKill(gVictim);  // another coroutine: gives up the rest of the turn
    gTrace += 'r';
    ProcessWait(p, PROCESS_TIMER, 0, 1);
  }
}
uint32_t CountsForever(Process* p) {
  for (;;) {
    gTrace += 'v';
    ProcessWait(p, PROCESS_TIMER, 0, 1);
  }
}

TEST_F(ProcessTest, CoroutineKillingAnotherYieldsAndResumesNextTurn) {
  gVictim = Coroutine('V', CountsForever);
  Coroutine('K', KillsVictimThenCounts);
  EXPECT_EQ(Pass(), "k");  // the victim, next in the list, is freed unrun
  EXPECT_EQ(ProcessCount(), 1);
  EXPECT_EQ(Pass(), "r");
  EXPECT_EQ(Pass(), "kr");  // the freed victim's kill is a no-op now
}

// --- world stop --------------------------------------------------------------

uint32_t gStopBits;
uint32_t StopAwareCallback(Process* p) {
  if (p->wakeBits & PROCESS_STOPPING) {
    gStopBits = p->wakeBits;
    gTrace += 'S';
    // A process made during the stop pass is left to the second pass.
    Process* late = ProcessCreate(0, [](Process* q) -> uint32_t {
      gTrace += (q->wakeBits & PROCESS_STOPPING) ? 'L' : 'l';
      return ProcessWait(q, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
    });
    ProcessWait(late, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
    return 0;
  }
  gTrace += 's';
  return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
}
uint32_t StopAwareCoroutine(Process* p) {
  for (;;) {
    uint32_t bits = ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
    if (bits & PROCESS_STOPPING) {
      gTrace += 'C';
      ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
      gTrace += '!';  // never: the process is freed after its final run
    }
  }
}

TEST_F(ProcessTest, WorldStopRunsWantsStopProcessesOnceThenFreesAll) {
  Callback('x');  // does not ask for the stop run
  ProcessCreate(0, StopAwareCallback);
  Coroutine('c', StopAwareCoroutine);
  RunProcesses(0);
  RunProcesses(0);
  EXPECT_EQ(gTrace, "sxsx");
  gTrace.clear();
  ProcessNotifyStop();
  EXPECT_EQ(gTrace, "CS");
  EXPECT_TRUE(gStopBits & PROCESS_STOPPING);
  EXPECT_EQ(ProcessCount(), 1);  // the late one, created during the pass
  ProcessSystemStop();
  EXPECT_EQ(gTrace, "CSL");
  EXPECT_EQ(ProcessCount(), 0);
}

// --- pools -------------------------------------------------------------------

uint32_t WaitsForever(Process* p) {
  for (;;) ProcessWait(p, PROCESS_MESSAGE, 0, 0);
}

TEST_F(ProcessTest, FullPoolsReturnNoneAndLoseNothing) {
  std::vector<Process*> coroutines;
  for (int i = 0; i < 255; ++i) coroutines.push_back(ProcessSpawn(0, WaitsForever, 0));
  for (Process* p : coroutines) ASSERT_NE(p, nullptr);
  EXPECT_EQ(ProcessSpawn(0, WaitsForever, 0), nullptr);  // no context left
  EXPECT_NE(ProcessCreate(0, TraceEveryFrame), nullptr);  // the record was kept
  EXPECT_EQ(ProcessCreate(0, TraceEveryFrame), nullptr);  // 256 processes
  EXPECT_EQ(ProcessSpawn(0, WaitsForever, 0), nullptr);
  EXPECT_EQ(ProcessCount(), 256);

  Process* owner = coroutines[0];
  for (int i = 0; i < kProcessEventCount; ++i) ASSERT_EQ(ProcessPostEvent(0, i, 0, 0, owner), 1);
  EXPECT_EQ(ProcessPostEvent(0, 999, 0, 0, owner), 0);
  ProcessEvent e;
  ASSERT_EQ(ProcessTakeEvent(owner, &e), 1);
  EXPECT_EQ(e.code, 0);  // oldest first
  EXPECT_EQ(ProcessPostEvent(0, 256, 0, 0, owner), 1);

  // Freeing a suspended coroutine returns its context.
  ProcessDestroy(coroutines[1]);
  EXPECT_NE(ProcessSpawn(0, WaitsForever, 0), nullptr);
}

TEST_F(ProcessTest, RejectsNullFunctionsAndCoroutineFunctionSwap) {
  EXPECT_EQ(ProcessCreate(0, nullptr), nullptr);
  EXPECT_EQ(ProcessSpawn(0, nullptr, 0), nullptr);
  Process* c = ProcessSpawn(0, WaitsForever, 0);
  Process* f = ProcessCreate(0, TraceEveryFrame);
  EXPECT_EQ(ProcessSetFunction(f, nullptr), 0);
  EXPECT_EQ(ProcessSetFunction(c, TraceEveryFrame), 0);
  EXPECT_EQ(ProcessSetFunction(f, WaitsFrames), 1);
  EXPECT_EQ(ProcessCount(), 2);
}

TEST_F(ProcessTest, OwnedBlocksAreZeroedAndFreedWithTheProcess) {
  Process* p = ProcessCreate(0, TraceEveryFrame);
  auto* a = static_cast<unsigned char*>(ProcessAlloc(p, 100));
  auto* b = static_cast<unsigned char*>(ProcessAlloc(p, 16));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(a[99], 0);
  EXPECT_EQ(ProcessAlloc(p, SIZE_MAX), nullptr);
  ProcessDestroy(p);  // the leak checker sees anything left behind
}

// --- events ------------------------------------------------------------------

std::vector<int> gSeen;
uint32_t MessageCoroutine(Process* p) {
  for (;;) {
    uint32_t bits = ProcessWait(p, PROCESS_MESSAGE, 0, 0);
    gResults.push_back(bits);
    for (ProcessEvent* e = p->events; e; e = e->next) gSeen.push_back(e->code);
  }
}
uint32_t MessageCallback(Process* p) {
  for (ProcessEvent* e = p->events; e; e = e->next) gSeen.push_back(e->code);
  ++gCounter;
  return ProcessWait(p, PROCESS_MESSAGE | PROCESS_TIMER, 0, 1);
}

TEST_F(ProcessTest, EventsAreConsumedByTheWaitAfterTheOneThatDeliveredThem) {
  for (bool coroutine : {true, false}) {
    SCOPED_TRACE(coroutine ? "coroutine" : "callback");
    ProcessSystemStop();
    ASSERT_TRUE(ProcessSystemStart(0));
    gResults.clear();
    gSeen.clear();
    gCounter = 0;
    Process* p = coroutine ? ProcessSpawn(0, MessageCoroutine, 0)
                           : ProcessCreate(0, MessageCallback);
    RunProcesses(0);  // now waiting
    // Far more events than the pool holds: each is seen exactly once and the
    // pool never fills; without events a message wait yields again.
    for (int i = 0; i < 3 * kProcessEventCount; ++i) {
      ASSERT_EQ(ProcessPostEvent(0, i, 0, 0, p), 1);
      RunProcesses(0);
      RunProcesses(0);
    }
    ASSERT_EQ(gSeen.size(), size_t(3 * kProcessEventCount));
    for (int i = 0; i < 3 * kProcessEventCount; ++i) ASSERT_EQ(gSeen[i], i);
    if (coroutine) {
      EXPECT_EQ(gResults.size(), size_t(3 * kProcessEventCount));
      for (uint32_t r : gResults) EXPECT_EQ(r, PROCESS_MESSAGE);
    }
    EXPECT_TRUE(p->historyBits & PROCESS_MESSAGE);
  }
}

TEST_F(ProcessTest, EventsPostedBeforeAMessageWaitReturnItAtOnce) {
  Process* p = ProcessCreate(0, TraceEveryFrame);
  ProcessPostEvent(1, -3, 2, 3, p);
  ProcessPostEvent(4, -3, 5, 6, p);
  EXPECT_EQ(ProcessWait(p, PROCESS_MESSAGE | PROCESS_TIMER, 0, 1), PROCESS_MESSAGE);
  EXPECT_EQ(p->events->p1, 4);  // still readable after delivery, newest first
  ProcessPostEvent(7, -3, 0, 0, p);
  EXPECT_EQ(ProcessWait(p, PROCESS_MESSAGE, 0, 1), PROCESS_MESSAGE);  // the new one
  ASSERT_NE(p->events, nullptr);
  EXPECT_EQ(p->events->p1, 7);
  EXPECT_EQ(p->events->next, nullptr);
  EXPECT_EQ(ProcessWait(p, PROCESS_MESSAGE, 0, 1), 0u);
  EXPECT_EQ(p->events, nullptr);
}

// --- destroy -----------------------------------------------------------------

uint32_t DestroysItself(Process* p) {
  gTrace += Letter(p);
  ProcessDestroy(p);
  gTrace += '+';  // a callback finishes its turn; freeing is deferred
  return ProcessWait(p, PROCESS_TIMER, 0, 1);
}
uint32_t DestroysNext(Process* p) {
  gTrace += Letter(p);
  if (gByLetter['C']) ProcessDestroy(gByLetter['C']);
  gByLetter['C'] = nullptr;
  return ProcessWait(p, PROCESS_TIMER, 0, 1);
}
uint32_t CoroutineDestroysItself(Process* p) {
  gTrace += Letter(p);
  ProcessDestroy(p);
  gTrace += '!';
  return 0;
}

TEST_F(ProcessTest, DestroyDuringAPassOnTheRunningOrTheNextProcess) {
  Callback('D');
  gByLetter[int('C')] = Callback('C');
  Callback('B', DestroysNext);
  Callback('A', DestroysItself);
  Coroutine('E', CoroutineDestroysItself);
  EXPECT_EQ(Pass(), "EA+BD");
  EXPECT_EQ(Pass(), "BD");
  EXPECT_EQ(ProcessCount(), 2);
}

// --- main-stack bracket --------------------------------------------------------

volatile char* volatile gSink;
int Recurse(int depth) {
  volatile char pad[512];
  pad[0] = char(depth);
  gSink = pad;  // keeps every frame distinct
  if (depth == 0) return pad[0];
  return Recurse(depth - 1) + pad[0] - char(depth) + 1;
}

struct BracketProbe {
  int result = 0;
  uintptr_t workLocal = 0;
  CoroutineContext* contextInWork = nullptr;
  bool onMainStack = false;
};
BracketProbe gProbe;
uintptr_t gCoroutineLocal;

uint32_t DeepWorkCoroutine(Process* p) {
  int local = 0;
  gCoroutineLocal = reinterpret_cast<uintptr_t>(&local);
  EnterMainStack([&] {
    int here = 0;
    gProbe.workLocal = reinterpret_cast<uintptr_t>(&here);
    gProbe.contextInWork = gCurrentContext;
    gProbe.onMainStack = OnMainStack();
    EnterMainStack([&] { local = 1; });  // nested: runs in place
    gProbe.result = Recurse(4000);       // about 2 MB of frames
    local += 1;
  });
  gProbe.result += local;
  ProcessWait(p, PROCESS_TIMER, 0, 1);
  return 0;
}

TEST_F(ProcessTest, MainStackBracketRunsDeepWorkForACoroutine) {
  gProbe = {};
  Process* p = ProcessSpawn(0, DeepWorkCoroutine, 0);
  RunProcesses(0);
  EXPECT_EQ(gProbe.result, 4000 + 2);
  EXPECT_EQ(gProbe.contextInWork, p->context);  // the coroutine stays current
  EXPECT_TRUE(gProbe.onMainStack);
  EXPECT_FALSE(OnMainStack());
  uintptr_t distance = gProbe.workLocal > gCoroutineLocal ? gProbe.workLocal - gCoroutineLocal
                                                          : gCoroutineLocal - gProbe.workLocal;
  EXPECT_GT(distance, uintptr_t(kContextStackFloor));  // not on the coroutine's stack
  // On the main context the work simply runs.
  int ran = 0;
  EnterMainStack([&] { ran = 1; });
  EXPECT_EQ(ran, 1);
  RunProcesses(0);
}

}  // namespace
