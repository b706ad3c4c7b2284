// The UI process and page switching.
//
// One page is current at a time. The UI process, a callback process created
// at the start of every scene, opens the scene's start page and runs one UI
// update per frame: the page's update while it is visible, the fades, and a
// requested switch once the old page has faded out and its faded picture has
// been drawn. The page the next scene opens first is held in gStartPage; the
// scene exits set it.
//
// Fades count UI updates at 30 per second whatever the frame rate: fade-in
// 2.0 s (60 updates), fade-out 0.5 s (15 updates).
//
// Order of the handlers at a faded switch from page A to page B: A.update
// during A's fade-out; then, once A is faded and drawn faded, A.hidden,
// A.exit, A's widgets and its two input tasks destroyed, two new tasks
// spawned, B.init, B current and fading in. B.update is first called in the
// second update after the switch.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_page.h"
#include "kernel/process.h"

// The page the UI process opens at the start of every scene (a copy); the
// License Screen at program start.
extern UiPage gStartPage;
extern Process* gUiProcess;
// The current page; for the first page of a scene it is &gStartPage itself,
// so comparing it with a static page record fails for that page.
extern UiPage* gCurrentPage;
extern UiPage* gPendingPage;
// Overlay frames drawn at fade 0 since the fade-out began (the draw pass
// counts them) and how many must be above before the faded page is taken
// down: 1, or -1 on the software device (no wait).
extern int32_t gFadedFrames;
extern int32_t gFadedFramesNeeded;
// The UI's own sounds (page fades, activation, value changes) are on.
extern uint8_t gUiSoundsOn;
// The voice through which the UI plays its sounds.
extern uint32_t gUiSound;
// The UI's resources are being freed at scene end: the page's input tasks
// went with the world and are not destroyed again.
extern uint8_t gUiFreeing;
// A page asked for no UI drawing at all (the race's empty loading page);
// cleared by every page switch.
extern uint8_t gUiHidden;
// The two UI input tasks of the current page (line editor and key capture).
extern Process* gTextEntryTask;
extern Process* gKeyCaptureTask;

// UI sounds.
constexpr int32_t kUiSoundFadeIn = 2;
constexpr int32_t kUiSoundFadeOut = 3;
constexpr int32_t kUiSoundActivate = 4;
constexpr int32_t kUiSoundValueChange = 5;

// Copies the page into gStartPage, then picks the title-background variant
// of the next scene (SetTitleVariant with RandBAlt () & 3).
void SetStartPage(const UiPage& page);

// The function with which the scene set-up creates the UI process
// (ProcessCreate, type 0) in every scene: assigns the menu control, turns
// the overlay pass on, opens gStartPage and makes UiProcessStep the
// process's function.
uint32_t UiProcessStart(Process* p);
// Gives the menu control record its default map as a keyboard control (the
// keyboard is enabled so), then driven by joystick 0 when one is present
// (every UI process start).
void UiAssignMenuControl();
// The per-frame step: one UI update; at world stop forgets the UI process.
uint32_t UiProcessStep(Process* p);
// One UI update outside the scheduler (paused frames, modal loops); nothing
// without a UI process.
void UiRunOnce();
// One UI update: while the page is visible its update and the widget input
// (menu commands, hover, pointer), then the fade progress.
void UiUpdate();

// Makes the page current at once, without fade and without leaving the
// previous page (the caller has): no focus, UI drawing on, the two input
// tasks spawned, the page's init, then current.
void UiSetPageNow(UiPage* page);
// Asks for the page: a shown page fades out first and the switch happens
// once it has faded out (the last request during a fade-out wins); with
// nothing visible the switch is immediate and the old page's hidden is not
// called.
void UiGotoPage(UiPage* page);
// Starts the fade-in of the current page unless it is shown.
void UiFadeInPage();
// Starts fading out the shown page; false, doing nothing, when none is shown.
bool UiFadeOutPage();
// The speed of the fade under way and of the next ones until a fade start
// sets its own: 1/(seconds x 30) per update, or all at once for 0 seconds.
void UiSetFadeSpeed(float seconds);
void UiEnableSounds(bool on);
// Plays a UI sound (front-end group) while the UI's sounds are on.
void UiPlaySound(int32_t soundId);
// Back to the state at program start: no current or pending page, nothing
// shown, no UI process, no input tasks.
void UiResetPageState();
uint32_t UiGetPageFrames();
float UiGetFade();
bool UiIsPageShown();
