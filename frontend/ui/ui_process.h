// The UI process and page switching.
//
// One page is current at a time. The UI process, a callback process created
// at the start of every scene, opens the scene's start page and runs one UI
// update per frame: the page's update while it is visible, the fades, and a
// requested switch once the old page has faded out. The page the next scene
// opens first is held in gStartPage; the scene exits set it.
//
// Fades count UI updates at 30 per second whatever the frame rate: fade-in
// 2.0 s (60 updates), fade-out 0.5 s (15 updates).
#pragma once

#include <cstdint>

#include "frontend/ui/ui_page.h"
#include "kernel/process.h"

// The page the UI process opens at the start of every scene (a copy); the
// License Screen at program start.
extern UiPage gStartPage;
extern Process* gUiProcess;
extern UiPage* gCurrentPage;
extern UiPage* gPendingPage;

// Copies the page into gStartPage, then picks the title-background variant
// of the next scene (SetTitleVariant with RandBAlt () & 3).
void SetStartPage(const UiPage& page);

// The function with which the scene set-up creates the UI process
// (ProcessCreate, type 0) in every scene: opens gStartPage and makes
// UiProcessStep the process's function.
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
// One UI update: the page's update while visible, then the fade progress.
void UiUpdate();

// Makes the page current at once, without fade and without leaving the
// previous page (the caller has).
void UiSetPageNow(UiPage* page);
// Asks for the page: a shown page fades out first and the switch happens
// at the end of the fade; with nothing visible the switch is immediate.
void UiGotoPage(UiPage* page);
// Starts the fade-in of the current page unless it is shown.
void UiFadeInPage();
// Starts fading out the shown page; false, doing nothing, when none is shown.
bool UiFadeOutPage();
// Back to the state at program start: no current or pending page, nothing
// shown, no UI process.
void UiResetPageState();
uint32_t UiGetPageFrames();
float UiGetFade();
bool UiIsPageShown();
