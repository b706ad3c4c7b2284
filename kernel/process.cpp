#include "kernel/process.h"

#include <cstdlib>
#include <cstring>

#include "platform/debug_output.h"

// A ProcessAlloc block is preceded by its two links; 16 bytes keep the
// block's own memory aligned for any type.
struct ProcessBlock {
  ProcessBlock* next;
  ProcessBlock* prev;
};
static_assert(sizeof(ProcessBlock) % alignof(std::max_align_t) == 0);

namespace {

Process* gProcesses = nullptr;  // the block of 256 records
Process gRunList;               // sentinel of the circular run list
Process* gFreeProcesses = nullptr;
ProcessEvent* gEvents = nullptr;  // the block of 256 events
ProcessEvent* gFreeEvents = nullptr;
uint32_t gDefaultStack = kDefaultCoroutineStack;
bool gNotifyDone = false;
uint32_t gPassSerial = 0;

// Read by a new coroutine's first code.
struct HandOver {
  Process* process;
  ProcessFunction function;
} gHandOver;

// A pass under way keeps the process it visits next here, so that freeing
// or moving that process during the pass moves the cursor on instead of
// leaving it on a record that has left its place. Passes can nest (a
// process's function may run a filtered pass); each keeps its own cursor.
struct PassCursor {
  Process* next;
  PassCursor* outer;
};
PassCursor* gPasses = nullptr;

bool OnMainContext() { return gCurrentContext && gCurrentContext == gMainContext; }

uint32_t NextPassSerial() {
  if (++gPassSerial == 0) gPassSerial = 1;
  return gPassSerial;
}

// Wake bits after a wait: everything but the kill mark.
void ClearWakeBits(Process* p) { p->wakeBits &= PROCESS_KILLED; }

bool EventPoolStart() {
  gEvents = static_cast<ProcessEvent*>(std::calloc(kProcessEventCount, sizeof(ProcessEvent)));
  if (!gEvents) return false;
  gFreeEvents = nullptr;
  for (int i = kProcessEventCount - 1; i >= 0; --i) {
    gEvents[i].next = gFreeEvents;
    gFreeEvents = &gEvents[i];
  }
  return true;
}

void EventPoolFree() {
  std::free(gEvents);
  gEvents = nullptr;
  gFreeEvents = nullptr;
}

void FreeEvent(ProcessEvent* e) {
  std::memset(e, 0, sizeof(*e));
  e->next = gFreeEvents;
  gFreeEvents = e;
}

void FreeEventChain(ProcessEvent* e) {
  while (e) {
    ProcessEvent* next = e->next;
    FreeEvent(e);
    e = next;
  }
}

// The events handed over by the last wait are freed by the next one.
void FreeDeliveredEvents(Process* p) {
  if (!p->delivered) return;
  ProcessEvent** link = &p->events;
  while (*link && *link != p->delivered) link = &(*link)->next;
  FreeEventChain(*link);
  *link = nullptr;
  p->delivered = nullptr;
}

void HandOverEvents(Process* p) { p->delivered = p->events; }

void Unlink(Process* p) {
  for (PassCursor* pass = gPasses; pass; pass = pass->outer)
    if (pass->next == p) pass->next = p->next;
  p->prev->next = p->next;
  p->next->prev = p->prev;
  p->next = p->prev = nullptr;
}

void InsertAfter(Process* where, Process* p) {
  p->prev = where;
  p->next = where->next;
  where->next->prev = p;
  where->next = p;
}

void FreeProcess(Process* p) {
  ProcessBlock* block = p->ownedBlocks;
  while (block) {
    ProcessBlock* next = block->next;
    std::free(block);
    block = next;
  }
  FreeEventChain(p->events);
  Unlink(p);
  if (p->kind == kProcessCoroutine && p->context) ContextFree(p->context);
  std::memset(static_cast<void*>(p), 0, sizeof(*p));
  p->next = gFreeProcesses;
  gFreeProcesses = p;
}

// A fresh record at the head of the run list.
Process* TakeRecord(int32_t type, int32_t kind) {
  Process* p = gFreeProcesses;
  gFreeProcesses = p->next;
  std::memset(static_cast<void*>(p), 0, sizeof(*p));
  p->type = type;
  p->kind = kind;
  p->live = true;
  InsertAfter(&gRunList, p);
  gNotifyDone = false;
  return p;
}

// Depth of process runs under way; the pools are never torn down under a
// running function.
int gRunDepth = 0;

void RunOnce(Process* p) {
  p->running = true;
  ++gRunDepth;
  if (p->kind == kProcessCoroutine) {
    ContextSwitch(p->context);
  } else {
    if (p->wakeBits & PROCESS_MESSAGE) HandOverEvents(p);
    p->function(p);
  }
  --gRunDepth;
  p->running = false;  // a running record is never freed (ProcessDestroy defers)
}

bool IsRunning(const Process* p) {
  return p->running || (p->kind == kProcessCoroutine && p->context &&
                        p->context == gCurrentContext);
}

}  // namespace

