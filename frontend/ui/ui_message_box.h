// The modal message box: a panel with a title bar, a message and up to three
// buttons over whatever the UI shows, running frames of its own (input, UI,
// sound, video, drawing; no processes) until a button, Esc, the stop
// callback or the end of the scene closes it. One box at a time; its
// widgets live in layer 1 of the widget table and go when it closes.
#pragma once

#include <cstdint>

class Widget;

// Box types and the buttons they show, top to bottom.
constexpr int32_t kMsgBoxOk = 0;                // ok
constexpr int32_t kMsgBoxOkCancel = 1;          // ok, cancel
constexpr int32_t kMsgBoxAbortRetryCancel = 2;  // abort, retry, cancel
constexpr int32_t kMsgBoxYesNoCancel = 3;       // yes, no, cancel
constexpr int32_t kMsgBoxYesNo = 4;             // yes, no
constexpr int32_t kMsgBoxRetryCancel = 5;       // retry, cancel
constexpr int32_t kMsgBoxTypeCount = 6;
constexpr int32_t kMsgBoxNone = 7;  // gMsgBoxType while no box is open

// Results.
constexpr int32_t kMsgBoxResultOk = 0;
constexpr int32_t kMsgBoxResultCancel = 1;
constexpr int32_t kMsgBoxResultAbort = 2;
constexpr int32_t kMsgBoxResultRetry = 3;
constexpr int32_t kMsgBoxResultYes = 5;
constexpr int32_t kMsgBoxResultNo = 6;
constexpr int32_t kMsgBoxResultStopped = 10;  // the stop callback ended the box

constexpr int kMsgBoxTextSize = 2048;

extern char gMsgBoxText[kMsgBoxTextSize];
extern int32_t gMsgBoxType;
extern Widget* gMsgBoxButtons[3];
extern int32_t gMsgBoxResults[3];
extern uint8_t gMsgBoxDone;
extern int32_t gMsgBoxResult;

// How the box runs one frame without game logic (the game's frame loop
// installs it): true at once, doing nothing, when stop returns true.
// Without one the box cannot wait and closes at once with the answer Esc
// gives, saying so on the debugger output.
using UiFrameRunner = bool (*)(bool (*stop)());
void UiSetFrameRunner(UiFrameRunner runner);
UiFrameRunner UiGetFrameRunner();

// The box with a plain message (shown as it stands, never as a format).
int32_t UiMessageBox(int32_t type, const char* title, bool warning, const char* text);
// The box with a formatted message (cut to 2,047 characters). stop, when
// not null, is asked every frame and ends the box with result 10. A scene
// end or a quit ends it too, with the answer Esc would give. A type outside
// 0..5 opens nothing and answers cancel.
int32_t UiMessageBoxRun(bool (*stop)(), int32_t type, const char* title, bool warning, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Builds the box's widgets (UiMessageBoxRun's own step) and puts the
// pointer on the first button.
void UiMessageBoxOpen(int32_t type, const char* title, const char* message, bool warning);
// The UI update's poll while the box is open: a button's activation (a
// later button of the same update wins) or Esc held ends the box.
void UiMessageBoxPoll();
