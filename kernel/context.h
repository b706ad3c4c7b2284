// Coroutine contexts: the stacks of the game's coroutine processes and the
// switch between them, plus the bracket that runs deep work on the main stack.
//
// One block of 256 contexts. Context 0 is the main context: the window
// thread's own stack, where GameMain and the scheduler run. Contexts 1-255
// carry a stack of their own, so at most 255 coroutines exist at once.
// Everything here runs on the window thread; only one context runs at a time
// and a context gives control away only by ContextSwitch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct CoroutineContext {
  CoroutineContext* link;      // the context that last switched to this one
  void* stack;                 // stack block; null for the main context
  void* savedSp;               // stack pointer while the context is suspended
  CoroutineContext* nextFree;  // free list
  // Where a new context starts, and the stack's bounds for the address
  // sanitizer's stack bookkeeping (learned on the first switch for the main
  // context).
  void (*entry)();
  const void* stackBottom;
  size_t stackSize;
};

constexpr int kContextCount = 256;

extern CoroutineContext* gCurrentContext;  // the context now running
extern CoroutineContext* gMainContext;     // context 0, or null when stopped

// Builds the block of 256 zeroed contexts: context 0 becomes the main context
// and the current one, 1-255 the free list. False when memory is short.
bool ContextSystemStart();
// Frees every stack and the block; forgets the main and current contexts.
void ContextSystemStop();

// Takes a free context with a new stack whose first switch starts entry with
// a fresh frame; entry must never return (it ends by ContextLeaveForGood).
// 0 when no context or no stack memory is left (nothing is taken then).
//
// The stack actually allocated is at least kContextStackFloor bytes: the
// cabinet's coroutine stacks (4098 bytes by default) were sized for 32-bit
// code; 64-bit frames and the Linux C library (formatted output alone takes
// several kilobytes) need more, and code built with the address sanitizer
// more again. The game's logic does not depend on the size.
CoroutineContext* ContextCreate(void (*entry)(), uint32_t stackSize);
// Frees the context's stack and returns it to the free list. The main
// context and the running context are never freed.
void ContextFree(CoroutineContext* context);

// Suspends the running context and continues target; returns 0 when this
// context is later switched to again. Switching to the current context
// returns at once. Refused (returns at once) inside the main-stack bracket.
int ContextSwitch(CoroutineContext* target);
// The last switch of a context that will never run again (a coroutine whose
// function has ended or that killed itself).
[[noreturn]] void ContextLeaveForGood(CoroutineContext* target);

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kContextStackFloor = 256 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr uint32_t kContextStackFloor = 256 * 1024;
#else
constexpr uint32_t kContextStackFloor = 64 * 1024;
#endif
#else
constexpr uint32_t kContextStackFloor = 64 * 1024;
#endif

// The main-stack bracket. Work that needs a deep stack (file loading, the
// sound library's play, stream and bank calls) runs on the main context's
// stack, just below its saved stack pointer (the main context is suspended
// inside the scheduler, so that region is free), while the coroutine stays
// the running context. The caller's own frame and locals stay where they are
// and remain addressable from the work.
//
// The work is given as a function: compiled code cannot have its own frame
// moved between stacks halfway through, so the bracket enters the main
// stack, runs the work there and leaves the main stack again before it
// returns (the leave of the bracket is the work's return). On the main
// context, or when already inside a bracket, the work simply runs.
// The work must not wait, switch contexts or keep its own locals past its end.
void EnterMainStack(void (*work)(void* arg), void* arg);

template <class Work>
void EnterMainStack(Work&& work) {
  using W = std::remove_reference_t<Work>;
  EnterMainStack([](void* arg) { (*static_cast<W*>(arg))(); },
                 const_cast<void*>(static_cast<const void*>(&work)));
}

// True while bracketed work runs on the main stack for a coroutine.
bool OnMainStack();
