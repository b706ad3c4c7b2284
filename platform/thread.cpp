/*
 * Turns the exceptions std::thread throws on a failed start into a returned result, for joinable
 * and detached threads alike.
 */
#include "platform/thread.h"

#include <new>
#include <system_error>
#include <utility>

namespace platform {

// *thread must not be joinable on entry: assigning over a joinable std::thread calls
// std::terminate.
ThreadStart StartJoinableThread(std::function<void()> body, std::thread* thread) {
  ThreadStart result;
  try {
    *thread = std::thread(std::move(body));
    result.started = true;
  } catch (const std::system_error& error) {
    result.problem = error.code().message();
  } catch (const std::bad_alloc&) {
    result.problem = "no memory for the thread";
  }
  return result;
}

ThreadStart StartThread(std::function<void()> body) {
  std::thread thread;
  ThreadStart result = StartJoinableThread(std::move(body), &thread);
  // Destroying a still joinable std::thread would end the process; after a failed start there is
  // nothing to detach.
  if (result) thread.detach();
  return result;
}

}  // namespace platform
