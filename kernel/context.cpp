#include "kernel/context.h"

#include <cstdlib>
#include <cstring>

#include "platform/debug_output.h"

#if defined(__SANITIZE_ADDRESS__)
#define TYROVAST_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TYROVAST_ASAN_FIBERS 1
#endif
#endif
#ifdef TYROVAST_ASAN_FIBERS
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#if !defined(__x86_64__)
#error "The coroutine switch is written for x86-64."
#endif

// The two stack routines, System V x86-64.
//
// tyrovast_context_swap (save, sp): pushes the callee-saved registers and the
// frame pointer on the current stack, stores the stack pointer in *save,
// loads sp, pops the registers kept there and returns into that context.
//
// tyrovast_call_on_stack (sp, fn, arg): calls fn (arg) with the stack pointer
// at sp and returns with the caller's stack pointer restored (kept in the
// frame pointer, which fn preserves).
asm(R"(
  .text
  .p2align 4
  .globl tyrovast_context_swap
  .hidden tyrovast_context_swap
  .type tyrovast_context_swap,@function
tyrovast_context_swap:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .size tyrovast_context_swap, .-tyrovast_context_swap

  .p2align 4
  .globl tyrovast_call_on_stack
  .hidden tyrovast_call_on_stack
  .type tyrovast_call_on_stack,@function
tyrovast_call_on_stack:
  pushq %rbp
  movq %rsp, %rbp
  movq %rdi, %rsp
  movq %rdx, %rdi
  callq *%rsi
  movq %rbp, %rsp
  popq %rbp
  ret
  .size tyrovast_call_on_stack, .-tyrovast_call_on_stack
)");

extern "C" void tyrovast_context_swap(void** save, void* sp);
extern "C" void tyrovast_call_on_stack(void* sp, void (*fn)(void*), void* arg);

CoroutineContext* gCurrentContext = nullptr;
CoroutineContext* gMainContext = nullptr;

namespace {

CoroutineContext* gContexts = nullptr;
CoroutineContext* gFreeContexts = nullptr;
bool gOnMainStack = false;

// Room left below the main context's saved stack pointer before bracketed
// work starts: clear of anything the suspended switch may still touch.
constexpr uintptr_t kMainStackGap = 256;

#ifdef TYROVAST_ASAN_FIBERS
// The sanitizer tracks which stack is in use; every switch is announced
// before it happens and confirmed once it has happened.
void AnnounceSwitch(void** fakeStackSave, const void* bottom, size_t size) {
  __sanitizer_start_switch_fiber(fakeStackSave, bottom, size);
}
void ConfirmSwitch(void* fakeStack, const void** oldBottom, size_t* oldSize) {
  __sanitizer_finish_switch_fiber(fakeStack, oldBottom, oldSize);
}
#endif

// After arriving in a context: the sanitizer reports the stack we came from;
// the main context's bounds are learned that way.
void ArriveFrom(void* fakeStack) {
#ifdef TYROVAST_ASAN_FIBERS
  const void* bottom = nullptr;
  size_t size = 0;
  ConfirmSwitch(fakeStack, &bottom, &size);
  CoroutineContext* from = gCurrentContext ? gCurrentContext->link : nullptr;
  if (from && from == gMainContext && !from->stackBottom) {
    from->stackBottom = bottom;
    from->stackSize = size;
  }
#else
  (void)fakeStack;
#endif
}

// The first code of every new context: confirms the switch and runs the
// context's entry, which ends by switching away for good.
void ContextStart() {
  ArriveFrom(nullptr);
  gCurrentContext->entry();
  platform::DebugOutput("ContextStart: a coroutine entry returned\n");
  platform::DebugOutputFlush();
  std::abort();
}

// Return target below the first frame of a new context; never reached
// because ContextStart does not return.
void ContextReturnTrap() { std::abort(); }

int SwitchTo(CoroutineContext* target, bool forGood) {
  CoroutineContext* from = gCurrentContext;
  if (!target || !from || target == from) return 0;
  if (gOnMainStack) {
    platform::DebugOutput("ContextSwitch: refused inside the main-stack bracket\n");
    return 0;
  }
  target->link = from;
  gCurrentContext = target;
#ifdef TYROVAST_ASAN_FIBERS
  void* fakeStack = nullptr;
  AnnounceSwitch(forGood ? nullptr : &fakeStack, target->stackBottom, target->stackSize);
  tyrovast_context_swap(&from->savedSp, target->savedSp);
  ArriveFrom(fakeStack);
#else
  (void)forGood;
  tyrovast_context_swap(&from->savedSp, target->savedSp);
#endif
  return 0;
}

struct BracketCall {
  void (*work)(void*);
  void* arg;
  const void* callerBottom;
  size_t callerSize;
};

// Runs on the main stack: the bracketed work between the two halves of the
// sanitizer's announcement.
void BracketOnMainStack(void* raw) {
  BracketCall* call = static_cast<BracketCall*>(raw);
#ifdef TYROVAST_ASAN_FIBERS
  ConfirmSwitch(nullptr, &call->callerBottom, &call->callerSize);
#endif
  call->work(call->arg);
#ifdef TYROVAST_ASAN_FIBERS
  AnnounceSwitch(nullptr, call->callerBottom, call->callerSize);
#endif
}

}  // namespace

