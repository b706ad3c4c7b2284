// The video layer's failure lines. A track video that is missing or damaged
// fails the same way at every try of a race; each failure is logged once,
// until the player starts afresh for the next scene.
#pragma once

// Logs the line (printf-style) unless the same line was logged since the
// last VideoLogForgetFailures.
void VideoLogFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The next failure of every kind is logged again.
void VideoLogForgetFailures();
