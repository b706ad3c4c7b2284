/*
 * Remembers in one process-wide set, guarded by gMutex, which texts were already reported, so that
 * a repeated report prints nothing.
 */
#include "platform/missing_service.h"

#include <mutex>
#include <set>
#include <string>

#include "platform/debug_output.h"

namespace platform {
namespace {

std::mutex gMutex;

// Built on first use, so it is ready even for a call made during static initialization. Callers
// hold gMutex while they use the reference.
std::set<std::string>& Logged() {
  static std::set<std::string> logged;
  return logged;
}

}  // namespace

void LogMissingServiceOnce(const char* what) {
  if (!what) return;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!Logged().insert(what).second) return;
  }
  DebugPrintf("%s is not installed; the game goes on without it\n", what);
}

void LogMissingServiceOnce(const char* table, const char* entry) {
  LogMissingServiceOnce(("the " + std::string(table ? table : "") + " service " + (entry ? entry : "")).c_str());
}

std::vector<std::string> MissingServicesLogged() {
  std::lock_guard<std::mutex> lock(gMutex);
  return std::vector<std::string>(Logged().begin(), Logged().end());
}

void ResetMissingServiceLog() {
  std::lock_guard<std::mutex> lock(gMutex);
  Logged().clear();
}

}  // namespace platform
