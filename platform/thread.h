// Starting a thread. Every thread of the game starts here: one the system
// cannot start (the process's thread limit reached, no room left to map its
// stack) is a result the caller handles, never an exception that ends the
// game. The body is not run then, and the caller goes on without it.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace platform {

struct ThreadStart {
  bool started = false;
  std::string problem;  // why it did not start, in the system's words
  explicit operator bool() const { return started; }
};

// Runs body on a new thread of its own, detached.
ThreadStart StartThread(std::function<void()> body);
// Runs body on a new thread that the caller joins through *thread.
ThreadStart StartJoinableThread(std::function<void()> body, std::thread* thread);

}  // namespace platform
