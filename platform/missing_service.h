// A hook or service that the running game calls but nobody installed says
// so in the log, once per name, instead of doing nothing in silence. Every
// folder that calls into a folder above it through a service table or hook
// takes its fall-back through here. Any thread.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Logs "<what> is not installed; the game goes on without it" the first time
// it is given that text.
void LogMissingServiceOnce(const char* what);

// The same for an entry of a service table: "the <table> service <entry>".
void LogMissingServiceOnce(const char* table, const char* entry);

// True when the entry is installed; otherwise logs its name once and is
// false, so that the caller takes its fall-back:
//   if (ServiceInstalled(gServices.hudMessage, "race control", "hudMessage")) ...
template <typename Entry>
bool ServiceInstalled(Entry entry, const char* table, const char* name) {
  if (entry) return true;
  LogMissingServiceOnce(table, name);
  return false;
}

// What was logged, in the order of the names, and forgetting it (tests).
std::vector<std::string> MissingServicesLogged();
void ResetMissingServiceLog();

}  // namespace platform
