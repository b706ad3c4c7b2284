/*
 * Keeps the texts already logged in a function-local set, so repeated calls with one text print a
 * single line; null is ignored.
 */
#include "race/missing_hook.h"

#include <set>
#include <string>

#include "platform/debug_output.h"

namespace {

std::set<std::string>& Logged() {
  static std::set<std::string> logged;
  return logged;
}

}  // namespace

void LogMissingHookOnce(const char* what) {
  if (!what || !Logged().insert(what).second) return;
  platform::DebugPrintf("The race runs without %s: it is not installed\n", what);
}

void ResetMissingHookLog() { Logged().clear(); }
