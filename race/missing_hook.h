// A hook or service that the running game calls but nobody installed says
// so in the log, once per name, instead of doing nothing in silence.
#pragma once

// Logs "<what> is not installed" the first time it is given that text.
void LogMissingHookOnce(const char* what);
// Forgets what was logged (tests).
void ResetMissingHookLog();