bool ProcessSystemStart(uint32_t defaultStack) {
  if (gProcesses) ProcessSystemStop();
  if (gProcesses) return false;  // still running: called from a coroutine
  if (!EventPoolStart()) return false;
  gProcesses = static_cast<Process*>(std::calloc(kProcessCount, sizeof(Process)));
  if (!gProcesses) {
    EventPoolFree();
    return false;
  }
  if (!ContextSystemStart()) {
    std::free(gProcesses);
    gProcesses = nullptr;
    EventPoolFree();
    return false;
  }
  gRunList.next = gRunList.prev = &gRunList;
  gFreeProcesses = nullptr;
  for (int i = kProcessCount - 1; i >= 0; --i) {
    gProcesses[i].next = gFreeProcesses;
    gFreeProcesses = &gProcesses[i];
  }
  gDefaultStack = defaultStack ? defaultStack : kDefaultCoroutineStack;
  gNotifyDone = false;
  gPasses = nullptr;
  return true;
}

void ProcessSystemStop() {
  if (!gProcesses || !OnMainContext()) return;
  if (gRunDepth > 0) {
    platform::DebugOutput("ProcessSystemStop: refused while a process runs\n");
    return;
  }
  ProcessNotifyStop();
  // Whatever the stop runs created and left behind is freed without a run.
  while (gRunList.next != &gRunList) FreeProcess(gRunList.next);
  std::free(gProcesses);
  gProcesses = nullptr;
  gFreeProcesses = nullptr;
  gRunList.next = gRunList.prev = nullptr;
  ContextSystemStop();
  EventPoolFree();
}

Process* ProcessCreate(int32_t type, ProcessFunction function) {
  if (!function || !gProcesses || !gFreeProcesses) return nullptr;
  Process* p = TakeRecord(type, kProcessCallback);
  p->function = function;
  return p;
}

Process* ProcessSpawn(int32_t type, ProcessFunction function, uint32_t stackSize) {
  if (!function || !gProcesses || !gFreeProcesses) return nullptr;
  // Inside the main-stack bracket the new context could not be entered.
  if (OnMainStack()) return nullptr;
  CoroutineContext* context = ContextCreate(&ProcessEntry, stackSize ? stackSize : gDefaultStack);
  if (!context) return nullptr;
  Process* p = TakeRecord(type, kProcessCoroutine);
  p->context = context;
  gHandOver = {p, function};
  // ProcessEntry takes the pair and switches straight back.
  ContextSwitch(context);
  return p;
}

int ProcessSetFunction(Process* p, ProcessFunction function) {
  if (!p || !function || !p->live || p->kind != kProcessCallback) return 0;
  p->function = function;
  return 1;
}

uint32_t ProcessWait(Process* p, uint32_t mask, uint32_t extra, uint32_t frames) {
  if (!p || !p->live) return 0;
  FreeDeliveredEvents(p);
  if ((mask & PROCESS_MESSAGE) && p->events) {
    p->historyBits |= PROCESS_MESSAGE;
    uint32_t bits = (p->wakeBits | PROCESS_MESSAGE) & (mask | extra);
    ClearWakeBits(p);
    p->waitMask = 0;
    HandOverEvents(p);
    return bits;
  }
  if (mask & PROCESS_TIMER) {
    if (frames) p->frameCountdown = frames;
    if (p->frameCountdown == 0) {
      p->historyBits |= PROCESS_TIMER;
      uint32_t bits = (mask | extra) & (p->wakeBits | PROCESS_TIMER);
      ClearWakeBits(p);
      p->waitMask = 0;
      return bits;
    }
  }
  p->waitMask |= mask;
  ClearWakeBits(p);
  // Only the coroutine itself yields; a wait set for a suspended coroutine
  // from elsewhere just arms its condition.
  if (p->kind == kProcessCoroutine && p->context == gCurrentContext && !OnMainContext()) {
    ContextSwitch(gMainContext);
    p->waitMask = 0;
    uint32_t bits = p->wakeBits;
    if (bits & PROCESS_MESSAGE) HandOverEvents(p);
    return bits;
  }
  return 0;
}

int ProcessTakeEvent(Process* p, ProcessEvent* out) {
  if (!p || !p->live || !p->events) return 0;
  ProcessEvent** link = &p->events;
  while ((*link)->next) link = &(*link)->next;
  ProcessEvent* oldest = *link;
  if (out) *out = *oldest;
  if (out) out->next = nullptr;
  if (p->delivered == oldest) p->delivered = nullptr;
  *link = nullptr;
  FreeEvent(oldest);
  return 1;
}

