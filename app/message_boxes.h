// The message boxes of start-up failures and engine errors, titled
// "Blazecore", shown over the game window (platform/dialog.h: unattended,
// they are logged and answered at once).
#pragma once

// An OK box of the printf-style text (cut to 511 characters); the text and
// "\n" also go to the debugger output.
void ErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An OK/Cancel box of the text made from format and one integer; true when
// OK was pressed. Not written to the debugger output.
bool ConfirmBox(const char* format, int argument);
// "Received error number %d from Spindle" as a ConfirmBox: the 3D device
// selection's error hook.
bool EngineErrorBox(int errorNumber);