bool ContextSystemStart() {
  ContextSystemStop();
  gContexts = static_cast<CoroutineContext*>(std::calloc(kContextCount, sizeof(CoroutineContext)));
  if (!gContexts) return false;
  gMainContext = &gContexts[0];
  gCurrentContext = gMainContext;
  gFreeContexts = nullptr;
  for (int i = kContextCount - 1; i >= 1; --i) {
    gContexts[i].nextFree = gFreeContexts;
    gFreeContexts = &gContexts[i];
  }
  gOnMainStack = false;
  return true;
}

void ContextSystemStop() {
  if (!gContexts) return;
  for (int i = 1; i < kContextCount; ++i) std::free(gContexts[i].stack);
  std::free(gContexts);
  gContexts = nullptr;
  gFreeContexts = nullptr;
  gMainContext = nullptr;
  gCurrentContext = nullptr;
  gOnMainStack = false;
}

CoroutineContext* ContextCreate(void (*entry)(), uint32_t stackSize) {
  if (!gContexts || !entry) return nullptr;
  CoroutineContext* context = gFreeContexts;
  if (!context) return nullptr;
  size_t size = stackSize < kContextStackFloor ? kContextStackFloor : stackSize;
  size = (size + 15) & ~size_t(15);
  void* stack = std::malloc(size);
  if (!stack) return nullptr;  // the context stays on the free list
  gFreeContexts = context->nextFree;
  std::memset(context, 0, sizeof(*context));
  context->stack = stack;
  context->entry = entry;
  context->stackBottom = stack;
  context->stackSize = size;

  // The first switch into the context pops six register slots (frame pointer
  // zero, so back-traces end here), returns into ContextStart with the stack
  // aligned as after a call, and ContextStart's own return target is a trap.
  uintptr_t top = (reinterpret_cast<uintptr_t>(stack) + size) & ~uintptr_t(15);
  void** frame = reinterpret_cast<void**>(top);
  *--frame = reinterpret_cast<void*>(&ContextReturnTrap);
  *--frame = reinterpret_cast<void*>(&ContextStart);
  for (int i = 0; i < 6; ++i) *--frame = nullptr;  // rbp, rbx, r12..r15
  context->savedSp = frame;
  return context;
}

void ContextFree(CoroutineContext* context) {
  if (!gContexts || !context || context == gMainContext) return;
  if (context == gCurrentContext) {
    platform::DebugOutput("ContextFree: the running context is not freed\n");
    return;
  }
  std::free(context->stack);
  std::memset(context, 0, sizeof(*context));
  context->nextFree = gFreeContexts;
  gFreeContexts = context;
}

int ContextSwitch(CoroutineContext* target) { return SwitchTo(target, false); }

void ContextLeaveForGood(CoroutineContext* target) {
  SwitchTo(target, true);
  platform::DebugOutput("ContextLeaveForGood: an ended context was resumed\n");
  platform::DebugOutputFlush();
  std::abort();
}

void EnterMainStack(void (*work)(void* arg), void* arg) {
  if (!work) return;
  if (!gMainContext || gCurrentContext == gMainContext || gOnMainStack) {
    work(arg);
    return;
  }
  gOnMainStack = true;
  uintptr_t sp = (reinterpret_cast<uintptr_t>(gMainContext->savedSp) - kMainStackGap) &
                 ~uintptr_t(15);
  BracketCall call{work, arg, nullptr, 0};
#ifdef TYROVAST_ASAN_FIBERS
  void* fakeStack = nullptr;
  AnnounceSwitch(&fakeStack, gMainContext->stackBottom, gMainContext->stackSize);
  tyrovast_call_on_stack(reinterpret_cast<void*>(sp), &BracketOnMainStack, &call);
  ConfirmSwitch(fakeStack, nullptr, nullptr);
#else
  tyrovast_call_on_stack(reinterpret_cast<void*>(sp), &BracketOnMainStack, &call);
#endif
  gOnMainStack = false;
}

bool OnMainStack() { return gOnMainStack; }