void* ProcessAlloc(Process* p, size_t size) {
  if (!p || !p->live || size > SIZE_MAX - sizeof(ProcessBlock)) return nullptr;
  ProcessBlock* block = static_cast<ProcessBlock*>(std::calloc(1, sizeof(ProcessBlock) + size));
  if (!block) return nullptr;
  block->prev = nullptr;
  block->next = p->ownedBlocks;
  if (block->next) block->next->prev = block;
  p->ownedBlocks = block;
  return block + 1;
}

void ProcessKill(Process* p) {
  if (!p || !p->live) return;
  p->wakeBits |= PROCESS_KILLED;
  // Inside the main-stack bracket no switch is possible; the kill takes
  // effect when the coroutine next waits.
  if (p->kind == kProcessCoroutine && !OnMainContext() && gMainContext && !OnMainStack()) {
    if (p->context == gCurrentContext)
      ContextLeaveForGood(gMainContext);
    else
      ContextSwitch(gMainContext);
  }
}

void ProcessDestroy(Process* p) {
  if (!p || !p->live) return;
  if (IsRunning(p)) {
    ProcessKill(p);
    return;
  }
  FreeProcess(p);
}

void ProcessSetOrder(Process* p, int toTail) {
  if (!p || !p->live) return;
  if (toTail ? gRunList.prev == p : gRunList.next == p) return;
  Unlink(p);
  InsertAfter(toTail ? gRunList.prev : &gRunList, p);
}

void RunProcesses(int32_t type) {
  if (!gProcesses || !OnMainContext()) return;
  PassCursor pass{gRunList.next, gPasses};
  gPasses = &pass;
  uint32_t serial = NextPassSerial();
  while (pass.next != &gRunList) {
    Process* p = pass.next;
    pass.next = p->next;
    if (p->passVisited == serial) continue;  // moved to the tail after its run
    p->passVisited = serial;
    if (p->wakeBits & PROCESS_KILLED) {
      if (!p->running) FreeProcess(p);  // a running one goes on the next pass
      continue;
    }
    if (type != 0 && p->type != type) continue;
    if (p->frameCountdown != 0 && --p->frameCountdown == 0) {
      p->wakeBits |= PROCESS_TIMER;
      p->historyBits |= p->wakeBits;
    }
    if (p->waitMask != 0 && (p->wakeBits & p->waitMask) == 0) continue;
    if (p->running) continue;  // already running further up (nested pass)
    RunOnce(p);
  }
  gPasses = pass.outer;
}

void ProcessRunNow(Process* p) {
  if (!p || !p->live || p->running || p->kind != kProcessCallback || (p->wakeBits & PROCESS_KILLED)) return;
  if (gPasses) p->passVisited = gPassSerial;
  RunOnce(p);
}

int ProcessPostEvent(intptr_t p1, int32_t code, intptr_t p2, intptr_t p3, Process* p) {
  if (!p || !p->live || !gFreeEvents) return 0;
  ProcessEvent* e = gFreeEvents;
  gFreeEvents = e->next;
  e->p1 = p1;
  e->code = code;
  e->p2 = p2;
  e->p3 = p3;
  e->next = p->events;
  p->events = e;
  p->historyBits |= PROCESS_MESSAGE;
  if (p->waitMask & PROCESS_MESSAGE) p->wakeBits |= PROCESS_MESSAGE;
  return 1;
}

void ProcessNotifyStop() {
  if (!gProcesses || !OnMainContext() || gNotifyDone) return;
  if (gRunDepth > 0) {
    platform::DebugOutput("ProcessNotifyStop: refused while a process runs\n");
    return;
  }
  gNotifyDone = true;
  for (Process* p = gRunList.next; p != &gRunList; p = p->next) p->stopPending = true;
  PassCursor pass{gRunList.next, gPasses};
  gPasses = &pass;
  uint32_t serial = NextPassSerial();
  while (pass.next != &gRunList) {
    Process* p = pass.next;
    pass.next = p->next;
    if (!p->stopPending || p->passVisited == serial) continue;
    p->passVisited = serial;
    if (p->running || (p->wakeBits & PROCESS_KILLED) || !(p->waitMask & PROCESS_WANTS_STOP))
      continue;
    p->wakeBits |= PROCESS_STOPPING;
    RunOnce(p);
  }
  gPasses = pass.outer;
  Process* p = gRunList.next;
  while (p != &gRunList) {
    Process* next = p->next;
    if (p->stopPending) FreeProcess(p);
    p = next;
  }
}

void ProcessEntry() {
  CoroutineContext* creator = gCurrentContext->link;
  Process* p = gHandOver.process;
  ProcessFunction function = gHandOver.function;
  ContextSwitch(creator);
  function(p);
  p->wakeBits |= PROCESS_KILLED;
  ContextLeaveForGood(gMainContext);
}

int ProcessCount() {
  if (!gProcesses) return 0;
  int n = 0;
  for (Process* p = gRunList.next; p != &gRunList; p = p->next) ++n;
  return n;
}
